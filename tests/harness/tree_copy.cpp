#include "tests/harness/tree_copy.h"

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <system_error>

#ifndef ZEVO_SAMPLE_TREE
#error "ZEVO_SAMPLE_TREE must name sample/tree"
#endif
#ifndef ZEVO_PLACEHOLDER_DAEMON
#error "ZEVO_PLACEHOLDER_DAEMON must name the placeholder daemon"
#endif

namespace zevo::test {
namespace {

namespace fs = std::filesystem;

constexpr char kControlDir[] = "/usr/zevo/etc/zevoservice.d";
// Modes git cannot keep: guests write to the "public" share, and password
// hashes are for root and the shadow group alone.
struct TreeMode {
  const char* path;
  fs::perms mode;
};
constexpr TreeMode kTreeModes[] = {
    {"/var/lib/zevo/shares/public", fs::perms::all | fs::perms::sticky_bit},
    {"/etc/shadow", fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read},
    {nullptr, fs::perms::none},
};

// The services of the sample tree and the daemons whose pid files they use.
struct ServiceDaemon {
  const char* service;
  const char* daemon;
};
constexpr ServiceDaemon kServiceDaemons[] = {
    {"samba", "smbd"},
    {"nmbd", "nmbd"},
    {"winbindd", "winbindd"},
    {nullptr, nullptr},
};

std::string PlaceholderControl(const ServiceDaemon& row) {
  const std::string pidFile = std::string("/run/samba/") + row.daemon + ".pid";
  return std::string("# Test copy: the placeholder daemon stands in for ") + row.daemon +
         ".\n"
         "program = " ZEVO_PLACEHOLDER_DAEMON "\n"
         "arguments = --pidfile " + pidFile + " --journal /var/log/zevo/" + row.service +
         ".journal\n"
         "pidfile = " + pidFile + "\n";
}

}  // namespace

std::string CopySampleTree(std::string* error) {
  char pattern[] = "/tmp/zevo-tree.XXXXXX";
  if (mkdtemp(pattern) == nullptr) {
    *error = "cannot create a folder under /tmp for the tree";
    return "";
  }
  std::error_code ec;
  fs::copy(ZEVO_SAMPLE_TREE, pattern, fs::copy_options::recursive | fs::copy_options::copy_symlinks,
           ec);
  if (ec) {
    *error = std::string("cannot copy " ZEVO_SAMPLE_TREE " to ") + pattern + ": " + ec.message();
    std::string ignored;
    (void)RemoveTree(pattern, &ignored);
    return "";
  }
  if (!SetSampleTreeModes(pattern, error)) {
    std::string ignored;
    (void)RemoveTree(pattern, &ignored);
    return "";
  }
  return pattern;
}

bool SetSampleTreeModes(const std::string& root, std::string* error) {
  for (const TreeMode* row = kTreeModes; row->path != nullptr; ++row) {
    std::error_code ec;
    fs::permissions(root + row->path, row->mode, ec);
    if (ec) {
      *error = "cannot set the mode of " + root + row->path + ": " + ec.message();
      return false;
    }
  }
  return true;
}

bool UsePlaceholderDaemons(const std::string& root, std::string* error) {
  for (const ServiceDaemon* row = kServiceDaemons; row->service != nullptr; ++row) {
    const std::string path = root + kControlDir + "/" + row->service + ".cfg";
    std::ofstream file(path, std::ios::trunc);
    file << PlaceholderControl(*row);
    file.close();
    if (!file) {
      *error = "cannot write " + path;
      return false;
    }
  }
  return true;
}

bool RemoveTree(const std::string& root, std::string* error) {
  // A tree's sandbox holder may still be ending (removing its record) while
  // the tree goes: an entry that vanished under remove_all is gone, as
  // wanted, so the walk is simply made again.
  std::error_code ec;
  for (int attempt = 0; attempt < 5; ++attempt) {
    ec.clear();
    fs::remove_all(root, ec);
    if (!ec) return true;
    if (ec != std::errc::no_such_file_or_directory) break;
  }
  std::error_code gone;
  if (ec == std::errc::no_such_file_or_directory && !fs::exists(fs::symlink_status(root, gone))) {
    return true;
  }
  *error = "cannot remove " + root + ": " + ec.message();
  return false;
}

}  // namespace zevo::test
