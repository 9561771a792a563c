// clean_cache through the real table, on a copy of the sample tree with the
// placeholder daemons running: what is removed, what stays, the order of
// pauses and resumes, and the failures.
#include <limits.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "platform/service_recovery.h"
#include "platform/zevo_system_library.h"
#include "tests/harness/harness.h"
#include "tests/module/reply_log.h"

namespace zevo::test {
namespace {

constexpr char kLink[] = "/var/lib/samba/winbindd_cache.tdb";

// Every file clean_cache removes: the cache list, each with its ".bkp"
// companion, and the ".bkp" entries' own doubled companions.
const char* const kRemoved[] = {
    "/var/lib/samba/share_info.tdb",
    "/var/lib/samba/share_info.tdb.bkp",
    "/var/lib/samba/share_info.tdb.bkp.bkp",
    "/var/lib/samba/registry.tdb",
    "/var/lib/samba/registry.tdb.bkp",
    "/var/lib/samba/registry.tdb.bkp.bkp",
    "/var/lib/samba/group_mapping.tdb",
    "/var/lib/samba/group_mapping.tdb.bkp",
    "/run/samba/connections.tdb",
    "/run/samba/connections.tdb.bkp",
    "/run/samba/gencache.tdb",
    "/run/samba/gencache.tdb.bkp",
    "/run/samba/gencache_notran.tdb",
    "/run/samba/gencache_notran.tdb.bkp",
    "/var/cache/samba/netsamlogon_cache.tdb",
    "/var/cache/samba/netsamlogon_cache.tdb.bkp",
    nullptr,
};

// Samba's other databases are no cache: they stay.
const char* const kKept[] = {
    "/var/lib/samba/passdb.tdb",
    "/var/lib/samba/private/secrets.tdb",
    "/run/samba/smbXsrv_session_global.tdb",
    nullptr,
};

const char* const kServices[] = {"samba", "nmbd", "winbindd", nullptr};

class CleanCache : public ApplianceTest {
 protected:
  void SetUp() override {
    ApplianceTest::SetUp();
    StartServices();
    ClearEventsAndActions();
  }

  void CreateAll(const char* const* paths) {
    for (; *paths != nullptr; ++paths) WriteFile(*paths, "tdb\n");
  }

  void Link(const std::string& target) {
    ASSERT_EQ(symlink(target.c_str(), kLink), 0) << target;
  }

  bool IsLink(const std::string& appliancePath) const {
    struct stat info {};
    return lstat(appliancePath.c_str(), &info) == 0 && S_ISLNK(info.st_mode);
  }

  // The actions that succeeded, as "pause samba", in the order done.
  std::vector<std::string> SucceededActions() const {
    std::vector<std::string> done;
    for (const ServiceAction& action : ServiceActions()) {
      if (action.outcome == "ok") done.push_back(action.action + " " + action.service);
    }
    return done;
  }

