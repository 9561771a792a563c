/*
 * Walks a fixed list of paths, builds a fresh ParsedConfig from each file's text and adds up the
 * entries; one unreadable file ends the whole read with an exception.
 */
#include "bench/floor_read.h"

#include <stdexcept>

#include "syslib/common/atomic_file.h"
#include "syslib/config/config_cache.h"

namespace zevo::bench {
namespace {

// The null ends the loop in ReadAndParseGetFiles, so it must stay last.
constexpr const char* kGetFiles[] = {
    "/etc/samba/smb.conf",
    "/etc/samba/smbinfo.conf",
    "/etc/zevoinfo.conf",
    nullptr,
};

}  // namespace

size_t ReadAndParseGetFiles() {
  size_t entries = 0;
  for (const char* const* path = kGetFiles; *path != nullptr; ++path) {
    std::string text;
    if (!syslib::ReadWholeFile(*path, &text)) {
      throw std::runtime_error(std::string("cannot read ") + *path);
    }
    const syslib::ParsedConfig parsed(std::move(text));
    entries += parsed.Entries().size();
  }
  return entries;
}

}  // namespace zevo::bench
