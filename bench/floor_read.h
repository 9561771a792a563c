// The floor of a get: read and parse, exactly once and with the system
// library's own INI parser, the three files a get reads.
#pragma once

#include <string>

namespace zevo::bench {

// Reads and parses /etc/samba/smb.conf, /etc/samba/smbinfo.conf and
// /etc/zevoinfo.conf; returns the number of entries parsed (so that the
// work is used). Throws when a file cannot be read.
size_t ReadAndParseGetFiles();

}  // namespace zevo::bench
