#include "tests/reliability/samba_view.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <sstream>

namespace zevo::reliability {
namespace {

constexpr char kTestparm[] = "/usr/bin/testparm";

std::string Trim(const std::string& text) {
  const size_t first = text.find_first_not_of(" \t");
  if (first == std::string::npos) return "";
  return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

// testparm's output, or false when it could not be run or failed.
bool RunTestparm(std::string* out, std::string* error) {
  char path[] = "/tmp/zevo-testparm.XXXXXX";
  const int fd = mkostemp(path, O_CLOEXEC);
  if (fd < 0) {
    *error = "no scratch file";
    return false;
  }
  (void)unlink(path);
  const pid_t child = fork();
  if (child == 0) {
    const int null = open("/dev/null", O_RDWR);
    dup2(null, STDIN_FILENO);
    dup2(fd, STDOUT_FILENO);
    dup2(null, STDERR_FILENO);
    execl(kTestparm, kTestparm, "-s", "--suppress-prompt", "/etc/samba/smb.conf", nullptr);
    _exit(126);
  }
  int status = 0;
  while (child > 0 && waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  out->clear();
  char chunk[65536];
  ssize_t got;
  (void)lseek(fd, 0, SEEK_SET);
  while ((got = read(fd, chunk, sizeof chunk)) > 0) out->append(chunk, static_cast<size_t>(got));
  (void)close(fd);
  if (child < 0 || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    *error = "testparm failed with status " + std::to_string(status);
    return false;
  }
  return true;
}

}  // namespace

bool SambaViewAvailable() { return access(kTestparm, X_OK) == 0; }

SambaView ReadSambaView() {
  SambaView view;
  std::string out;
  if (!RunTestparm(&out, &view.error)) return view;
  std::istringstream lines(out);
  std::string line;
  std::string section;
  while (std::getline(lines, line)) {
    const std::string text = Trim(line);
    if (text.empty() || text[0] == '#') continue;
    if (text[0] == '[') {
      section = text.substr(1, text.find(']') - 1);
      view.sections[section];
      continue;
    }
    // "key = value"; an empty value leaves "key =" once trimmed.
    const size_t equals = text.find(" =");
    if (equals == std::string::npos) continue;
    view.sections[section][text.substr(0, equals)] = Trim(text.substr(equals + 2));
  }
  view.read = !view.sections.empty();
  if (!view.read) view.error = "testparm printed no section";
  return view;
}

std::vector<std::string> SambaViewDifferences(const SambaView& before, const SambaView& after,
                                              const std::set<std::string>& mayChange) {
  std::vector<std::string> differences;
  for (const auto& [name, parameters] : before.sections) {
    if (after.sections.count(name) == 0) differences.push_back("section [" + name + "] lost");
  }
  for (const auto& [name, parameters] : after.sections) {
    const auto old = before.sections.find(name);
    if (old == before.sections.end()) {
      differences.push_back("section [" + name + "] appeared");
      continue;
    }
    std::set<std::string> keys;
    for (const auto& entry : parameters) keys.insert(entry.first);
    for (const auto& entry : old->second) keys.insert(entry.first);
    for (const std::string& key : keys) {
      if (name == "global" && mayChange.count(key) != 0) continue;
      const auto was = old->second.find(key);
      const auto now = parameters.find(key);
      if (was == old->second.end()) {
        differences.push_back("[" + name + "] " + key + " appeared");
      } else if (now == parameters.end()) {
        differences.push_back("[" + name + "] " + key + " lost");
      } else if (was->second != now->second) {
        differences.push_back("[" + name + "] " + key + " changed from \"" +
                              was->second.substr(0, 80) + "\" to \"" + now->second.substr(0, 80) +
                              "\"");
      }
    }
  }
  return differences;
}

}  // namespace zevo::reliability
