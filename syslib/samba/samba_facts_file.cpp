#include "syslib/samba/samba_facts_file.h"

#include <errno.h>
#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string_view>
#include <vector>

#include "base/memory_file.h"
#include "base/unique_fd.h"
#include "syslib/common/stale_temporaries.h"

namespace zevo::syslib::samba {
namespace {

// The first line; a file of another format (or another program's) differs.
constexpr char kFormatLine[] = "zevo-samba-facts\t1";
// The last line, so that a file cut short reads as damaged.
constexpr char kEndLine[] = "end";

// A line's fields, at most `most` of them (the last takes the rest), as
// views into the line: a process reads some 400 lines at its start.
constexpr size_t kMostFields = 7;
struct LineFields {
  std::string_view field[kMostFields];
  size_t size = 0;
};

LineFields Fields(std::string_view line, size_t most) {
  LineFields fields;
  size_t start = 0;
  while (fields.size + 1 < most) {
    const size_t tab = line.find('\t', start);
    if (tab == std::string_view::npos) break;
    fields.field[fields.size++] = line.substr(start, tab - start);
    start = tab + 1;
  }
  fields.field[fields.size++] = line.substr(start);
  return fields;
}

bool Number(std::string_view text, long long* value) {
  if (text.empty()) return false;
  const std::string digits(text);
  char* end = nullptr;
  errno = 0;
  *value = strtoll(digits.c_str(), &end, 10);
  return errno == 0 && *end == '\0';
}

// "PATH\tDEVICE\tINODE\tSIZE\tMODIFIED\tCHANGED"
std::string IdentityText(const std::string& path, const FileIdentity& id) {
  return path + '\t' + std::to_string(id.device) + '\t' + std::to_string(id.inode) + '\t' +
         std::to_string(id.size) + '\t' + std::to_string(id.modified) + '\t' +
         std::to_string(id.changed);
}

bool ParseIdentity(const LineFields& fields, std::string* path, FileIdentity* id) {
  if (fields.size != 7) return false;
  long long numbers[5];
  for (int i = 0; i < 5; ++i) {
    if (!Number(fields.field[2 + i], &numbers[i])) return false;
  }
  *path = std::string(fields.field[1]);
  id->device = static_cast<dev_t>(numbers[0]);
  id->inode = static_cast<ino_t>(numbers[1]);
  id->size = static_cast<off_t>(numbers[2]);
  id->modified = numbers[3];
  id->changed = numbers[4];
  return true;
}

// Text that a line of the file can hold as a field.
bool Keepable(const std::string& text) { return text.find_first_of("\t\n") == std::string::npos; }
bool KeepableValue(const std::string& text) { return text.find('\n') == std::string::npos; }

std::string FolderOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

std::string BaseNameOf(const std::string& path) { return path.substr(path.rfind('/') + 1); }

// The whole file, read with the system's calls: an allocation that fails
// throws, as everywhere in a call, rather than reading as a short file.
bool ReadAll(const std::string& path, std::string* text) {
  const base::UniqueFd fd(open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (!fd.Valid()) return false;
  char chunk[16384];
  for (;;) {
    const ssize_t got = read(fd.Get(), chunk, sizeof chunk);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return got == 0;
    text->append(chunk, static_cast<size_t>(got));
  }
}

}  // namespace

std::optional<SambaFacts> ReadKeptFacts(const std::string& path, const SambaTools& tools,
                                        const ToolsIdentity& identity) {
  std::string content;
  if (!ReadAll(path, &content)) return std::nullopt;
  size_t at = content.find('\n');
  if (at == std::string::npos || content.compare(0, at, kFormatLine) != 0) return std::nullopt;
  ++at;
  SambaFacts facts;
  facts.tools = tools;
  facts.identity = identity;
  const std::string* toolPaths[2] = {&tools.testparm, &tools.smbd};
  int toolsRead = 0;
  bool ended = false;
  while (at < content.size()) {
    if (ended) return std::nullopt;  // nothing follows the end
    const size_t end = content.find('\n', at);
    if (end == std::string::npos) return std::nullopt;  // cut short
    const std::string_view line = std::string_view(content).substr(at, end - at);
    at = end + 1;
    const bool identityLine = line.substr(0, 5) == "tool\t" || line.substr(0, 8) == "modules\t";
    const LineFields fields = Fields(line, identityLine ? 7 : 3);
    const std::string_view kind = fields.field[0];
    // The file is written in the maps' order: each line goes at their end.
    if (kind == kEndLine && fields.size == 1) {
      ended = true;
    } else if (kind == "tool") {
      std::string toolPath;
      FileIdentity toolIdentity;
      if (toolsRead == 2 || !ParseIdentity(fields, &toolPath, &toolIdentity)) return std::nullopt;
      if (toolPath != *toolPaths[toolsRead] || !(toolIdentity == identity.file[toolsRead])) {
        return std::nullopt;  // kept for other tools, or another Samba
      }
      ++toolsRead;
    } else if (kind == "modules") {
      if (!ParseIdentity(fields, &facts.modulesFolder, &facts.modulesFolderIdentity)) {
        return std::nullopt;
      }
      facts.vfsModules.emplace();
    } else if (kind == "vfs" && fields.size == 2 && facts.vfsModules) {
      facts.vfsModules->emplace_hint(facts.vfsModules->end(), fields.field[1]);
    } else if (kind == "param" && fields.size == 3) {
      facts.parameters.insert_or_assign(facts.parameters.end(), std::string(fields.field[1]),
                                        std::string(fields.field[2]));
    } else if (kind == "known" && fields.size == 3) {
      facts.probed.insert_or_assign(facts.probed.end(), std::string(fields.field[1]),
                                    ProbedParameter{true, std::string(fields.field[2])});
    } else if (kind == "unknown" && fields.size == 2) {
      facts.probed.insert_or_assign(facts.probed.end(), std::string(fields.field[1]),
                                    ProbedParameter{});
    } else {
      return std::nullopt;
    }
  }
  if (!ended || toolsRead != 2 || facts.parameters.empty()) return std::nullopt;
  if (facts.vfsModules && !(IdentityOfFile(facts.modulesFolder) == facts.modulesFolderIdentity)) {
    return std::nullopt;  // modules were added or taken away since
  }
  return facts;
}

bool WriteKeptFacts(const std::string& path, const SambaFacts& facts) {
  std::string text = std::string(kFormatLine) + '\n';
  const std::string* toolPaths[2] = {&facts.tools.testparm, &facts.tools.smbd};
  for (int i = 0; i < 2; ++i) {
    if (!Keepable(*toolPaths[i])) return false;
    text += "tool\t" + IdentityText(*toolPaths[i], facts.identity.file[i]) + '\n';
  }
  if (facts.vfsModules) {
    if (!Keepable(facts.modulesFolder)) return false;
    text += "modules\t" + IdentityText(facts.modulesFolder, facts.modulesFolderIdentity) + '\n';
    for (const std::string& module : *facts.vfsModules) {
      if (!Keepable(module)) return false;
      text += "vfs\t" + module + '\n';
    }
  }
  for (const auto& [key, value] : facts.parameters) {
    if (!Keepable(key) || !KeepableValue(value)) return false;
    text += "param\t" + key + '\t' + value + '\n';
  }
  for (const auto& [key, answer] : facts.probed) {
    if (!Keepable(key) || !KeepableValue(answer.value)) return false;
    if (answer.known) {
      text += "known\t" + key + '\t' + answer.value + '\n';
    } else {
      text += "unknown\t" + key + '\n';
    }
  }
  text += std::string(kEndLine) + '\n';

  const std::string folder = FolderOf(path);
  (void)mkdir(folder.c_str(), 0755);  // its parent is the system's (/var/cache)
  // Named as the library's other replacements name theirs, so that a
  // temporary left by a killed writer is cleared by a later write.
  std::string temporary = folder + "/." + BaseNameOf(path) + ".XXXXXX";
  const int fd = mkostemp(&temporary[0], O_CLOEXEC);
  if (fd < 0) return false;
  const bool written = fchmod(fd, 0644) == 0 && base::WriteAll(fd, text) && fsync(fd) == 0;
  if (close(fd) != 0 || !written || rename(temporary.c_str(), path.c_str()) != 0) {
    (void)unlink(temporary.c_str());
    return false;
  }
  RemoveStaleTemporaries(folder, BaseNameOf(path));
  return true;
}

}  // namespace zevo::syslib::samba
