// What the server's own PAM file (/etc/pam.d/zevo-admin) says of the
// prompts a login may meet after the password, read without PAM: so that a
// refused login can be asked what a real one would be, before any real
// further prompt was ever seen.
#pragma once

#include <optional>
#include <string>

#include "server/login/prompt_shape.h"

namespace zevo::server {

constexpr char kLoginPamFile[] = "/etc/pam.d/zevo-admin";

struct PamStackPrompts {
  // False when every active `auth` line names a module known to ask
  // nothing beyond the password: no login is then ever asked more.
  bool asksMore = false;
  // The first module that may ask more ("pam_oath.so"; "@include" for an
  // included file, "" for a file that cannot be read).
  std::string module;
  // Its prompt, when this server knows the module's words.
  std::optional<PromptShape> shape;
};

// From the text of a PAM service file.
PamStackPrompts PromptsOfPamStack(const std::string& text);

// From the file at `path`; one that cannot be read may ask anything.
PamStackPrompts ReadPamStackPrompts(const std::string& path);

}  // namespace zevo::server