  void ExpectServicesRunning() const {
    for (const char* const* service = kServices; *service != nullptr; ++service) {
      EXPECT_GT(ServicePid(*service), 0) << *service;
    }
  }
};

const std::vector<std::string> kPausesThenResumes = {
    "pause samba",  "pause nmbd",  "pause winbindd",
    "resume samba", "resume nmbd", "resume winbindd"};

TEST_F(CleanCache, NothingPresentSucceedsSilentlyInEveryVersion) {
  for (int version = 1; version <= 3; ++version) {
    SCOPED_TRACE("version " + std::to_string(version));
    ClearEventsAndActions();
    const Reply reply = Call(version, "clean_cache");
    EXPECT_EQ(reply.answers, 1);
    EXPECT_TRUE(reply.success) << reply.code;
    EXPECT_TRUE(reply.data.isNull());
    EXPECT_TRUE(reply.log.empty());
    EXPECT_EQ(SucceededActions(), kPausesThenResumes);
    ExpectServicesRunning();
  }
}

TEST_F(CleanCache, RemovesTheCacheFilesAndCompanionsInEveryVersion) {
  for (int version = 1; version <= 3; ++version) {
    SCOPED_TRACE("version " + std::to_string(version));
    CreateAll(kRemoved);
    CreateAll(kKept);
    const Reply reply = Call(version, "clean_cache", Json::Value("ignored"));
    EXPECT_TRUE(reply.success) << reply.code;
    for (const char* const* path = kRemoved; *path != nullptr; ++path) {
      EXPECT_FALSE(FileExists(*path)) << *path;
    }
    for (const char* const* path = kKept; *path != nullptr; ++path) {
      EXPECT_TRUE(FileExists(*path)) << *path;
    }
    ExpectServicesRunning();
  }
}

// The link is never removed; what it points to is, when it is a file.
TEST_F(CleanCache, WinbinddCacheLinkTarget) {
  // A regular file where the link belongs stays.
  WriteFile(kLink, "tdb\n");
  EXPECT_TRUE(Call(1, "clean_cache").success);
  EXPECT_TRUE(FileExists(kLink));
  RemoveFile(kLink);

  // An absolute link: the target goes, the link stays.
  WriteFile("/var/lib/samba/winbindd_cache.real.tdb", "tdb\n");
  Link("/var/lib/samba/winbindd_cache.real.tdb");
  EXPECT_TRUE(Call(2, "clean_cache").success);
  EXPECT_FALSE(FileExists("/var/lib/samba/winbindd_cache.real.tdb"));
  EXPECT_TRUE(IsLink(kLink));

  // A link whose target is gone: nothing to do, no failure.
  const Reply dangling = Call(3, "clean_cache");
  EXPECT_TRUE(dangling.success);
  EXPECT_TRUE(dangling.log.empty());
  EXPECT_TRUE(IsLink(kLink));
}

// Removing anything but a regular file is never clearing a cache: a link
// to a folder, a device, a FIFO or a further link leaves it as it is, names
// it in a line of its own and fails the call; the rest of the run happens.
TEST_F(CleanCache, LinkTargetsThatAreNoRegularFileStay) {
  const std::string folder = "/var/lib/samba/cache-folder";
  const std::string device = "/var/lib/samba/cache-device";
  const std::string fifo = "/var/lib/samba/cache-fifo";
  const std::string further = "/var/lib/samba/cache-further-link";
  const std::string file = "/var/cache/samba/winbindd_cache.tdb";
  ASSERT_EQ(mkdir(folder.c_str(), 0755), 0);  // empty: remove(3) would take it
  ASSERT_EQ(mknod(device.c_str(), S_IFCHR | 0600, makedev(1, 3)), 0);
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  WriteFile(file, "tdb\n");
  ASSERT_EQ(symlink(file.c_str(), further.c_str()), 0);
  const struct {
    const std::string& target;
    mode_t type;
  } kTargets[] = {{folder, S_IFDIR}, {device, S_IFCHR}, {fifo, S_IFIFO}, {further, S_IFLNK}};
  for (const auto& t : kTargets) {
    SCOPED_TRACE(t.target);
    RemoveFile(kLink);
    Link(t.target);
    CreateAll(kRemoved);
    ClearEventsAndActions();
    const Reply reply = Call(3, "clean_cache");
    EXPECT_EQ(reply.code, 2002);
    EXPECT_EQ(LogTexts(reply), (std::vector<std::string>{ModuleLine(
                                   1205, "Not removing " + t.target +
                                             ": the winbindd cache link points to no regular file")}));
    struct stat info {};
    ASSERT_EQ(lstat(t.target.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & S_IFMT, t.type);
    EXPECT_TRUE(IsLink(kLink));
    EXPECT_TRUE(FileExists(file)) << "the further link's own target stays too";
    for (const char* const* path = kRemoved; *path != nullptr; ++path) {
      EXPECT_FALSE(FileExists(*path)) << *path;
    }
    EXPECT_EQ(SucceededActions(), kPausesThenResumes);
  }
  ExpectServicesRunning();
}

// A relative target is taken from the link's folder, never from the
// process's current folder.
TEST_F(CleanCache, RelativeLinkTargetIsResolvedInTheLinksFolder) {
  char previous[PATH_MAX];
  ASSERT_NE(getcwd(previous, sizeof previous), nullptr);
  ASSERT_EQ(chdir(root_.c_str()), 0);
  const std::string decoy = root_ + "/winbindd_cache.rel.tdb";
  {
    FILE* file = fopen(decoy.c_str(), "w");
    ASSERT_NE(file, nullptr);
    fclose(file);
  }
  WriteFile("/var/lib/samba/winbindd_cache.rel.tdb", "tdb\n");
  Link("winbindd_cache.rel.tdb");

  const Reply reply = Call(1, "clean_cache");
  ASSERT_EQ(chdir(previous), 0);
  EXPECT_TRUE(reply.success);
  EXPECT_FALSE(FileExists("/var/lib/samba/winbindd_cache.rel.tdb"));
  EXPECT_EQ(access(decoy.c_str(), F_OK), 0);
  EXPECT_TRUE(IsLink(kLink));
}

// "...:1196 Failed to pause service [nmbd].[0x0102 file.cpp:123]": the
// last error's file and line are the library's own, so only their form is
// checked.
bool IsServiceLine(const std::string& text, int number, const std::string& action,
                   const std::string& service, const std::string& code) {
  const std::string head = ModuleLine(number, "Failed to " + action + " service [" + service +
                                                  "].[0x" + code + " ");
  if (text.compare(0, head.size(), head) != 0 || text.back() != ']') return false;
  const std::string place = text.substr(head.size(), text.size() - head.size() - 1);
  const size_t colon = place.rfind(':');
  return colon != std::string::npos && colon > 0 && colon + 1 < place.size() &&
         place.find_first_not_of("0123456789", colon + 1) == std::string::npos;
}

TEST_F(CleanCache, FailedPauseStopsNothing) {
  CreateAll(kRemoved);
  FailCall("VLIBServicePause", "nmbd", -1, 0x0201);
  const Reply reply = Call(2, "clean_cache");
  EXPECT_EQ(reply.answers, 1);
  EXPECT_FALSE(reply.success);
  EXPECT_EQ(reply.code, 2002);
  const std::vector<std::string> texts = LogTexts(reply);
  ASSERT_EQ(texts.size(), 1u);
  EXPECT_TRUE(IsServiceLine(texts[0], 1196, "pause", "nmbd", "0201")) << texts[0];
  EXPECT_EQ(SucceededActions(),
            (std::vector<std::string>{"pause samba", "pause winbindd", "resume samba",
                                      "resume nmbd", "resume winbindd"}));
  for (const char* const* path = kRemoved; *path != nullptr; ++path) {
    EXPECT_FALSE(FileExists(*path)) << *path;
  }
  ExpectServicesRunning();
}

TEST_F(CleanCache, FailedPauseAndResumeLogTwoLines) {
  FailCall("VLIBServicePause", "winbindd");
  FailCall("VLIBServiceResume", "samba");
  const Reply reply = Call(3, "clean_cache");
  EXPECT_EQ(reply.answers, 1);
  EXPECT_EQ(reply.code, 2002);
  const std::vector<std::string> texts = LogTexts(reply);
  ASSERT_EQ(texts.size(), 2u);
  EXPECT_TRUE(IsServiceLine(texts[0], 1196, "pause", "winbindd", "0102")) << texts[0];
  EXPECT_TRUE(IsServiceLine(texts[1], 1217, "resume", "samba", "0102")) << texts[1];
  EXPECT_EQ(SucceededActions(),
            (std::vector<std::string>{"pause samba", "pause nmbd", "resume nmbd",
                                      "resume winbindd"}));
}


// A clean_cache killed between its pauses and its resumes left the daemons
// stopped until some later action on each: the look the host makes before
// every call (and the server every 2 s) now resumes them. It costs a stat
// while no pause's record lies in the state folder, and sees a new one at
// once.
TEST_F(CleanCache, TheLookBeforeACallResumesWhatAKilledCallLeftPaused) {
  const auto killedWhilePaused = [] {
    const pid_t child = fork();
    if (child == 0) {
      for (const char* const* service = kServices; *service != nullptr; ++service) {
        if (VLIBServicePause(*service) != 0) _exit(1);
      }
      raise(SIGKILL);
    }
    int status = 0;
    return waitpid(child, &status, 0) == child && WIFSIGNALED(status);
  };
  const auto stopped = [this](const char* service) {
    const std::string stat = ReadFile("/proc/" + std::to_string(ServicePid(service)) + "/stat");
    const std::size_t end = stat.rfind(')');
    return end != std::string::npos && stat.compare(end + 2, 1, "T") == 0;
  };
  EXPECT_EQ(platform::ResumeDeadPauses(), 0);
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    ASSERT_TRUE(killedWhilePaused());
    ASSERT_TRUE(stopped("samba") && stopped("nmbd") && stopped("winbindd"));
    EXPECT_EQ(platform::ResumeDeadPauses(), 3);
    for (const char* const* service = kServices; *service != nullptr; ++service) {
      EXPECT_FALSE(stopped(*service)) << *service << " is still paused";
    }
    EXPECT_EQ(platform::ResumeDeadPauses(), 0);
  }
}

}  // namespace
}  // namespace zevo::test
