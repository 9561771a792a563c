// Gets kept in memory (server/snapshot/get_snapshots.h), against a row of
// the tests' own that reads a file through the system library: the kept
// reply is given while the file is as it was, and never once it changed,
// however quickly a reader asks after the write; failures and doubtful
// reads are never kept.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <time.h>

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "platform/samba_facts.h"
#include "platform/zevo_system_library.h"
#include "server/snapshot/get_snapshots.h"
#include "syslib/config/config_cache.h"
#include "syslib/samba/samba_facts.h"
#include "tests/support/temp_folder.h"

namespace zevo::server {
namespace {

constexpr char kApi[] = "ZEVO.Core.FileServ.SMB";

std::string gConf;               // the file the row reads
std::atomic<int> gCalls{0};      // the row's calls
std::atomic<bool> gFail{false};  // the row answers 2002

void Get(ZEVO::APIRequest*, ZEVO::APIResponse* response) {
  ++gCalls;
  char value[64] = "";
  if (gFail || VLIBCFileGetSectionValue(gConf.c_str(), "global", "workgroup", value,
                                        sizeof value) != 0) {
    response->SetError(2002, Json::Value());
    return;
  }
  Json::Value data(Json::objectValue);
  data["workgroup"] = value;
  response->SetSuccess(data);
}

const std::vector<ZEVO::APITableRow> kRows = {
    {kApi, 3, "get", Get}, {kApi, 3, "set", Get}, {"Other.API", 3, "get", Get}};

dispatch::CallResult GetOnce() { return dispatch::DispatchCall(kRows, kApi, 3, "get", Json::Value()); }

void Write(const std::string& workgroup) {
  const std::string fresh = gConf + ".new";
  FILE* file = std::fopen(fresh.c_str(), "w");
  ASSERT_NE(file, nullptr);
  std::fprintf(file, "[global]\n\tworkgroup = %s\n", workgroup.c_str());
  ASSERT_EQ(std::fclose(file), 0);
  ASSERT_EQ(std::rename(fresh.c_str(), gConf.c_str()), 0);
}

std::int64_t NowNanoseconds() {
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  return static_cast<std::int64_t>(now.tv_sec) * 1000000000 + now.tv_nsec;
}

void LetTheFileAge() {
  const struct timespec pause = {0, 150 * 1000 * 1000};
  nanosleep(&pause, nullptr);
}

std::string Line(const std::string& workgroup) {
  return "{\"success\":true,\"data\":{\"workgroup\":\"" + workgroup + "\"}}";
}

class GetSnapshotsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    gConf = dir_.path() + "/smb.conf";
    gCalls = 0;
    gFail = false;
    Write("W1");
  }
  test::TempFolder dir_;
  GetSnapshots snapshots_{kRows};
};

TEST_F(GetSnapshotsTest, KeptWhileTheFileIsAsItWas) {
  EXPECT_TRUE(snapshots_.Keeps(kApi, 3, "get"));
  EXPECT_FALSE(snapshots_.Keeps(kApi, 3, "set"));
  EXPECT_FALSE(snapshots_.Keeps(kApi, 2, "get"));        // no such row
  EXPECT_FALSE(snapshots_.Keeps("Other.API", 3, "get"));  // not an API whose gets are kept

  // Just written: too fresh to trust, so answered but not kept (asserted
  // only when the call came within the racy window of the write, which a
  // loaded machine may not manage at once).
  for (int tries = 0; tries < 50; ++tries) {
    const std::int64_t start = NowNanoseconds();
    Write("W1");
    EXPECT_TRUE(snapshots_.CallAndKeep(kApi, 3, GetOnce).Succeeded());
    if (NowNanoseconds() - start < syslib::RacyWindowNanoseconds()) {
      EXPECT_EQ(snapshots_.Answer(kApi, 3), nullptr);
      break;
    }
  }
  LetTheFileAge();
  snapshots_.CallAndKeep(kApi, 3, GetOnce);
  const int calls = gCalls;
  for (int i = 0; i < 3; ++i) {
    const auto line = snapshots_.Answer(kApi, 3);
    ASSERT_NE(line, nullptr);
    EXPECT_EQ(*line, Line("W1"));
  }
  EXPECT_EQ(gCalls, calls);  // from memory

  Write("W2");
  EXPECT_EQ(snapshots_.Answer(kApi, 3), nullptr);
  LetTheFileAge();
  snapshots_.CallAndKeep(kApi, 3, GetOnce);
  ASSERT_NE(snapshots_.Answer(kApi, 3), nullptr);
  EXPECT_EQ(*snapshots_.Answer(kApi, 3), Line("W2"));
  snapshots_.Forget();
  EXPECT_EQ(snapshots_.Answer(kApi, 3), nullptr);
}

