/*
 * Runs the zevo-api program on a sample tree and cleans up afterwards, including processes that
 * still live in the tree's mount namespace. Api starts one process with the tree as its root, and
 * Call builds on it for the SMB calls. TearDown reads the holder record, kills what is left in
 * that namespace and then removes the tree. A process counts as the tree's own when both its
 * namespace and its view of /etc/samba match. The remaining functions wait for a condition, record
 * a folder's contents and turn a process's output into JSON or a failure message.
 */
#include "tests/sandbox/sandbox_tree.h"

#include <json/reader.h>

#include <dirent.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "tests/support/sample_tree.h"

namespace zevo::test {
namespace {

namespace fs = std::filesystem;

// "DEVICE:INODE" of `path`, "" when it cannot be looked up.
std::string FileIdentity(const std::string& path) {
  // Device and inode go together because inode numbers repeat between file systems.
  struct stat status {};
  if (stat(path.c_str(), &status) != 0) return "";
  return std::to_string(status.st_dev) + ":" + std::to_string(status.st_ino);
}

// The kernel hands a freed namespace number to the next new namespace at
// once, so a number read from a record may by now name another test's
// namespace. A process is taken as the tree's only when its /etc/samba is
// the tree's own folder.
bool SeesTree(pid_t pid, const std::string& tree) {
  // Without the check for an empty identity, a tree with no etc/samba would match every process
  // whose own folder cannot be looked up, since both sides would be "".
  const std::string own = FileIdentity(tree + "/etc/samba");
  return !own.empty() &&
         FileIdentity("/proc/" + std::to_string(pid) + "/root/etc/samba") == own;
}

std::vector<pid_t> ProcessesIn(const std::string& mountNamespace, const std::string& tree) {
  std::vector<pid_t> found;
  DIR* proc = opendir("/proc");
  if (proc == nullptr) return found;
  while (const dirent* entry = readdir(proc)) {
    // Names that are not numbers, such as "self" or "meminfo", become 0 here and are skipped. The
    // test's own process is left out so that it never kills itself.
    const pid_t pid = static_cast<pid_t>(std::atoi(entry->d_name));
    if (pid > 0 && pid != getpid() && MountNamespaceOf(pid) == mountNamespace &&
        SeesTree(pid, tree)) {
      found.push_back(pid);
    }
  }
  closedir(proc);
  return found;
}

}  // namespace

void SandboxTest::TearDown() {
  if (tree_.empty()) return;
  const Holder holder = ReadHolder();
  // The kill comes before the removal, so that no process found there still uses the tree while it
  // is deleted.
  if (holder.pid > 0) KillNamespace(holder.mountNamespace, tree_);
  std::string error;
  EXPECT_TRUE(RemoveTree(tree_, &error)) << error;
  // The tests' own files beside the tree (TREE.ready, TREE.sleep, ...), left
  // behind when a test stops early.
  const fs::path tree(tree_);
  std::error_code ec;
  for (const fs::directory_entry& entry : fs::directory_iterator(tree.parent_path(), ec)) {
    // The dot belongs to the prefix: for a tree named "t1" this matches "t1.ready" but neither
    // "t1" nor "t10.ready".
    if (entry.path().filename().string().rfind(tree.filename().string() + ".", 0) == 0) {
      fs::remove_all(entry.path(), ec);
    }
  }
}

ProcessResult SandboxTest::Api(const std::vector<std::string>& args) const {
  std::vector<std::string> argv{ZEVO_API_PROGRAM, "--root", tree_};
  argv.insert(argv.end(), args.begin(), args.end());
  return RunProcess(argv);
}

ProcessResult SandboxTest::Call(const std::string& method, const std::string& params) const {
  std::vector<std::string> args{"call", "ZEVO.Core.FileServ.SMB", "3", method};
  // Empty parameters are left off the command line altogether, so the program gets no argument
  // instead of an empty one.
  if (!params.empty()) args.push_back(params);
  return Api(args);
}

Holder SandboxTest::ReadHolder() const {
  Holder holder;
  std::istringstream record(FileText(tree_ + "/.sandbox/holder"));
  std::string device;
  std::string inode;
  // A record "4321 4 4026532448" gives pid 4321 and namespace "4 4026532448", joined by a space as
  // in MountNamespaceOf so the two compare as strings.
  if (record >> holder.pid >> device >> inode) {
    holder.mountNamespace = device + " " + inode;
  } else {
    // A record cut short after the pid would otherwise leave a pid without a namespace.
    holder.pid = 0;
  }
  return holder;
}

std::string MountNamespaceOf(pid_t pid) {
  struct stat status {};
  if (stat(("/proc/" + std::to_string(pid) + "/ns/mnt").c_str(), &status) != 0) return "";
  return std::to_string(status.st_dev) + " " + std::to_string(status.st_ino);
}

bool ProcessGone(pid_t pid) {
  std::istringstream stat(FileText("/proc/" + std::to_string(pid) + "/stat"));
  std::string field;
  // Stops at the third field, the state: "4321 (smbd) Z" ends on "Z". A killed process keeps its
  // /proc entry as a zombie until its parent reaps it, so a missing entry alone is not enough.
  for (int i = 0; i < 3 && stat >> field; ++i) {
  }
  return field.empty() || field == "Z" || field == "X";
}

bool WaitFor(const std::function<bool()>& condition, int seconds) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  while (!condition()) {
    // One last look after the deadline, so a condition that came true during the final sleep still
    // counts.
    if (std::chrono::steady_clock::now() > deadline) return condition();
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return true;
}

void KillNamespace(const std::string& mountNamespace, const std::string& tree) {
  // Never the machine's namespace, whatever a broken record says.
  if (mountNamespace.empty() || mountNamespace == MountNamespaceOf(getpid())) return;
  const std::vector<pid_t> inside = ProcessesIn(mountNamespace, tree);
  // All are signalled before any is waited for, so they die in parallel. The result is ignored
  // because a process may have ended by itself since the listing.
  for (const pid_t pid : inside) (void)kill(pid, SIGKILL);
  for (const pid_t pid : inside) {
    EXPECT_TRUE(WaitFor([pid] { return ProcessGone(pid); }, 30)) << "process " << pid;
  }
}

std::map<std::string, std::string> FolderSnapshot(const std::string& folder) {
  std::map<std::string, std::string> entries;
  std::error_code ec;
  for (auto it = fs::recursive_directory_iterator(folder, ec); !ec && it != fs::end(it);
       it.increment(ec)) {
    const fs::path& path = it->path();
    struct stat status {};
    if (lstat(path.c_str(), &status) != 0) continue;
    // The mode number holds both the type and the permissions: a regular file with mode 0644 and
    // the text "hi" is kept as "33188 hi". Owners and times are not recorded.
    std::string what = std::to_string(status.st_mode) + " ";
    if (S_ISREG(status.st_mode)) what += FileText(path);
    if (S_ISLNK(status.st_mode)) what += fs::read_symlink(path, ec).string();
    entries[fs::relative(path, folder, ec).string()] = what;
  }
  return entries;
}

Json::Value Reply(const ProcessResult& result) {
  Json::Value reply;
  std::istringstream line(result.out);
  try {
    line >> reply;
  } catch (const std::exception&) {
    // Reading malformed JSON from a stream throws, and a test gets null to check instead of an
    // exception.
    return Json::Value();
  }
  return reply;
}

std::string Describe(const ProcessResult& result) {
  return "exit " + std::to_string(result.exitCode) + "\nstdout: " + result.out +
         "\nstderr: " + result.err;
}

}  // namespace zevo::test
