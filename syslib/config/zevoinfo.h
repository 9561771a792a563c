// The appliance's flat settings file, /etc/zevoinfo.conf: one key="value"
// line per setting, no sections. Reads strip the quotes; writes keep every
// other line (ini_document.h does the work, on the leading section "").
#pragma once

#include <string>

namespace zevo::syslib {

// Sets `key` to `value` in the file at `path`, as key="value". Refuses a
// value holding a double quote, a line break or NUL (the file's format has
// no escapes).
bool SetInfoValue(const std::string& path, const std::string& key, const std::string& value);
// True when the file at `path` holds `key` with exactly `value`. A file that
// cannot be read holds nothing (the last error is recorded).
bool InfoValueIs(const std::string& path, const std::string& key, const std::string& value);

}  // namespace zevo::syslib
