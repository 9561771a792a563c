// The one-time code secrets of the login's pam_oath line: /etc/zevo/totp,
// in the users file format of Debian's pam_oath ("HOTP/T30 USER - HEX", one
// line a user; pam_oath adds the last code used and its time to a line once
// it took one). Only root reads or writes it.
#pragma once

#include <optional>
#include <string>

namespace zevo::cli {

constexpr char kTotpFile[] = "/etc/zevo/totp";

// Sets `user`'s line to a time-based secret (`hexSecret`), or removes it
// (nullopt); the other lines stay as they are. Under the lock pam_oath's
// library takes (the file's name with ".lock"), through
// a temporary file renamed over the file, mode 0600. False with `*error`
// when it cannot; `*found` says whether the user had a line.
bool ChangeTotpLine(const std::string& path, const std::string& user,
                    const std::optional<std::string>& hexSecret, bool* found, std::string* error);

}  // namespace zevo::cli
