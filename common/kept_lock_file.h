// The descriptors a thread keeps open for the locks it takes shared. A get
// passes the settings gate and takes the settings lock, both shared, on
// every call; opening and closing each file every time cost two of its
// system calls. flock belongs to the open file, so every thread keeps its
// own descriptor (threads sharing one would share one lock), and lets the
// lock go with LOCK_UN instead of a close. A thread that holds a path
// shared already holds it once more on the same descriptor; only its last
// release unlocks.
#pragma once

namespace smb {

// The calling thread's descriptor of `path` (opened, and created when
// missing, at the first use), or -1 with errno set. Counts a hold.
int HoldKeptLockFile(const char* path);
// Ends a hold of HoldKeptLockFile; true when it was the last one, and the
// caller then lets the lock go.
bool EndKeptLockHold(const char* path);

}  // namespace smb
