#include "status/samba_reads_cache.h"

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "base/file_stamp.h"

namespace zevo::status {
namespace {

struct FileKey {
  std::string path;
  base::FileStamp stamp;
  bool operator==(const FileKey& other) const {
    return path == other.path && stamp == other.stamp;
  }
};

FileKey KeyOf(const std::string& path) { return FileKey{path, base::StampOfFile(path)}; }

std::vector<FileKey> KeysOf(const std::vector<std::string>& paths) {
  std::vector<FileKey> keys;
  keys.reserve(paths.size());
  for (const std::string& path : paths) keys.push_back(KeyOf(path));
  return keys;
}

// What testparm read: itself, smb.conf and the includes. An include whose
// name Samba fills in per client (%m, %U, ...) names no one file, so then
// nothing can vouch for the verdict.
bool FilesOfRun(const SambaReadsSources& sources, const std::vector<std::string>& includes,
                std::vector<std::string>* paths) {
  *paths = {sources.testparm, sources.smbConf};
  for (const std::string& include : includes) {
    if (include.find('%') != std::string::npos) return false;
    paths->push_back(include);
  }
  return true;
}

bool FreshAny(const std::vector<FileKey>& keys, std::int64_t runStart, std::int64_t window) {
  for (const FileKey& key : keys) {
    if (key.stamp.exists && key.stamp.changed > runStart - window) return true;
  }
  return false;
}

bool SameSources(const SambaReadsSources& a, const SambaReadsSources& b) {
  return a.testparm == b.testparm && a.smbConf == b.smbConf &&
         a.includedFiles == b.includedFiles && a.limit == b.limit;
}

struct Kept {
  bool valid = false;
  SambaReadsSources sources;
  std::vector<FileKey> keys;
  Json::Value verdict;
};

std::mutex gRunMutex;  // one testparm at a time; held while it runs
Kept gKept;
std::atomic<unsigned long> gRuns{0};

}  // namespace

Json::Value KeptSambaReads(const SambaReadsSources& sources, std::chrono::nanoseconds racyWindow) {
  const std::lock_guard<std::mutex> lock(gRunMutex);
  if (gKept.valid && SameSources(gKept.sources, sources)) {
    std::vector<FileKey> now;
    now.reserve(gKept.keys.size());
    for (const FileKey& key : gKept.keys) now.push_back(KeyOf(key.path));
    if (now == gKept.keys) return gKept.verdict;
  }
  gKept.valid = false;
  const std::int64_t runStart = base::StampClockNow();
  std::vector<std::string> includes;
  Json::Value verdict = SambaReads(sources, &includes);
  ++gRuns;
  std::vector<std::string> paths;
  // Only a verdict of testparm's own is kept: one it could not give (not
  // run, killed, over its bound) is asked again next time.
  if (verdict["all_files"].isNull() || !FilesOfRun(sources, includes, &paths)) return verdict;
  std::vector<FileKey> keys = KeysOf(paths);
  if (FreshAny(keys, runStart, racyWindow.count())) return verdict;
  gKept.valid = true;
  gKept.sources = sources;
  gKept.keys = std::move(keys);
  gKept.verdict = verdict;
  return verdict;
}

unsigned long SambaReadsRuns() { return gRuns.load(); }

}  // namespace zevo::status
