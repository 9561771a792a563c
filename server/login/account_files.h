// What the account checks read, and how to tell that it changed: the stat
// of /etc/passwd, /etc/group, /etc/shadow and /etc/nsswitch.conf. A file
// rewritten through a rename has a new inode, one written in place a new
// size or time; a stamp taken within a moment of a change (file times
// advance by coarse ticks) is not trusted, so two changes within one tick
// are never mistaken for one. Sources that nsswitch.conf names besides
// "files" (systemd's, LDAP, sssd) give no such signal.
#pragma once

#include <array>
#include <string>

#include "base/file_stamp.h"

namespace zevo::server {

struct AccountFiles {
  std::string passwd = "/etc/passwd";
  std::string group = "/etc/group";
  std::string shadow = "/etc/shadow";
  std::string nsswitch = "/etc/nsswitch.conf";
};

using base::FileStamp;

struct AccountStamp {
  std::array<FileStamp, 4> files;  // passwd, group, shadow, nsswitch.conf
  bool settled = false;            // no file changed within the last tick or so

  bool operator==(const AccountStamp& other) const { return files == other.files; }
};

// The files' stamp now: four stat calls.
AccountStamp StampOf(const AccountFiles& files);

// Whether nsswitch.conf (at `path`) has the accounts (passwd, group,
// shadow) from the files alone; true also without the file (the C
// library then reads the files).
bool AccountsFromFilesOnly(const std::string& path);

}  // namespace zevo::server
