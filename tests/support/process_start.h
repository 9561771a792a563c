// Starting a program with its three standard streams on given descriptors
// (the part of the process runner that clones and execs).
#pragma once

#include <sys/types.h>

#include "tests/support/process.h"

namespace zevo::test {

// Starts `command` with stdin, stdout and stderr on `in`, `out` and `err`
// (each an open descriptor). `*pidfd` (when not null) receives a pidfd of
// the child, readable once it has ended. -1 when it cannot be started.
pid_t StartChild(const Command& command, int in, int out, int err, int* pidfd);

}  // namespace zevo::test
