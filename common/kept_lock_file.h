// The descriptors a process keeps open for the locks its threads take
// shared. A get passes the settings gate and takes the settings lock, both
// shared, on every call; opening and closing each file every time cost two
// of its system calls. flock belongs to the open file, so a thread holding a
// lock has a descriptor of its own (threads sharing one would share one
// lock), and lets the lock go with LOCK_UN instead of a close; the
// descriptor then goes back to the process's pool for the next thread,
// which uses it while the path still names the same file. A
// thread that holds a path shared already holds it once more on the same
// descriptor; only its last release unlocks.
//
// The pool is one table under a mutex rather than thread-local storage: the
// module is loaded with dlopen, and thread-local storage of a loaded library
// outlives its unloading in some tools' eyes (LeakSanitizer's thread scan).
#pragma once

namespace smb {

// The calling thread's descriptor of `path` (taken from the pool, or opened
// and created when missing), or -1 with errno set. Counts a hold.
int HoldKeptLockFile(const char* path);
// Ends a hold of HoldKeptLockFile; true when it was the last one: the caller
// then lets the lock go and hands the descriptor back with
// ReturnKeptLockFile.
bool EndKeptLockHold(const char* path);
// Puts the calling thread's descriptor of `path`, unlocked and without
// holds, back in the pool.
void ReturnKeptLockFile(const char* path);

}  // namespace smb
