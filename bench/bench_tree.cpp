/*
 * Mounts a tmpfs copy of the sample tree over the appliance's paths and lets the benchmarks
 * rewrite its files and start or stop its services. MountBenchTree must come first, because file
 * writes throw while gRoot is empty. The text of the three tracked files is kept in memory, so a
 * rewrite changes just the marker and reads nothing back. RemoveBenchTree undoes the mount and
 * deletes this copy along with those made for other processes. The state is held in plain globals
 * without a lock, so the calls must not overlap.
 */
#include "bench/bench_tree.h"

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <stdexcept>
#include <vector>

#include "platform/zevo_system_library.h"
#include "sandbox/sandbox.h"
#include "tests/support/sample_tree.h"

namespace zevo::bench {
namespace {

constexpr char kSmbConf[] = "/etc/samba/smb.conf";
constexpr char kSmbInfoConf[] = "/etc/samba/smbinfo.conf";
constexpr char kZevoInfo[] = "/etc/zevoinfo.conf";

// The three files a get reads; each ends with a marker line that
// RewriteGetFiles renumbers.
struct TrackedFile {
  const char* path;
  std::string text;  // as last written
  size_t markerAt;   // where the marker line starts
};
TrackedFile gTracked[] = {
    {kSmbConf, "", 0},
    {kSmbInfoConf, "", 0},
    {kZevoInfo, "", 0},
    {nullptr, "", 0},
};
// Numbered so that no rewrite repeats the bytes of an earlier one; the
// width keeps the size.
constexpr char kMarkerFormat[] = "# rewritten by the benchmarks: %010u\n";
unsigned gRewrites = 0;

// The counter goes up before it is used, so the first marker ends in 0000000001. Ten digits hold
// the largest 32-bit value, 4294967295.
std::string Marker() {
  char marker[64];
  std::snprintf(marker, sizeof marker, kMarkerFormat, ++gRewrites);
  return marker;
}

constexpr const char* kSmbServices[] = {"samba", "nmbd", "winbindd", nullptr};

std::string gRoot;
int gHostNamespace = -1;
std::vector<std::string> gOtherCopies;
// The sample tree marks the services enabled, but nothing runs yet.
bool gServicesRunning = false;

void Fail(const std::string& what) { throw std::runtime_error(what); }

TrackedFile& Tracked(const char* path) {
  for (TrackedFile* file = gTracked; file->path != nullptr; ++file) {
    if (std::string(file->path) == path) return *file;
  }
  // Fail throws, so the return below is never reached; it only gives the function a value on every
  // path.
  Fail(std::string("not a tracked file: ") + path);
  return gTracked[0];
}

void WriteTracked(const char* path, const std::string& text) {
  TrackedFile& file = Tracked(path);
  file.text = text;
  // The marker must start a line of its own, or it would become part of the last setting. A text
  // "a" becomes "a" plus a newline, and the marker starts at offset 2.
  if (!file.text.empty() && file.text.back() != '\n') file.text += '\n';
  file.markerAt = file.text.size();
  file.text += Marker();
  WriteApplianceFile(path, file.text);
}

// The sample smb.conf up to its first section after [global].
std::string SampleGlobalSection() {
  const std::string sample = test::SampleFile(kSmbConf);
  const size_t global = sample.find("[global]");
  const size_t next = global == std::string::npos ? global : sample.find("\n[", global);
  // The cut keeps the newline before the next "[" so that the section ends in a whole line.
  // Without [global], or with no section after it, the whole sample is used.
  return next == std::string::npos ? sample : sample.substr(0, next + 1);
}

// A copy of the sample tree in tmpfs whose services run the placeholder
// daemon; "" with *error when it cannot be made.
std::string CopySampleTreeToTmpfs(std::string* error) {
  const std::string copy = test::CopySampleTree(error, "/dev/shm");
  if (copy.empty() || test::UsePlaceholderDaemons(copy, error)) return copy;
  // The cleanup reports into a string of its own, so that *error keeps the failure that led here.
  std::string ignored;
  (void)test::RemoveTree(copy, &ignored);
  return "";
}

}  // namespace

bool MountBenchTree(std::string* error) {
  const std::string copy = CopySampleTreeToTmpfs(error);
  if (copy.empty()) return false;
  // Opened before mounting: once the process is in its private mount namespace, this path would
  // name that one and not the host's.
  gHostNamespace = open("/proc/self/ns/mnt", O_RDONLY | O_CLOEXEC);
  if (gHostNamespace < 0 || !sandbox::MountInProcess(copy, error)) {
    if (gHostNamespace < 0) *error = "cannot open /proc/self/ns/mnt";
    std::string ignored;
    (void)test::RemoveTree(copy, &ignored);
    return false;
  }
  // Must be set before the files are restored, since WriteApplianceFile refuses to write while it
  // is empty.
  gRoot = sandbox::MountedRoot();
  RestoreSampleFiles();
  return true;
}

void RemoveBenchTree() {
  if (gRoot.empty()) return;
  try {
    // The services stop while the tree is still mounted. A failure is printed and the cleanup goes
    // on.
    SetSmbServicesRunning(false);
  } catch (const std::exception& error) {
    std::fprintf(stderr, "bench: %s\n", error.what());
  }
  std::string error;
  if (!sandbox::Unmount(&error)) std::fprintf(stderr, "bench: %s\n", error.c_str());
  gOtherCopies.push_back(gRoot);
  for (const std::string& copy : gOtherCopies) {
    if (!test::RemoveTree(copy, &error)) std::fprintf(stderr, "bench: %s\n", error.c_str());
  }
  gOtherCopies.clear();
  gRoot.clear();
}

const std::string& BenchTreeRoot() { return gRoot; }

int HostMountNamespace() { return gHostNamespace; }

std::string CopyTreeForAnotherProcess() {
  std::string error;
  const std::string copy = CopySampleTreeToTmpfs(&error);
  if (copy.empty()) Fail(error);
  // Noted here so that RemoveBenchTree deletes it; the copy is not mounted in this process.
  gOtherCopies.push_back(copy);
  return copy;
}

void RestoreSampleFiles() {
  for (TrackedFile* file = gTracked; file->path != nullptr; ++file) {
    WriteTracked(file->path, test::SampleFile(file->path));
  }
}

// Replaces the tracked smb.conf until RestoreSampleFiles puts the sample back. With 2 shares it
// holds the global section, [share00001] and [share00002]; with 0, the global section alone.
void WriteSmbConfWithShares(int shares) {
  std::string text = SampleGlobalSection();
  char share[256];
  for (int i = 1; i <= shares; ++i) {
    std::snprintf(share, sizeof share,
                  "\n[share%05d]\n   comment = Share number %d\n"
                  "   path = /var/lib/zevo/shares/share%05d\n   guest ok = yes\n"
                  "   read only = no\n",
                  i, i, i);
    text += share;
  }
  WriteTracked(kSmbConf, text);
}

void WriteApplianceFile(const char* path, const std::string& text) {
  if (gRoot.empty()) Fail("no tree mounted");
  const int fd = open(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) Fail(std::string("cannot write ") + path);
  const ssize_t written = write(fd, text.data(), text.size());
  close(fd);
  // A short write counts as a failure too, so a benchmark does not go on with a truncated file.
  if (written != static_cast<ssize_t>(text.size())) Fail(std::string("cannot write ") + path);
}

void RewriteGetFiles() {
  for (TrackedFile* file = gTracked; file->path != nullptr; ++file) {
    // Everything from the marker on is replaced by a marker of the same length, so the file's size
    // and settings stay as they were.
    file->text.replace(file->markerAt, std::string::npos, Marker());
    WriteApplianceFile(file->path, file->text);
  }
}

void SetSmbServicesRunning(bool running) {
  if (running == gServicesRunning) return;
  for (const char* const* service = kSmbServices; *service != nullptr; ++service) {
    if (running ? VLIBServiceStart(*service, 0) < 0 : VLIBServiceStop(*service, 0) < 0) {
      Fail(std::string("cannot ") + (running ? "start " : "stop ") + *service);
    }
  }
  // Set only after every service has obeyed. If one fails, the old value stays and the next call
  // goes through the whole list again.
  gServicesRunning = running;
}

}  // namespace zevo::bench
