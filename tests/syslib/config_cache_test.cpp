// The parse cache behind the configuration-file reads: it may reuse what it
// parsed, but an answer never comes from an older version of the file, even
// when the change keeps the size and the timestamps.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <time.h>

#include <atomic>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "syslib/config/config_cache.h"
#include "syslib/common/last_error.h"
#include "tests/syslib/test_files.h"
#include "platform/call_look.h"
#include "platform/zevo_system_library.h"

namespace {

using zevo::syslib::ConfigKeyTrusted;
using zevo::syslib::ConfigParseCount;
using zevo::syslib::ConfigReadCount;
using zevo::test::TempFolder;
using zevo::test::WriteText;

std::string Conf(const std::string& protocol) {
  return "# settings\n[global]\n   max protocol = " + protocol + "\n   local master = yes\n";
}

std::string MaxProtocol(const std::string& path) {
  char buffer[1024] = "untouched";
  const int result =
      VLIBCFileGetSectionValue(path.c_str(), "global", "max protocol", buffer, sizeof buffer);
  if (result != 0) return "<failed>";
  return buffer;
}

// Puts the file's timestamps back, as if the change fell in the same tick.
void KeepTimes(const std::string& path, const struct stat& before) {
  const struct timespec times[2] = {before.st_atim, before.st_mtim};
  ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
}

void OverwriteInPlace(const std::string& path, const std::string& text) {
  const int fd = open(path.c_str(), O_WRONLY);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(pwrite(fd, text.data(), text.size(), 0), static_cast<ssize_t>(text.size()));
  close(fd);
}

void RenameOver(const std::string& path, const std::string& text) {
  const std::string fresh = path + ".new";
  WriteText(fresh, text);
  ASSERT_EQ(std::rename(fresh.c_str(), path.c_str()), 0);
}

void TruncateAndWrite(const std::string& path, const std::string& text) { WriteText(path, text); }

struct Change {
  const char* name;
  void (*apply)(const std::string& path, const std::string& text);
};

const Change kChanges[] = {
    {"overwritten in place", OverwriteInPlace},
    {"truncated and rewritten", TruncateAndWrite},
    {"renamed over", RenameOver},
    {nullptr, nullptr},
};

TEST(ConfigCacheTest, SameSizeSameTimeChangeIsSeenByTheNextQuestion) {
  for (const Change* change = kChanges; change->name != nullptr; ++change) {
    SCOPED_TRACE(change->name);
    TempFolder dir;
    const std::string path = dir.File("smb.conf");
    WriteText(path, Conf("SMB2"));
    ASSERT_EQ(MaxProtocol(path), "SMB2");
    ASSERT_EQ(MaxProtocol(path), "SMB2");
    struct stat before {};
    ASSERT_EQ(stat(path.c_str(), &before), 0);

    change->apply(path, Conf("NT1 "));  // trimmed on reading; same size
    KeepTimes(path, before);
    struct stat after {};
    ASSERT_EQ(stat(path.c_str(), &after), 0);
    ASSERT_EQ(after.st_size, before.st_size);

    EXPECT_EQ(MaxProtocol(path), "NT1");
    EXPECT_EQ(VLIBCFileCheckKeyValue(path.c_str(), "max protocol", "NT1", 0), 1);
    change->apply(path, Conf("SMB3"));
    KeepTimes(path, before);
    VLIBSZHASH* hash = VLIBCSzHashAlloc(1024);
    ASSERT_EQ(VLIBCFileGetSection(path.c_str(), "global", &hash), 0);
    EXPECT_STREQ(VLIBCSzHashGetValue(hash, "max protocol"), "SMB3");
    VLIBCSzHashFree(hash);
  }
}

TEST(ConfigCacheTest, UnchangedBytesAreParsedOnceWhateverTheQuestion) {
  TempFolder dir;
  const std::string path = dir.File("smb.conf");
  WriteText(path, Conf("SMB2"));
  ASSERT_EQ(MaxProtocol(path), "SMB2");
  const uint64_t parsed = ConfigParseCount();

  EXPECT_EQ(MaxProtocol(path), "SMB2");
  EXPECT_EQ(VLIBCFileCheckKeyValue(path.c_str(), "local master", "yes", 0), 1);
  VLIBSZHASH* hash = VLIBCSzHashAlloc(1024);
  EXPECT_EQ(VLIBCFileGetSection(path.c_str(), "global", &hash), 0);
  VLIBCSzHashFree(hash);
  // A copy with the same bytes, renamed over it, is still the same text.
  RenameOver(path, Conf("SMB2"));
  EXPECT_EQ(MaxProtocol(path), "SMB2");
  EXPECT_EQ(ConfigParseCount(), parsed);

  WriteText(path, Conf("SMB3"));
  EXPECT_EQ(MaxProtocol(path), "SMB3");
  EXPECT_EQ(ConfigParseCount(), parsed + 1);
}

TEST(ConfigCacheTest, FileThatWentAwayIsAnErrorNotTheOldAnswer) {
  TempFolder dir;
  const std::string path = dir.File("smb.conf");
  WriteText(path, Conf("SMB2"));
  ASSERT_EQ(MaxProtocol(path), "SMB2");
  ASSERT_EQ(unlink(path.c_str()), 0);
  EXPECT_EQ(MaxProtocol(path), "<failed>");
  EXPECT_EQ(VLIBCErrGet(), zevo::syslib::kErrNotFound);
  EXPECT_EQ(VLIBCFileCheckKeyValue(path.c_str(), "local master", "yes", 0), 0);

  // A folder in its place cannot be read either.
  ASSERT_EQ(mkdir(path.c_str(), 0755), 0);
  EXPECT_EQ(MaxProtocol(path), "<failed>");
  EXPECT_EQ(VLIBCErrGet(), zevo::syslib::kErrNotRegular);
}

TEST(ConfigCacheTest, MoreFilesThanItKeepsAllAnswerRightly) {
  TempFolder dir;
  std::vector<std::string> paths;
  for (int i = 0; i < 20; ++i) {
    paths.push_back(dir.File("f" + std::to_string(i) + ".conf"));
    WriteText(paths.back(), Conf("V" + std::to_string(i)));
  }
  for (int round = 0; round < 3; ++round) {
    for (size_t i = 0; i < paths.size(); ++i) {
      EXPECT_EQ(MaxProtocol(paths[i]), "V" + std::to_string(i)) << paths[i];
    }
  }
  WriteText(paths[0], Conf("W0"));
  EXPECT_EQ(MaxProtocol(paths[0]), "W0");
}

void RemoveAndMakeAgain(const std::string& path, const std::string& text) {
  ASSERT_EQ(unlink(path.c_str()), 0);
  WriteText(path, text);
}

// `path` is a link; a new link to a fresh target is renamed over it.
void SwapLink(const std::string& path, const std::string& text) {
  static int swaps = 0;
  const std::string target = path + ".target" + std::to_string(++swaps);
  WriteText(target, text);
  const std::string link = path + ".link";
  ASSERT_EQ(symlink(target.c_str(), link.c_str()), 0);
  ASSERT_EQ(std::rename(link.c_str(), path.c_str()), 0);
}

// Asks until the cache trusts the file's stat key (its change time is past
// the racy window), so that what follows tests the key, not the bytes.
void AskUntilTrusted(const std::string& path) {
  for (int tries = 0; tries < 2000 && !ConfigKeyTrusted(path.c_str()); ++tries) {
    ASSERT_NE(MaxProtocol(path), "<failed>");
    const struct timespec pause = {0, 5 * 1000 * 1000};
    nanosleep(&pause, nullptr);
  }
  ASSERT_TRUE(ConfigKeyTrusted(path.c_str())) << path << " (a file system without reliable times?)";
}

// Once trusted, an unchanged file is answered from its status alone, and
// every kind of write (same size, modification time put back) is still
// seen by the very next question.
TEST(ConfigCacheTest, ATrustedKeyMissesNoWrite) {
  const Change kTrustedChanges[] = {
      {"overwritten in place", OverwriteInPlace},
      {"renamed over", RenameOver},
      {"removed and made again", RemoveAndMakeAgain},
      {"link swapped", SwapLink},
      {nullptr, nullptr},
  };
  for (const Change* change = kTrustedChanges; change->name != nullptr; ++change) {
    SCOPED_TRACE(change->name);
    TempFolder dir;
    const std::string path = dir.File("smb.conf");
    if (change->apply == SwapLink) {
      SwapLink(path, Conf("SMB2"));
    } else {
      WriteText(path, Conf("SMB2"));
    }
    AskUntilTrusted(path);
    const uint64_t reads = ConfigReadCount();
    EXPECT_EQ(MaxProtocol(path), "SMB2");
    EXPECT_EQ(VLIBCFileCheckKeyValue(path.c_str(), "local master", "yes", 0), 1);
    EXPECT_EQ(ConfigReadCount(), reads) << "an unchanged file is not read again";

    struct stat before {};
    ASSERT_EQ(stat(path.c_str(), &before), 0);
    change->apply(path, Conf("NT1 "));
    KeepTimes(path, before);
    EXPECT_EQ(MaxProtocol(path), "NT1");
  }
}

// Readers on several threads while the file is replaced again and again:
// every answer is at least as new as the last replacement finished before
// the question was asked.
TEST(ConfigCacheTest, ReadersOnOtherThreadsNeverSeeAnOlderVersion) {
  TempFolder dir;
  const std::string path = dir.File("smb.conf");
  auto version = [](int n) {
    char text[16];
    std::snprintf(text, sizeof text, "%08d", n);
    return std::string(text);
  };
  WriteText(path, Conf(version(0)));
  std::atomic<int> published{0};
  std::atomic<bool> done{false};
  std::atomic<int> stale{0};

  std::vector<std::thread> readers;
  for (int r = 0; r < 4; ++r) {
    readers.emplace_back([&] {
      while (!done.load()) {
        const int floor = published.load();
        const std::string read = MaxProtocol(path);
        if (read == "<failed>" || std::stoi(read) < floor) ++stale;
      }
    });
  }
  for (int n = 1; n <= 300; ++n) {
    RenameOver(path, Conf(version(n)));
    published.store(n);
  }
  done.store(true);
  for (std::thread& reader : readers) reader.join();
  EXPECT_EQ(stale.load(), 0);
  EXPECT_EQ(MaxProtocol(path), version(300));
}

// Within a call's look the first look at a file answers the call's later
// questions, whatever another writer does meanwhile; the library's own write
// ends it, and so does the end of the call.
TEST(ConfigCacheTest, ACallsLookAnswersFromItsFirstLookUntilItsOwnWrite) {
  const TempFolder folder("zevo-look");
  const std::string path = folder.File("smb.conf");
  WriteText(path, Conf("SMB2"));
  {
    const auto look = zevo::platform::StartCallLook();
    EXPECT_EQ(MaxProtocol(path), "SMB2");
    RenameOver(path, Conf("SMB3_11"));
    EXPECT_EQ(MaxProtocol(path), "SMB2");
    ASSERT_EQ(VLIBCFileSetSectionValue(path.c_str(), "global", "local master", "no"), 0);
    EXPECT_EQ(MaxProtocol(path), "SMB3_11");
    RenameOver(path, Conf("NT1"));
    EXPECT_EQ(MaxProtocol(path), "SMB3_11");
  }
  EXPECT_EQ(MaxProtocol(path), "NT1");
}

}  // namespace
