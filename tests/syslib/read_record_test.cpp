// Read records: an answer kept from a recorded stretch of calls holds while
// every file it read is as it was, and never once one changed, appeared or
// went; a stretch that read untrusted or unseen state is never kept.
#include <gtest/gtest.h>
#include <time.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>

#include "platform/zevo_system_library.h"
#include "syslib/common/fault_injection.h"
#include "syslib/common/read_record.h"
#include "syslib/config/config_cache.h"
#include "tests/syslib/test_files.h"

namespace zevo::syslib {
namespace {

using test::TempFolder;
using test::WriteText;

std::string Workgroup(const std::string& path) {
  char value[64] = "";
  return VLIBCFileGetSectionValue(path.c_str(), "global", "workgroup", value, sizeof value) == 0
             ? value
             : "<failed>";
}

std::int64_t NowNanoseconds() {
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  return static_cast<std::int64_t>(now.tv_sec) * 1000000000 + now.tv_nsec;
}

// Asks until the cache trusts the file's status (past the racy window).
void AskUntilTrusted(const std::string& path) {
  for (int tries = 0; tries < 2000 && !ConfigKeyTrusted(path.c_str()); ++tries) {
    (void)Workgroup(path);
    const struct timespec pause = {0, 5 * 1000 * 1000};
    nanosleep(&pause, nullptr);
  }
  ASSERT_TRUE(ConfigKeyTrusted(path.c_str())) << path;
}

struct Files {
  TempFolder dir;
  std::string conf = dir.File("smb.conf");
  std::string flag = dir.File("flag");      // checked for existence
  std::string absent = dir.File("absent");  // read while missing
};

ReadRecord RecordReads(const Files& files) {
  ReadRecording recording;
  EXPECT_EQ(Workgroup(files.conf), "W");
  EXPECT_EQ(Workgroup(files.conf), "W");  // the same file twice: one mark
  EXPECT_EQ(VLIBCFileExist(files.flag.c_str()), 1);
  EXPECT_EQ(Workgroup(files.absent), "<failed>");
  return recording.Take();
}

TEST(ReadRecordTest, HoldsUntilAnyFileItReadChanges) {
  struct Change {
    const char* title;
    std::function<void(const Files&)> change;
  };
  const Change kChanges[] = {
      {"smb.conf rewritten, same size",
       [](const Files& f) { WriteText(f.conf, "[global]\n\tworkgroup = V\n"); }},
      {"smb.conf removed", [](const Files& f) { ASSERT_EQ(unlink(f.conf.c_str()), 0); }},
      {"the checked file removed", [](const Files& f) { ASSERT_EQ(unlink(f.flag.c_str()), 0); }},
      {"the missing file made", [](const Files& f) { WriteText(f.absent, "[global]\n"); }},
  };
  for (const Change& c : kChanges) {
    SCOPED_TRACE(c.title);
    Files files;
    WriteText(files.conf, "[global]\n\tworkgroup = W\n");
    WriteText(files.flag, "");
    AskUntilTrusted(files.conf);
    const ReadRecord record = RecordReads(files);
    EXPECT_FALSE(record.doubtful);
    EXPECT_EQ(record.marks.size(), 3u);
    EXPECT_TRUE(StillAsRecorded(record));
    c.change(files);
    EXPECT_FALSE(StillAsRecorded(record));
  }
}

TEST(ReadRecordTest, UntrustedOrUnseenStateIsDoubtful) {
  Files files;
  // Just written: its status is inside the racy window (asserted only when
  // the read came within it, which a loaded machine may not manage at once).
  for (int tries = 0; tries < 50; ++tries) {
    const std::int64_t start = NowNanoseconds();
    WriteText(files.conf, "[global]\n\tworkgroup = W\n");
    ReadRecording recording;
    EXPECT_EQ(Workgroup(files.conf), "W");
    const ReadRecord record = recording.Take();
    if (NowNanoseconds() - start < RacyWindowNanoseconds()) {
      EXPECT_TRUE(record.doubtful);
      break;
    }
  }
  AskUntilTrusted(files.conf);
  {
    // A call that answers from something the record does not see.
    ReadRecording recording;
    EXPECT_EQ(Workgroup(files.conf), "W");
    (void)ZEVOWinsIsJoined();
    EXPECT_TRUE(recording.Take().doubtful);
  }
  {
    // An inner recording, and a fault armed, vouch for nothing.
    ReadRecording outer;
    EXPECT_EQ(Workgroup(files.conf), "W");
    ReadRecording inner;
    EXPECT_TRUE(inner.Take().doubtful);
    ReadRecord record = outer.Take();
    EXPECT_FALSE(record.doubtful);
    EXPECT_TRUE(StillAsRecorded(record));
    ZevoFaultInject("ZEVOLogSet1", nullptr, -1, 0x0102);
    EXPECT_FALSE(StillAsRecorded(record));
    EXPECT_TRUE(outer.Take().doubtful);
    ZevoFaultClear();
    EXPECT_TRUE(StillAsRecorded(record));
  }
}

}  // namespace
}  // namespace zevo::syslib
