// Files that are not what they should be: a device, FIFO, socket or folder
// where a configuration file belongs, one too large to read, and links where
// a log file belongs. Each is refused with a clear last error, promptly,
// and nothing outside is read, written or created.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <functional>
#include <string>

#include "syslib/common/atomic_file.h"
#include "syslib/events/event_log.h"
#include "syslib/common/last_error.h"
#include "syslib/services/service_log.h"
#include "tests/syslib/test_files.h"
#include "platform/zevo_system_library.h"

namespace zevo::syslib {
namespace {

namespace fs = std::filesystem;
using test::FileText;
using test::TempFolder;
using test::WriteText;

bool MakeSocket(const std::string& path) {
  const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
  const bool bound = fd >= 0 && bind(fd, reinterpret_cast<const sockaddr*>(&address),
                                     sizeof address) == 0;
  if (fd >= 0) close(fd);  // the socket file stays
  return bound;
}

struct NotAFile {
  const char* title;
  std::function<bool(const std::string& path)> make;
  fs::file_type type;  // what must still lie there afterwards
};

const NotAFile kNotFiles[] = {
    {"a FIFO", [](const std::string& p) { return mkfifo(p.c_str(), 0644) == 0; },
     fs::file_type::fifo},
    {"a link to /dev/zero", [](const std::string& p) { return symlink("/dev/zero", p.c_str()) == 0; },
     fs::file_type::symlink},
    {"a folder", [](const std::string& p) { return mkdir(p.c_str(), 0755) == 0; },
     fs::file_type::directory},
    {"a socket", MakeSocket, fs::file_type::socket},
};

TEST(UnsafeFilesTest, ConfigurationIsReadFromRegularFilesOnly) {
  for (const NotAFile& thing : kNotFiles) {
    SCOPED_TRACE(thing.title);
    TempFolder dir;
    const std::string path = dir.File("smb.conf");
    ASSERT_TRUE(thing.make(path));
    char value[64] = "untouched";
    EXPECT_EQ(VLIBCFileGetSectionValue(path.c_str(), "global", "workgroup", value, sizeof value),
              -1);
    EXPECT_EQ(VLIBCErrGet(), kErrNotRegular);
    EXPECT_STREQ(value, "untouched");
    EXPECT_EQ(VLIBCFileCheckKeyValue(path.c_str(), "workgroup", "W", 0), 0);
    EXPECT_LT(VLIBCFileSetSectionValue(path.c_str(), "global", "workgroup", "W"), 0);
    EXPECT_EQ(VLIBCErrGet(), kErrNotRegular);
    EXPECT_EQ(fs::symlink_status(path).type(), thing.type);
  }
  // A link to a regular file is read and edited as the file.
  TempFolder dir;
  WriteText(dir.File("real.conf"), "[global]\n\tworkgroup = W\n");
  ASSERT_EQ(symlink("real.conf", dir.File("smb.conf").c_str()), 0);
  char value[64] = "";
  EXPECT_EQ(VLIBCFileGetSectionValue(dir.File("smb.conf").c_str(), "global", "workgroup", value,
                                     sizeof value),
            0);
  EXPECT_STREQ(value, "W");
}

// An smb.conf of many shares, as large as an appliance's could plausibly
// grow, is read, answered and edited like a small one.
TEST(UnsafeFilesTest, LargeConfigurationIsReadAndEdited) {
  TempFolder dir;
  const std::string path = dir.File("smb.conf");
  std::string text = "[global]\n\tworkgroup = W\n";
  for (int share = 0; text.size() < 16 * 1024 * 1024; ++share) {
    text += "[share" + std::to_string(share) + "]\n\tpath = /var/lib/zevo/shares/s" +
            std::to_string(share) + "\n\tread only = no\n\tguest ok = yes\n";
  }
  text += "[last]\n\tcomment = the end\n";
  WriteText(path, text);
  char value[64] = "";
  EXPECT_EQ(VLIBCFileGetSectionValue(path.c_str(), "global", "workgroup", value, sizeof value), 0);
  EXPECT_STREQ(value, "W");
  EXPECT_EQ(VLIBCFileGetSectionValue(path.c_str(), "last", "comment", value, sizeof value), 0);
  EXPECT_STREQ(value, "the end");
  std::string whole;
  EXPECT_TRUE(ReadWholeFile(path, &whole));
  EXPECT_EQ(whole, text);
  EXPECT_EQ(VLIBCFileSetSectionValue(path.c_str(), "global", "workgroup", "V"), 0);
  EXPECT_EQ(VLIBCFileGetSectionValue(path.c_str(), "global", "workgroup", value, sizeof value), 0);
  EXPECT_STREQ(value, "V");
  EXPECT_GT(fs::file_size(path), text.size() - 2);
}

// Past the bound (a sparse file, so the test costs no disk) the file is
// refused unread with kErrTooLarge, and an edit leaves it as it was.
TEST(UnsafeFilesTest, FileBeyondTheReadBoundIsRefusedUnread) {
  TempFolder dir;
  const std::string path = dir.File("smb.conf");
  WriteText(path, "[global]\n\tworkgroup = W\n");
  ASSERT_EQ(truncate(path.c_str(), static_cast<off_t>(kMaxReadSize) + 1), 0);
  char value[64] = "untouched";
  EXPECT_EQ(VLIBCFileGetSectionValue(path.c_str(), "global", "workgroup", value, sizeof value),
            -1);
  EXPECT_EQ(VLIBCErrGet(), kErrTooLarge);
  std::string whole;
  EXPECT_FALSE(ReadWholeFile(path, &whole));
  EXPECT_EQ(VLIBCErrGet(), kErrTooLarge);
  EXPECT_TRUE(whole.empty());
  EXPECT_LT(VLIBCFileSetSectionValue(path.c_str(), "global", "workgroup", "V"), 0);
  EXPECT_EQ(VLIBCErrGet(), kErrTooLarge);
  EXPECT_EQ(fs::file_size(path), kMaxReadSize + 1);
}

// The two logs a root process appends to: a link at the log's place, to an
// existing file or to none yet, is never followed, and a FIFO never blocks.
struct LogWriter {
  const char* title;
  std::function<bool(const std::string& path)> append;
};

const LogWriter kLogWriters[] = {
    {"event log", [](const std::string& p) { return AppendEventLine(p, "line\n"); }},
    {"service log",
     [](const std::string& p) { return AppendServiceLog(p, "start", "svc", true, "") == 0; }},
};

TEST(UnsafeFilesTest, LogsAreNeverWrittenThroughALink) {
  for (const LogWriter& writer : kLogWriters) {
    SCOPED_TRACE(writer.title);
    TempFolder dir;
    const std::string log = dir.File("zevo/x.log");
    const std::string target = dir.File("target");
    fs::create_directories(dir.File("zevo"));

    WriteText(target, "kept\n");
    ASSERT_EQ(symlink(target.c_str(), log.c_str()), 0);
    EXPECT_FALSE(writer.append(log));
    EXPECT_EQ(FileText(target), "kept\n");

    fs::remove(log);
    fs::remove(target);
    ASSERT_EQ(symlink(target.c_str(), log.c_str()), 0);  // dangling
    EXPECT_FALSE(writer.append(log));
    EXPECT_FALSE(fs::exists(target)) << "created through the link";

    fs::remove(log);
    ASSERT_EQ(mkfifo(log.c_str(), 0644), 0);
    EXPECT_FALSE(writer.append(log));

    fs::remove(log);
    ASSERT_TRUE(writer.append(log));  // a missing log is created
    ASSERT_TRUE(writer.append(log));
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(log)));
  }
  TempFolder dir;
  ASSERT_EQ(symlink("/dev/null", dir.File("event.log").c_str()), 0);
  EXPECT_FALSE(AppendEventLine(dir.File("event.log"), "line\n"));
  EXPECT_EQ(VLIBCErrGet(), kErrNotRegular);
}

}  // namespace
}  // namespace zevo::syslib
