// The tree's lock and the record of the process holding its namespace, both
// in TREE/.sandbox: "lock" (flock) decides who mounts, "holder" says who did.
#pragma once

#include <sys/types.h>

#include <string>

#include "base/unique_fd.h"

namespace zevo::sandbox {

// A namespace as the kernel tells them apart: the device and inode of its
// /proc/PID/ns/ file.
struct NamespaceId {
  dev_t device = 0;
  ino_t inode = 0;
  bool operator==(const NamespaceId& other) const {
    return device == other.device && inode == other.inode;
  }
  bool operator!=(const NamespaceId& other) const { return !(*this == other); }
};

// The holder: a process in the tree's mount namespace, and that namespace.
struct HolderRecord {
  pid_t pid = 0;
  NamespaceId mountNamespace;
};

// Takes the tree's lock (TREE/.sandbox/lock, made when missing), waiting up
// to a minute for whoever has it. The lock is held while the descriptor
// returned stays open; invalid with *error when it cannot be had.
base::UniqueFd LockTree(int sandboxFolder, std::string* error);

// Reads the record; false when there is none or it is not one.
bool ReadHolderRecord(int sandboxFolder, HolderRecord* record);

// Replaces the record (through a temporary file and a rename).
bool WriteHolderRecord(int sandboxFolder, const HolderRecord& record, std::string* error);

// Removes the record when it still names `pid`.
void RemoveHolderRecord(int sandboxFolder, pid_t pid);

}  // namespace zevo::sandbox
