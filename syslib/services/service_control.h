// The control file of a service: which program runs it, with which
// arguments, where it writes its pid file and how to ask whether it answers.
//
//   # Service "samba": the SMB file server.
//   program = /usr/sbin/smbd
//   arguments = --daemon --configfile=/etc/samba/smb.conf
//   pidfile = /run/samba/smbd.pid
//   ready = /usr/bin/smbcontrol smbd ping      # optional
//
// or, for a daemon that systemd runs, only the name of its unit:
//
//   # Service "samba": Debian's smbd, run by systemd.
//   unit = smbd.service
//
// One `key = value` per line; `#` starts a comment anywhere on a line; blank
// lines are ignored. "arguments" and "ready" are split on blanks into an
// argument list and run without a shell, so no quoting exists and a value
// cannot hold `#`. "program", "pidfile" and the first word of "ready" must be
// absolute paths. "program" and "pidfile" are required unless "unit" is
// given, which goes with no other key; each key at most once. A unit name is
// systemd's: letters, digits and ":-_.\@", ending in ".service".
#pragma once

#include <string>
#include <vector>

namespace zevo::syslib {

struct ServiceControl {
  std::string program;                 // absolute path of the daemon
  std::vector<std::string> arguments;  // after the program name
  std::string pidFile;                 // absolute path the daemon writes
  std::vector<std::string> ready;      // command that succeeds once it answers; may be empty
  std::string unit;                    // systemd's unit; when set, the other fields are empty
};

// Parses the text of a control file into *control. On failure returns false
// and sets *error to a short reason naming the line ("line 3: unknown key").
bool ParseServiceControl(const std::string& text, ServiceControl* control, std::string* error);

enum class ControlLoad { kLoaded, kMissing, kNotRegular, kUnreadable, kInvalid };

// Reads and parses the control file at `path`, which must be a regular file
// (a link to one is followed; a FIFO would hang the read). *error says why on
// failure.
ControlLoad LoadServiceControl(const std::string& path, ServiceControl* control,
                               std::string* error);

}  // namespace zevo::syslib
