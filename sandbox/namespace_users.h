// Which processes are in, or see, a mount namespace: read from /proc.
#pragma once

#include <sys/types.h>

#include "base/unique_fd.h"
#include "sandbox/tree_record.h"

namespace zevo::sandbox {

// The namespace of kind `kind` ("mnt", "user") of process `pid` (0: this
// process). False when the process is gone or not ours to look at.
bool NamespaceOf(pid_t pid, const char* kind, NamespaceId* id);

// Opens /proc/PID/ns/KIND; with `expected`, only when it is that namespace
// (the pid may have been reused). Invalid when it cannot.
base::UniqueFd OpenNamespace(pid_t pid, const char* kind, const NamespaceId* expected = nullptr);

// A live process in mount namespace `ns`, 0 when there is none.
pid_t FindProcessIn(const NamespaceId& ns);

// True when a process other than `except` is in mount namespace `ns`, or sees
// the mount whose device is `device` from a namespace of its own (one that
// was copied from `ns`, as a preview's is).
bool AnyoneUses(const NamespaceId& ns, dev_t device, pid_t except);

}  // namespace zevo::sandbox