// A row that also asks what the installed Samba is, answered by tools of the
// test's own.
void GetWithSamba(ZEVO::APIRequest* request, ZEVO::APIResponse* response) {
  char leases[16] = "";
  if (ZEVOSambaParamDefault("smb2 leases", leases, sizeof leases) != 0) {
    response->SetError(2002, Json::Value());
    return;
  }
  Get(request, response);
}

const std::vector<ZEVO::APITableRow> kSambaRows = {{kApi, 3, "get", GetWithSamba}};

void WriteTestparm(const std::string& path, const std::string& leases) {
  const std::string fresh = path + ".new";
  FILE* file = std::fopen(fresh.c_str(), "w");
  ASSERT_NE(file, nullptr);
  std::fprintf(file, "#!/bin/sh\nprintf '[global]\\n\\tsmb2 leases = %s\\n'\n", leases.c_str());
  ASSERT_EQ(std::fclose(file), 0);
  ASSERT_EQ(chmod(fresh.c_str(), 0755), 0);
  ASSERT_EQ(std::rename(fresh.c_str(), path.c_str()), 0);  // as an upgrade replaces it
}

TEST_F(GetSnapshotsTest, ANewSambaDropsTheKeptGet) {
  const std::string testparm = dir_.path() + "/testparm";
  WriteTestparm(testparm, "Yes");
  ZevoSambaToolsSet(testparm.c_str(), (dir_.path() + "/smbd").c_str());
  ZevoSambaFactsFileSet((dir_.path() + "/samba-facts").c_str());
  GetSnapshots snapshots(kSambaRows);
  LetTheFileAge();
  ASSERT_TRUE(snapshots.CallAndKeep(kApi, 3, [] {
    return dispatch::DispatchCall(kSambaRows, kApi, 3, "get", Json::Value());
  }).Succeeded());
  EXPECT_NE(snapshots.Answer(kApi, 3), nullptr);
  WriteTestparm(testparm, "No");
  EXPECT_EQ(snapshots.Answer(kApi, 3), nullptr);
  ZevoSambaToolsSet(nullptr, nullptr);
  ZevoSambaFactsFileSet(nullptr);
}

TEST_F(GetSnapshotsTest, FailuresAreNeverKept) {
  LetTheFileAge();
  gFail = true;
  EXPECT_FALSE(snapshots_.CallAndKeep(kApi, 3, GetOnce).Succeeded());
  EXPECT_EQ(snapshots_.Answer(kApi, 3), nullptr);
  gFail = false;
  std::remove(gConf.c_str());  // a failed read (the file missing) is no answer either
  EXPECT_FALSE(snapshots_.CallAndKeep(kApi, 3, GetOnce).Succeeded());
  EXPECT_EQ(snapshots_.Answer(kApi, 3), nullptr);
}

// Readers ask without pause while the file is rewritten: once a write has
// returned, no reader that starts afterwards is given the older value.
TEST_F(GetSnapshotsTest, NoReaderSeesAValueOlderThanACompletedWrite) {
  std::atomic<int> written{1};  // the newest value whose write has returned
  std::atomic<bool> stop{false};
  std::atomic<int> stale{0};
  std::atomic<int> kept{0};
  std::vector<std::thread> readers;
  for (int r = 0; r < 4; ++r) {
    readers.emplace_back([&] {
      while (!stop) {
        const int floor = written;
        std::shared_ptr<const std::string> line = snapshots_.Answer(kApi, 3);
        if (line == nullptr) {
          (void)snapshots_.CallAndKeep(kApi, 3, GetOnce);
          continue;
        }
        ++kept;
        const int value = std::stoi(line->substr(line->find("\"W") + 2));
        if (value < floor) ++stale;
      }
    });
  }
  for (int value = 2; value <= 30; ++value) {
    LetTheFileAge();  // long enough for a kept answer to form
    Write("W" + std::to_string(value));
    written = value;
  }
  stop = true;
  for (std::thread& reader : readers) reader.join();
  EXPECT_EQ(stale, 0);
  EXPECT_GT(kept, 0);
}

}  // namespace
}  // namespace zevo::server
