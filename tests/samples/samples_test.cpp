// The ring of status samples: what goes in comes out in order, unknown
// figures stay unknown, a week is kept and never more rows than a week has
// minutes, however the clock moves; the sample of a status and its JSON.
#include <gtest/gtest.h>

#include <json/reader.h>

#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "samples/sample_ring.h"
#include "samples/samples_json.h"
#include "samples/status_sample.h"
#include "tests/support/temp_folder.h"

namespace {

using zevo::samples::kKeptRows;
using zevo::samples::kKeptSeconds;
using zevo::samples::kUnknown;
using zevo::samples::Sample;
using zevo::samples::SampleRing;

// A whole minute, because the ring and SampleOfStatus cut times down to the minute and the tests
// compare the result exactly. 1800000000 is already a multiple of 60, so the subtraction takes
// nothing off here; it keeps the rule if the number is changed.
constexpr std::int64_t kStart = 1800000000 - 1800000000 % 60;

// services[2] is left at its default, which later tests expect to read back as kUnknown. openFiles
// is derived by doubling, so a caller passing kUnknown for sessions must set openFiles to kUnknown
// itself.
Sample At(std::int64_t time, std::int64_t sessions) {
  Sample sample;
  sample.time = time;
  sample.sessions = sessions;
  sample.openFiles = sessions * 2;
  sample.services[0] = 1;
  sample.services[1] = 0;
  sample.calls = 3;
  sample.refusals = 1;
  return sample;
}

// Each test gets a new fixture and so its own folder_, while every Open() within one test names
// the same file. That is how a test can close a ring and look at what was stored.
class SampleRingTest : public ::testing::Test {
 protected:
  std::unique_ptr<SampleRing> Open() {
    std::string error;
    std::unique_ptr<SampleRing> ring = SampleRing::Open(folder_.File("samples.sqlite"), &error);
    EXPECT_NE(ring, nullptr) << error;
    return ring;
  }
  // Since takes a lower bound in time, and all samples here lie far above 0, so this returns every
  // row, in the ring's own order.
  std::vector<Sample> All(SampleRing& ring) {
    std::vector<Sample> found;
    std::string error;
    EXPECT_TRUE(ring.Since(0, &found, &error)) << error;
    return found;
  }
  // ASSERT_TRUE leaves only this helper when it fails; the calling test is marked failed but runs
  // on.
  void Add(SampleRing& ring, const Sample& sample) {
    std::string error;
    ASSERT_TRUE(ring.Add(sample, &error)) << error;
  }
  zevo::test::TempFolder folder_{"zevo-samples"};
};

TEST_F(SampleRingTest, KeepsWhatGoesInOldestFirstAcrossOpens) {
  {
    std::unique_ptr<SampleRing> ring = Open();
    Add(*ring, At(kStart + 60, 4));
    Sample unknown = At(kStart, kUnknown);
    unknown.openFiles = kUnknown;
    Add(*ring, unknown);
    Add(*ring, At(kStart + 60, 5));  // the same minute again: replaced
  }
  // The first ring was destroyed at the end of the block above, so these rows can only come from
  // the file.
  std::unique_ptr<SampleRing> ring = Open();
  const std::vector<Sample> found = All(*ring);
  ASSERT_EQ(found.size(), 2u);
  EXPECT_EQ(found[0].time, kStart);
  EXPECT_EQ(found[0].sessions, kUnknown);
  EXPECT_EQ(found[0].openFiles, kUnknown);
  EXPECT_EQ(found[1].sessions, 5);
  EXPECT_EQ(found[1].openFiles, 10);
  EXPECT_EQ(found[1].services[0], 1);
  EXPECT_EQ(found[1].services[1], 0);
  EXPECT_EQ(found[1].services[2], kUnknown);
  EXPECT_EQ(found[1].calls, 3);
  EXPECT_EQ(found[1].refusals, 1);
  std::vector<Sample> since;
  std::string error;
  // One second past kStart is enough to leave out the first row, while the row at kStart + 60
  // still qualifies.
  ASSERT_TRUE(ring->Since(kStart + 1, &since, &error)) << error;
  ASSERT_EQ(since.size(), 1u);
  EXPECT_EQ(since[0].time, kStart + 60);
}

TEST_F(SampleRingTest, DropsWhatIsOlderThanAWeek) {
  std::unique_ptr<SampleRing> ring = Open();
  Add(*ring, At(kStart, 1));
  Add(*ring, At(kStart + 60, 2));
  Add(*ring, At(kStart + kKeptSeconds, 3));  // the first is now a week old: kept
  EXPECT_EQ(All(*ring).size(), 3u);
  // The limit moves on to kStart + 60, so the row at kStart goes and sessions 2, 3 and 4 remain.
  Add(*ring, At(kStart + kKeptSeconds + 60, 4));
  const std::vector<Sample> found = All(*ring);
  ASSERT_EQ(found.size(), 3u);
  EXPECT_EQ(found.front().sessions, 2);
}

TEST_F(SampleRingTest, AClockSetBackDropsWhatLayAfterItSoTheRowsStayAWeeksMinutes) {
  std::unique_ptr<SampleRing> ring = Open();
  for (std::int64_t i = 0; i < 5; ++i) Add(*ring, At(kStart + 60 * i, i));
  // kStart + 119 is cut down to kStart + 60. The rows of minutes 1 to 4 give way to this one, and
  // only minute 0 stays beside it.
  Add(*ring, At(kStart + 60 + 59, 9));  // back to the second minute, mid-minute
  std::vector<Sample> found = All(*ring);
  ASSERT_EQ(found.size(), 2u);
  EXPECT_EQ(found[1].time, kStart + 60);
  EXPECT_EQ(found[1].sessions, 9);
  // A week and a minute of samples: a week's minutes stay.
  for (std::int64_t i = 0; i <= kKeptRows; ++i) Add(*ring, At(kStart + 60 * i, 1));
  // The loop's first sample, at kStart, again clears what lay later. It then adds kKeptRows + 1
  // minutes, the last exactly a week after the first. By age alone minute 0 would stay, as in the
  // test above, so here the limit on rows drops it.
  found = All(*ring);
  EXPECT_EQ(static_cast<std::int64_t>(found.size()), kKeptRows);
  EXPECT_EQ(found.front().time, kStart + 60);
}

TEST_F(SampleRingTest, RefusesAFileThatIsNoDatabase) {
  const std::string path = folder_.File("garbage.sqlite");
  {
    std::FILE* file = std::fopen(path.c_str(), "w");
    ASSERT_NE(file, nullptr);
    std::fputs("this is not a database, not at all, not even close to one", file);
    std::fclose(file);
  }
  std::string error;
  EXPECT_EQ(SampleRing::Open(path, &error), nullptr);
  // The message has to name the file that was refused.
  EXPECT_NE(error.find(path), std::string::npos) << error;
}

Json::Value Parse(const std::string& text) {
  Json::Value value;
  std::istringstream in(text);
  std::string errors;
  EXPECT_TRUE(Json::parseFromStream(Json::CharReaderBuilder(), in, &value, &errors)) << errors;
  return value;
}

// In the second case nmbd says it is not running but carries an error, so its figure is unknown
// rather than 0; winbindd is missing from the list and is unknown too.
TEST(StatusSampleTest, TakesTheMinuteTheClientsAndEachDaemon) {
  struct Case {
    const char* what;
    const char* status;
    std::int64_t sessions, openFiles, samba, nmbd, winbindd;
  } cases[] = {
      {"clients told", R"({"services":[{"name":"samba","running":true},{"name":"nmbd","running":false},
        {"name":"winbindd","running":true}],"clients":{"known":true,"session_count":3,"open_file_count":2}})",
       3, 2, 1, 0, 1},
      {"clients unknown, a daemon not looked at",
       R"({"services":[{"name":"samba","running":false},{"name":"nmbd","running":false,"error":"locked"}],
        "clients":{"known":false,"reason":"smbd does not run"}})",
       kUnknown, kUnknown, 0, kUnknown, kUnknown},
  };
  for (const Case& c : cases) {
    // The last second of the minute must still give kStart. The 7 and 2 are passed in beside the
    // status and must arrive unchanged.
    const Sample sample = zevo::samples::SampleOfStatus(Parse(c.status), kStart + 59, 7, 2);
    EXPECT_EQ(sample.time, kStart) << c.what;
    EXPECT_EQ(sample.sessions, c.sessions) << c.what;
    EXPECT_EQ(sample.openFiles, c.openFiles) << c.what;
    EXPECT_EQ(sample.services[0], c.samba) << c.what;
    EXPECT_EQ(sample.services[1], c.nmbd) << c.what;
    EXPECT_EQ(sample.services[2], c.winbindd) << c.what;
    EXPECT_EQ(sample.calls, 7) << c.what;
    EXPECT_EQ(sample.refusals, 2) << c.what;
  }
}

// The arrays run in parallel: index 1 in each of them belongs to the sample at kStart + 60. An
// unknown figure must hold its place as null, or later values would shift to the wrong time.
TEST(SamplesJsonTest, OneArrayAFigureWithNullWhereNotTold) {
  Sample unknown = At(kStart, kUnknown);
  unknown.openFiles = kUnknown;
  const Json::Value data = zevo::samples::SamplesJson({unknown, At(kStart + 60, 2)});
  EXPECT_EQ(data["every"], 60);
  EXPECT_EQ(data["time"][1].asInt64(), kStart + 60);
  EXPECT_TRUE(data["sessions"][0].isNull());
  EXPECT_TRUE(data["open_files"][0].isNull());
  EXPECT_EQ(data["sessions"][1], 2);
  EXPECT_EQ(data["services"]["samba"][1], 1);
  EXPECT_EQ(data["services"]["nmbd"][1], 0);
  EXPECT_TRUE(data["services"]["winbindd"][1].isNull());
  EXPECT_EQ(data["refusals"][0], 1);
}

}  // namespace
