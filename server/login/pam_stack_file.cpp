#include "server/login/pam_stack_file.h"

#include <fstream>
#include <sstream>
#include <string_view>

namespace zevo::server {
namespace {

// Modules that, on an `auth` line, ask nothing after the password (the
// password itself is answered by the server's conversation).
constexpr std::string_view kPasswordOnlyModules[] = {
    "pam_unix.so",      "pam_succeed_if.so", "pam_deny.so",     "pam_permit.so",
    "pam_env.so",       "pam_faildelay.so",  "pam_nologin.so",  "pam_faillock.so",
    "pam_listfile.so",  "pam_shells.so",     "pam_securetty.so", "pam_access.so",
    "pam_time.so",      "pam_warn.so",       "pam_localuser.so", "pam_wheel.so",
};

// The further prompts of the modules the appliance ships ready to switch on.
const PromptShape kKnownPrompts[] = {
    {"One-time password (OATH) for `%u': ", false, "pam_oath.so"},
};

bool StartsWith(const std::string& text, const char* start) { return text.rfind(start, 0) == 0; }

bool EndsWith(const std::string& text, const std::string& end) {
  return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

// "pam_oath.so" of "/lib/security/pam_oath.so" or "pam_oath".
std::string ModuleName(const std::string& word) {
  std::string name = word.substr(word.rfind('/') == std::string::npos ? 0 : word.rfind('/') + 1);
  if (!EndsWith(name, ".so")) name += ".so";
  return name;
}

bool PasswordOnly(const std::string& module) {
  for (const std::string_view known : kPasswordOnlyModules) {
    if (module == known) return true;
  }
  return false;
}

// The module an `auth` line names, past its control (a word, or a
// bracketed list that may hold spaces); "" for any other line.
std::string AuthModule(const std::string& line) {
  std::istringstream words(line.substr(0, line.find('#')));
  std::string type;
  if (!(words >> type)) return "";
  if (StartsWith(type, "-")) type.erase(0, 1);  // "-auth": skipped when missing
  if (type == "@include") return "@include";
  if (type != "auth") return "";
  std::string control;
  if (!(words >> control)) return "";
  while (StartsWith(control, "[") && !EndsWith(control, "]")) {
    std::string more;
    if (!(words >> more)) return "";
    control += " " + more;
  }
  std::string module;
  return words >> module ? ModuleName(module) : "";
}

}  // namespace

PamStackPrompts PromptsOfPamStack(const std::string& text) {
  std::istringstream lines(text);
  std::string line;
  while (std::getline(lines, line)) {
    const std::string module = AuthModule(line);
    if (module.empty() || PasswordOnly(module)) continue;
    for (const PromptShape& known : kKnownPrompts) {
      if (module == known.module) return PamStackPrompts{true, module, known};
    }
    return PamStackPrompts{true, module, std::nullopt};
  }
  return PamStackPrompts{};
}

PamStackPrompts ReadPamStackPrompts(const std::string& path) {
  std::ifstream file(path);
  if (!file) return PamStackPrompts{true, "", std::nullopt};
  std::ostringstream text;
  text << file.rdbuf();
  return PromptsOfPamStack(text.str());
}

}  // namespace zevo::server
