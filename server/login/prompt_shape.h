// The shape of a further prompt of the login: its text with the user's name
// cut out, so that the same prompt can be written for any other name.
#pragma once

#include <optional>
#include <string>

namespace zevo::server {

struct PromptShape {
  std::string pattern;  // "%u" where the name goes, "%%" for a '%'
  bool echo = false;
  std::string module;   // the PAM module that asks it ("pam_oath.so"), when known

  bool operator==(const PromptShape& other) const {
    return pattern == other.pattern && echo == other.echo && module == other.module;
  }
};

// The shape of `prompt`, which PAM wrote for `user`: the name's last place
// in it becomes "%u" (modules name the user after their own words).
PromptShape ShapeOf(const std::string& prompt, bool echo, const std::string& user,
                    const std::string& module);

// The prompt of `shape` for `user`.
std::string PromptFor(const PromptShape& shape, const std::string& user);

// The shape as the state file keeps it, and back:
// "module=NAME\necho=0|1\nprompt=PATTERN\n". ParseShape: nullopt for a text
// that is not such a file. ShapeKeepable: false for a shape that could not
// be read back the same (a line break or NUL in it) or an empty pattern.
std::string ShapeText(const PromptShape& shape);
bool ShapeKeepable(const PromptShape& shape);
std::optional<PromptShape> ParseShape(const std::string& text);

}  // namespace zevo::server
