#include "tests/preview/tree_state.h"

#include <sys/stat.h>

#include <filesystem>
#include <sstream>

#include "tests/support/file_text.h"

namespace zevo::test {
namespace {

namespace fs = std::filesystem;

// The sandbox's overlay work folders: the kernel empties them at every mount
// of the tree, whoever mounts it. They hold no file of the tree.
constexpr char kSandboxScratch[] = ".sandbox";
// The server's samples of the status, written each minute whatever the
// calls do (samples/sample_ring.h): no call's change.
constexpr char kServerSamples[] = "var/lib/zevo/samples";

std::string Describe(const fs::path& path) {
  // lstat looks at a link itself, so a dangling link is still described. The mode includes the
  // type bits: a regular file with permissions 0644 reads 100644.
  struct stat status {};
  if (lstat(path.c_str(), &status) != 0) return "<unreadable>";
  std::ostringstream text;
  text << "mode " << std::oct << status.st_mode << std::dec << " owner " << status.st_uid << ':'
       << status.st_gid << " mtime " << status.st_mtim.tv_sec << '.' << status.st_mtim.tv_nsec;
  if (S_ISLNK(status.st_mode)) {
    text << " -> " << fs::read_symlink(path).string();
  } else if (S_ISREG(status.st_mode)) {
    text << " bytes " << FileText(path.string());
  }
  return text.str();
}

}  // namespace

TreeState ReadTreeState(const std::string& root) {
  TreeState state;
  state["."] = Describe(root);
  for (auto entry = fs::recursive_directory_iterator(root);
       entry != fs::recursive_directory_iterator(); ++entry) {
    const std::string path = fs::relative(entry->path(), root).string();
    if (path == kSandboxScratch || path == kServerSamples) {
      entry.disable_recursion_pending();
      continue;
    }
    state[path] = Describe(entry->path());
  }
  return state;
}

std::string DescribeDifferences(const TreeState& before, const TreeState& after) {
  std::string differences;
  for (const auto& [path, description] : before) {
    const auto now = after.find(path);
    if (now == after.end()) {
      differences += "removed " + path + "\n";
    } else if (now->second != description) {
      differences += "changed " + path + ": " + description + "\n  now " + now->second + "\n";
    }
  }
  // Entries in both maps were compared above; only new paths remain.
  for (const auto& [path, description] : after) {
    if (before.count(path) == 0) differences += "added " + path + ": " + description + "\n";
  }
  return differences;
}

}  // namespace zevo::test
