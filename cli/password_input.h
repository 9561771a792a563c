// Reading a new password from stdin for `zevo-api passwd`: never from the
// command line, where other users could read it in the process list.
#pragma once

#include <string>

namespace zevo::cli {

// Longest password accepted: PAM hands a login at most 512 bytes of answer
// (PAM_MAX_RESP_SIZE), terminator included, so a longer one could never log in.
constexpr size_t kMaxPasswordBytes = 511;

// Reads one line from stdin into *password (without its line end). On a
// terminal it prompts on stderr with echo off and asks a second time to
// confirm; otherwise stdin must hold exactly one line (a final newline is
// optional). Refuses an empty password, a NUL byte and more than
// kMaxPasswordBytes; then *error says why and *password is empty. Every
// buffer that held the password is wiped.
bool ReadNewPassword(std::string* password, std::string* error);

// Overwrites and empties a string that held a secret.
void WipeSecret(std::string* secret);

}  // namespace zevo::cli
