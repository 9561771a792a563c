/*
 * Gives each server test its own server process, from start to stop. SetUp makes the tree and
 * settles the trace path, the test then starts the server, plain or over TLS, and TearDown stops
 * it before the tree is removed. Clients take their port from the running process, so they are
 * made after the start. The trace, page folder and certificate paths are the tree's path plus a
 * suffix, which puts them beside the tree, not in it.
 */
#include "tests/server/server_fixture.h"

#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <sstream>

#include "tests/support/process.h"
#include "tests/support/sample_tree.h"
#include "tests/support/file_text.h"
#include "tests/server/test_accounts.h"

namespace zevo::test {

const char* const kSmbModule = ZEVO_MODULE_PATH;
const char* const kServerTestModule = ZEVO_SERVER_TEST_MODULE;

namespace {

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream stream(text);
  // A final newline adds no empty line, but empty lines within stay: "a\n\nb\n" gives "a", "" and
  // "b".
  for (std::string line; std::getline(stream, line);) lines.push_back(line);
  return lines;
}

}  // namespace

void ServerTest::SetUp() {
  SampleTreeTest::SetUp();
  // The server closes a connection whose request it refuses from its head
  // alone: a client still writing gets EPIPE, not the end of the test.
  (void)signal(SIGPIPE, SIG_IGN);
  marker_ = tree_ + ".trace";
}

void ServerTest::TearDown() {
  // A graceful stop exits 0; under the sanitizers also without a leak.
  if (server_.pid() > 0) {
    // EXPECT, not ASSERT: the cleanup below must run after a bad exit too.
    EXPECT_EQ(server_.Stop(), 0) << server_.Log();
  }
  SampleTreeTest::TearDown();
  (void)unlink(marker_.c_str());
  for (const std::string& file : certificateFiles_) (void)unlink(file.c_str());
}

void ServerTest::StartServer(const std::string& module, const std::vector<std::string>& environment,
                             const std::vector<std::string>& extraArgs) {
  std::vector<std::string> argv{ZEVO_TEST_SERVER, "--root", tree_, "--module", module,
                                "--listen", "127.0.0.1:0", "--page-dir", tree_ + ".page"};
  argv.insert(argv.end(), extraArgs.begin(), extraArgs.end());
  // The short test delay is a default; a test's own flag, given as a separate argument, replaces
  // it.
  if (std::find(extraArgs.begin(), extraArgs.end(), "--login-refusal-ms") == extraArgs.end()) {
    argv.insert(argv.end(), {"--login-refusal-ms", std::to_string(kTestRefusal.count())});
  }
  std::vector<std::string> env{"ZEVO_SERVER_TEST_MARKER=" + marker_};
  env.insert(env.end(), environment.begin(), environment.end());
  std::string error;
  // A failure returns from this function only; the calling test goes on.
  ASSERT_TRUE(server_.Start(argv, env, &error)) << error;
}

void ServerTest::StartTlsServer(const std::string& module) {
  const std::string cert = tree_ + ".crt";
  const std::string key = tree_ + ".key";
  const ProcessResult made = RunProcess(
      {"/usr/bin/openssl", "req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:P-256",
       "-nodes", "-subj", "/CN=127.0.0.1", "-days", "1", "-keyout", key, "-out", cert});
  // Noted before the check, so that TearDown also removes what a failed run left.
  certificateFiles_ = {cert, key};
  ASSERT_EQ(made.exitCode, 0) << made.err;
  StartServer(module, {}, {"--tls-cert", cert, "--tls-key", key});
}

std::unique_ptr<ApiClient> ServerTest::AdminClient() {
  auto client = Client();
  const Reply reply = client->Login("admin", "admin-password");
  EXPECT_EQ(reply.status, 200) << reply.body;
  return client;
}

// `path` starts with "/", as it is joined to the tree's path without a separator.
std::string ServerTest::TreeFile(const std::string& path) const { return FileText(tree_ + path); }

std::string ServerTest::ModuleTrace() const { return FileText(marker_); }

std::vector<std::string> ServerTest::ModuleLogLines() const {
  return LogLinesWith("ZEVO.Core.FileServ.SMB:");
}

std::vector<std::string> ServerTest::LogLinesWith(const std::string& text) const {
  std::vector<std::string> found;
  for (const std::string& line : Lines(server_.Log())) {
    // Matches case-sensitively anywhere in the line; order and repeats are kept.
    if (line.find(text) != std::string::npos) found.push_back(line);
  }
  return found;
}

}  // namespace zevo::test
