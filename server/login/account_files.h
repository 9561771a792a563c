// What the account checks read, and how to tell that it changed: the stat
// of /etc/passwd, /etc/group, /etc/shadow and /etc/nsswitch.conf. A file
// rewritten through a rename has a new inode, one written in place a new
// size or time; a stamp taken within a moment of a change (file times
// advance by coarse ticks) is not trusted, so two changes within one tick
// are never mistaken for one. Sources that nsswitch.conf names besides
// "files" (systemd's, LDAP, sssd) give no such signal.
#pragma once

#include <sys/types.h>

#include <array>
#include <string>

namespace zevo::server {

struct AccountFiles {
  std::string passwd = "/etc/passwd";
  std::string group = "/etc/group";
  std::string shadow = "/etc/shadow";
  std::string nsswitch = "/etc/nsswitch.conf";
};

struct FileStamp {
  bool exists = false;
  dev_t device = 0;
  ino_t inode = 0;
  off_t size = 0;
  long long modified = 0;  // ns since the epoch
  long long changed = 0;   // the inode's change time, ns

  bool operator==(const FileStamp& other) const;
};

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
