// The appliance tree the benchmarks run on: a copy of sample/tree in tmpfs
// (/dev/shm), mounted over the appliance's fixed paths in this process's own
// mount namespace, with the placeholder daemon standing in for Samba's.
//
// Needs root (or unprivileged user namespaces) for the mounts. The machine's
// own files are never touched: every write goes through the mounted paths.
#pragma once

#include <string>

namespace zevo::bench {

// Copies the sample tree into /dev/shm and mounts it. Call once, before any
// thread starts. False with *error when it cannot.
bool MountBenchTree(std::string* error);
// Stops the tree's services, unmounts it and removes the copy.
void RemoveBenchTree();
// The copy's folder ("" before MountBenchTree).
const std::string& BenchTreeRoot();

// A descriptor of the mount namespace the process started in, taken before
// the tree was mounted (-1 before MountBenchTree).
int HostMountNamespace();
// A further copy of the sample tree (placeholder daemons, not mounted) for
// a process that mounts a tree of its own; removed by RemoveBenchTree.
std::string CopyTreeForAnotherProcess();

// Puts back the sample tree's smb.conf, smbinfo.conf and zevoinfo.conf.
void RestoreSampleFiles();
// Replaces smb.conf with the sample's [global] section followed by `shares`
// shares of four lines each.
void WriteSmbConfWithShares(int shares);

// Writes `text` over an appliance file in place (same inode, O_TRUNC).
void WriteApplianceFile(const char* path, const std::string& text);

// Rewrites smb.conf, smbinfo.conf and zevoinfo.conf in place so that each
// differs from every earlier version but keeps its size: a numbered marker
// comment ends each file. Nothing a get reads changes, yet a reader that
// kept older bytes must parse again.
void RewriteGetFiles();

// Puts the services "samba", "nmbd" and "winbindd" in the wanted state:
// running (enabled, placeholder daemons up) or stopped (disabled). Nothing
// happens when they are in it already.
void SetSmbServicesRunning(bool running);

}  // namespace zevo::bench
