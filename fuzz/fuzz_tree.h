// The fuzz target's throw-away appliance tree: a copy of sample/tree on a
// memory filesystem, mounted by the sandbox over the appliance's fixed paths
// of this process, and put back as it was after every input.
#pragma once

#include <string>

#include "tests/tree_checks/tree_snapshot.h"

namespace zevo::fuzz {

class FuzzTree {
 public:
  // Copies and mounts the tree; exits the process with a message on failure
  // (nothing can be fuzzed without it).
  FuzzTree();
  ~FuzzTree() { Discard(); }
  // Unmounts and removes the copy; also called before the process dies of
  // a broken property, so that no tree is left behind.
  void Discard();
  FuzzTree(const FuzzTree&) = delete;
  FuzzTree& operator=(const FuzzTree&) = delete;

  // Gives service "samba" the state an input asks for and returns the tree
  // as it then is: the tree as copied, apart from that state file.
  const reliability::TreeSnapshot& Start(bool sambaEnabled) const;
  reliability::TreeSnapshot Read() const { return reliability::ReadTree(root_); }
  // Back to the tree as copied, from `now`, just read; exits on failure,
  // since later inputs would no longer start from the same state.
  void Restore(const reliability::TreeSnapshot& now) const;

 private:
  std::string root_;
  reliability::TreeSnapshot pristine_;         // as copied ("samba" enabled)
  reliability::TreeSnapshot sambaDisabled_;    // the same with "samba" disabled
};

}  // namespace zevo::fuzz
