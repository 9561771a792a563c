// clean_cache: pauses the Samba daemons, removes their cache and state
// databases and the file the winbindd cache link points to, and resumes
// the daemons, whatever failed on the way, an exception included. A link target that is no regular
// file stays, and fails the call.
#include <stdio.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "common/log.h"
#include "module/smb_service_handler.h"

namespace {

// Removed with their ".bkp" companions, in this order; ended by null.
constexpr const char* kCacheFiles[] = {
    "/var/lib/samba/share_info.tdb",
    "/var/lib/samba/share_info.tdb.bkp",
    "/var/lib/samba/registry.tdb",
    "/var/lib/samba/registry.tdb.bkp",
    "/var/lib/samba/group_mapping.tdb",
    "/run/samba/connections.tdb",
    "/run/samba/gencache.tdb",
    "/run/samba/gencache_notran.tdb",
    "/var/cache/samba/netsamlogon_cache.tdb",
    nullptr,
};
constexpr char kCompanionSuffix[] = ".bkp";

// Paused and then resumed in this same order; ended by null.
constexpr const char* kServices[] = {"samba", "nmbd", "winbindd", nullptr};

// The link itself stays; only the file it points to goes. A relative
// target is relative to the link's own folder.
constexpr char kWinbinddCacheLink[] = "/var/lib/samba/winbindd_cache.tdb";
constexpr char kWinbinddCacheLinkFolder[] = "/var/lib/samba/";
constexpr size_t kLinkTargetSize = 4096;

// The path the link points to, or "" when there is none to remove: no link,
// not a link, or a target too long for the buffer (it would be cut short).
std::string WinbinddCacheTarget() {
  char target[kLinkTargetSize] = {};
  ssize_t length = readlink(kWinbinddCacheLink, target, sizeof target);
  if (length <= 0 || static_cast<size_t>(length) >= sizeof target) return std::string();
  if (target[0] == '/') return std::string(target);
  return std::string(kWinbinddCacheLinkFolder) + target;
}

// Removes the link's target when it is a regular file; true also when there
// is nothing to remove. A folder, a device, a FIFO or a further link is left
// alone (false): removing one of those is never clearing a cache. lstat looks
// at the target itself, and unlink, unlike remove, never takes a folder
// should one appear there meanwhile.
bool RemoveCacheTarget(const std::string& target) {
  struct stat status {};
  if (lstat(target.c_str(), &status) != 0) return true;  // gone already
  if (!S_ISREG(status.st_mode)) return false;
  if (VLIBCFileExist(target.c_str()) != 0) (void)unlink(target.c_str());
  return true;
}

void RemoveIfPresent(const std::string& path) {
  if (VLIBCFileExist(path.c_str()) != 0) (void)remove(path.c_str());
}

// Every cache file and its companion, in the order removed: named before
// anything is paused, so that no allocation can fail while Samba is paused.
std::vector<std::string> CacheFileNames() {
  std::vector<std::string> names;
  for (const char* const* file = kCacheFiles; *file != nullptr; ++file) {
    names.emplace_back(*file);
    names.push_back(std::string(*file) + kCompanionSuffix);
  }
  return names;
}

// Resumes every service when it goes out of scope without Resume having
// run: whatever leaves the cleaning early (an exception included) never
// leaves Samba paused.
class PausedServices {
 public:
  PausedServices() = default;
  PausedServices(const PausedServices&) = delete;
  PausedServices& operator=(const PausedServices&) = delete;
  ~PausedServices() {
    if (resumed_) return;
    for (const char* const* service = kServices; *service != nullptr; ++service) {
      (void)VLIBServiceResume(*service);  // nothing may throw here: no log line
    }
  }
  // Resumes every service; false, each failure logged, when one fails.
  bool Resume();

 private:
  bool resumed_ = false;
};

bool PausedServices::Resume() {
  resumed_ = true;
  bool succeeded = true;
  for (const char* const* service = kServices; *service != nullptr; ++service) {
    if (VLIBServiceResume(*service) < 0) {
      const smb::LastError error = smb::FetchLastError();
      SMB_LOG(smb::line::kResumeService, "%s:%d Failed to resume service [%s].[0x%04X %s:%d]",
              *service, error.code, error.file, error.line);
      succeeded = false;
    }
  }
  return succeeded;
}

}  // namespace

void SMBServiceHandler::CleanCache() {
  bool succeeded = true;
  // Read and named before anything is paused.
  const std::string target = WinbinddCacheTarget();
  const std::vector<std::string> files = CacheFileNames();

  {
    PausedServices paused;
    for (const char* const* service = kServices; *service != nullptr; ++service) {
      if (VLIBServicePause(*service) < 0) {
        const smb::LastError error = smb::FetchLastError();
        SMB_LOG(smb::line::kPauseService, "%s:%d Failed to pause service [%s].[0x%04X %s:%d]",
                *service, error.code, error.file, error.line);
        succeeded = false;
      }
    }

    for (const std::string& file : files) RemoveIfPresent(file);
    if (!target.empty() && !RemoveCacheTarget(target)) {
      SMB_LOG(smb::line::kCacheTargetNotFile,
              "%s:%d Not removing %s: the winbindd cache link points to no regular file",
              target.c_str());
      succeeded = false;
    }

    if (!paused.Resume()) succeeded = false;
  }

  if (succeeded) {
    ReportSuccess();
  } else {
    SetError(smb::kErrorSystem);
    ReportError();
  }
}
