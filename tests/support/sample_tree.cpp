/*
 * Makes disposable copies of the sample tree that a test can change without touching the original.
 * A copy goes into a new temporary folder, then gets the file modes it needs, and is removed again
 * if either step fails. Pointing the services at the placeholder daemon is a separate step on an
 * existing copy, while SampleFile reads straight from the original tree. The tree and the daemon
 * are compile-time string macros, joined to the literals beside them.
 */
#include "tests/support/sample_tree.h"

#include <filesystem>
#include <fstream>
#include <system_error>

#include "tests/support/file_text.h"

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
// The row with a null path ends the loop in SetSampleTreeModes, so new rows go above it.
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

// The pid file is named after the daemon and the journal after the service: the "samba" row gives
// /run/samba/smbd.pid and /var/log/zevo/samba.journal.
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

std::string CopySampleTree(std::string* error, const std::string& parent) {
  const std::string copy = MakeTempFolder("zevo-tree", parent, error);
  if (copy.empty()) return "";
  std::error_code ec;
  // The target folder exists already, so the tree's contents land directly in it. Symbolic links
  // are copied as links, not followed.
  fs::copy(ZEVO_SAMPLE_TREE, copy, fs::copy_options::recursive | fs::copy_options::copy_symlinks,
           ec);
  if (ec) *error = "cannot copy " ZEVO_SAMPLE_TREE " to " + copy + ": " + ec.message();
  if (ec || !SetSampleTreeModes(copy, error)) {
    // Keeps a cleanup failure from overwriting the reason already in `*error`.
    std::string ignored;
    (void)RemoveTree(copy, &ignored);
    return "";
  }
  return copy;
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
    // Closing flushes the buffer, so the check after it also catches a write that fails only then.
    file.close();
    if (!file) {
      *error = "cannot write " + path;
      return false;
    }
  }
  return true;
}

std::string SampleFile(const std::string& path) {
  return FileText(std::string(ZEVO_SAMPLE_TREE) + path);
}

}  // namespace zevo::test
