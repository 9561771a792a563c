// Password changes that end sessions: `zevo-api passwd USER` counts each
// change of a user's password in a small file of the appliance, and the
// server ends every session of that user that began before the count it
// holds. The file lives under /var/lib/zevo, one line "USER COUNT" for each
// user whose password was ever changed; a missing file counts nothing.
#pragma once

#include <string>
#include <utility>

namespace zevo::server {

constexpr char kPasswordChangesFile[] = "/var/lib/zevo/password-changes";

// Counts one more change of `user`'s password in `path`: the file is
// replaced whole (a temporary file renamed over it), so a reader sees the
// old count or the new one. False with `*error` when it cannot be written.
bool CountPasswordChange(const std::string& path, const std::string& user, std::string* error);

// The server's reading of the file, read anew at each question: it is a
// few bytes, and a cache keyed by the file's times could miss two changes
// made within one tick of the clock.
class PasswordChanges {
 public:
  explicit PasswordChanges(std::string path) : path_(std::move(path)) {}

  // Changes of `user`'s password counted so far; 0 for none or no file.
  long long Of(const std::string& user) const;

 private:
  const std::string path_;
};

}  // namespace zevo::server
