// Entering the private mount namespace of the sandbox.
#pragma once

#include <string>

namespace zevo::sandbox {

// How the process got its private mount namespace.
enum class NamespaceKind {
  kNone,       // not entered yet
  kPrivileged, // a mount namespace of our own (root)
  kUser,       // a user namespace mapping us to root, with its mount namespace
};

// Moves the calling thread into a private mount namespace whose mounts do not
// propagate back. Tries a plain mount namespace when root, else (or when that
// is refused) a user namespace. Idempotent.
bool EnterPrivateNamespace(std::string* error);

// Moves the calling process into the mount namespace `mountFd` and, when
// it differs from the process's own, the user namespace `userFd` (both open
// /proc/PID/ns/ files of one process). Needs a single-threaded process.
bool JoinNamespaces(int userFd, int mountFd, std::string* error);

NamespaceKind CurrentNamespaceKind();

}  // namespace zevo::sandbox
