// The tree's files, read and written through their appliance paths.
#include <unistd.h>

#include <cctype>
#include <filesystem>
#include <fstream>

#include "syslib/common/appliance_paths.h"
#include "tests/harness/harness.h"
#include "tests/harness/harness_internal.h"

namespace zevo::test {
namespace {

namespace fs = std::filesystem;

// Folders that the sandbox overlays: a write anywhere else would reach the
// machine's own files.
constexpr const char* kWritableRoots[] = {"/etc/", "/usr/", "/var/", "/run/", nullptr};

// Compares text only. Each root ends in a slash, so "/etcetera/x" does not pass for "/etc/", and a
// relative path matches none.
bool UnderWritableRoot(const std::string& path) {
  // "/etc/../tmp/x" starts with "/etc/" yet resolves to "/tmp/x", so the prefix test alone would
  // let it through.
  if (path.find("/../") != std::string::npos) return false;
  for (const char* const* root = kWritableRoots; *root != nullptr; ++root) {
    if (path.rfind(*root, 0) == 0) return true;
  }
  return false;
}

// Keys as Samba compares them: letter case and blanks do not count.
std::string SambaKey(const std::string& key) {
  // "Max  Protocol" becomes "maxprotocol". The cast to unsigned char is needed because tolower is
  // undefined for negative values other than EOF.
  std::string normal;
  for (char c : key) {
    if (c != ' ' && c != '\t') normal += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  }
  return normal;
}

std::string TrimmedLine(const std::string& line) {
  // Carriage returns count as blanks too, so lines with CR LF endings are recognised like the
  // others.
  const auto begin = line.find_first_not_of(" \t\r");
  if (begin == std::string::npos) return "";
  return line.substr(begin, line.find_last_not_of(" \t\r") - begin + 1);
}

// Looser than IsGlobalHeader: a line such as "[homes" without its closing bracket still ends the
// global section.
bool IsSectionHeader(const std::string& line) {
  const std::string trimmed = TrimmedLine(line);
  return !trimmed.empty() && trimmed.front() == '[';
}

bool IsGlobalHeader(const std::string& line) {
  const std::string trimmed = TrimmedLine(line);
  // The size check leaves out "[]" and keeps the substr length positive; "[ Global ]" is accepted.
  return trimmed.size() > 2 && trimmed.front() == '[' && trimmed.back() == ']' &&
         SambaKey(trimmed.substr(1, trimmed.size() - 2)) == "global";
}

// `samba` must already be normalised by SambaKey, since only the key taken from the line is
// normalised here. Lines that are commented out never match, so SetSmbConf leaves them alone.
bool HoldsKey(const std::string& line, const std::string& samba) {
  const std::string trimmed = TrimmedLine(line);
  if (trimmed.empty() || trimmed.front() == '#' || trimmed.front() == ';') return false;
  const auto equals = trimmed.find('=');
  return equals != std::string::npos && SambaKey(trimmed.substr(0, equals)) == samba;
}

}  // namespace

std::string ApplianceTest::Path(const std::string& appliancePath) const {
  return root_ + appliancePath;
}

std::string ApplianceTest::ReadFile(const std::string& appliancePath) const {
  if (!TreeMounted(root_)) {
    ADD_FAILURE() << "ReadFile(" << appliancePath << "): no tree mounted";
    return "";
  }
  // A file that cannot be read gives the same "" as an empty one; FileExists tells the two apart.
  std::string text;
  return ReadWholeFile(appliancePath, &text) ? text : "";
}

bool ApplianceTest::FileExists(const std::string& appliancePath) const {
  if (!TreeMounted(root_)) {
    ADD_FAILURE() << "FileExists(" << appliancePath << "): no tree mounted";
    return false;
  }
  std::error_code ec;
  // symlink_status looks at the link itself and not at its target. A path that cannot be examined
  // counts as absent.
  return fs::exists(fs::symlink_status(appliancePath, ec));
}

void ApplianceTest::WriteFile(const std::string& appliancePath, const std::string& content) {
  if (!TreeMounted(root_) || !UnderWritableRoot(appliancePath)) {
    ADD_FAILURE() << "WriteFile(" << appliancePath
                  << "): refused (no tree mounted, or not under /etc, /usr, /var or /run)";
    return;
  }
  std::error_code ec;
  fs::create_directories(fs::path(appliancePath).parent_path(), ec);
  std::ofstream file(appliancePath, std::ios::binary | std::ios::trunc);
  file << content;
  // Closing flushes the buffer, so a write that fails only at that point still shows in the stream
  // state tested next.
  file.close();
  if (ec || !file) ADD_FAILURE() << "WriteFile(" << appliancePath << "): cannot write";
}

void ApplianceTest::RemoveFile(const std::string& appliancePath) {
  if (!TreeMounted(root_) || !UnderWritableRoot(appliancePath)) {
    ADD_FAILURE() << "RemoveFile(" << appliancePath
                  << "): refused (no tree mounted, or not under /etc, /usr, /var or /run)";
    return;
  }
  std::error_code ec;
  // Removing a file that does not exist sets no error, so callers need not check first.
  fs::remove(appliancePath, ec);
  if (ec) ADD_FAILURE() << "RemoveFile(" << appliancePath << "): " << ec.message();
}

// Edited here rather than through the system library, whose INI editor is
// among the things under test.
void ApplianceTest::SetSmbConf(const std::string& key, const char* value) {
  std::vector<std::string> lines = SplitLines(ReadFile(syslib::paths::kSmbConf));
  const std::string samba = SambaKey(key);
  const std::string entry = value == nullptr ? "" : "   " + key + " = " + value;

  bool inGlobal = false;
  bool written = false;
  // An index equal to lines.size() means that no global header was found. The test stays valid
  // while lines are erased: that happens only after a header was found, and only behind it.
  size_t header = lines.size();
  for (size_t i = 0; i < lines.size();) {
    if (IsSectionHeader(lines[i])) {
      inGlobal = IsGlobalHeader(lines[i]);
      // Keeps the first global header as the insertion point, although matching keys are edited in
      // every global section.
      if (inGlobal && header == lines.size()) header = i;
    } else if (inGlobal && HoldsKey(lines[i], samba)) {
      // The first match takes the new value and later duplicates are erased; with a null value
      // every match is erased.
      if (value != nullptr && !written) {
        lines[i] = entry;  // in place, keeping the line's position
        written = true;
      } else {
        // The next line has moved into index i, so the loop continues without advancing; otherwise
        // that line would be skipped.
        lines.erase(lines.begin() + static_cast<std::ptrdiff_t>(i));
        continue;
      }
    }
    ++i;
  }
  // A key that was not found goes directly below the first global header, or into a new global
  // section at the top when the file has none.
  if (value != nullptr && !written) {
    if (header == lines.size()) {
      lines.insert(lines.begin(), {"[global]", entry});
    } else {
      lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(header) + 1, entry);
    }
  }

  std::string text;
  for (const std::string& line : lines) text += line + "\n";
  WriteFile(syslib::paths::kSmbConf, text);
}

}  // namespace zevo::test
