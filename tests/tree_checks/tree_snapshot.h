// Everything an appliance tree holds, byte for byte, to prove that a call
// changed nothing, to name what it changed, and to put a tree back as it was
// between calls. Depends on nothing but the C++ library (the fuzz target
// uses it too).
#pragma once

#include <sys/types.h>

#include <map>
#include <string>
#include <vector>

namespace zevo::reliability {

struct TreeEntry {
  enum class Kind { kFile, kFolder, kLink, kOther } kind = Kind::kOther;
  std::string content;  // a file's bytes, a link's target
  mode_t mode = 0;      // permission bits

  bool operator==(const TreeEntry& other) const {
    return kind == other.kind && content == other.content && mode == other.mode;
  }
};

// Relative path ("etc/samba/smb.conf") to what stands there. The sandbox's
// own work folder (".sandbox") is not part of the tree.
using TreeSnapshot = std::map<std::string, TreeEntry>;

TreeSnapshot ReadTree(const std::string& root);

// "etc/samba/smb.conf changed", "etc/samba/x added", ...; empty when equal.
std::vector<std::string> TreeDifferences(const TreeSnapshot& before, const TreeSnapshot& after);

// Puts the tree at `root`, mounted by the sandbox in this process, back to
// `pristine`, writing through the appliance paths ("/" + relative path) as
// the module does: the tree's copy of /etc, /usr, /var and /run is the upper
// layer of an overlay and must not be changed behind its back. Only what
// differs is rewritten. False with *error when something could not be put
// back.
bool RestoreTree(const TreeSnapshot& pristine, const std::string& root, std::string* error);
// The same when the tree's present state has just been read as `now`.
bool RestoreTree(const TreeSnapshot& pristine, const std::string& root, const TreeSnapshot& now,
                 std::string* error);

}  // namespace zevo::reliability
