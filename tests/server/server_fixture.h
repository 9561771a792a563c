// Each test gets a fresh copy of the sample tree and its own server process
// on a free loopback port, running in that tree's sandbox.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "tests/server/api_client.h"
#include "tests/harness/sample_tree_test.h"
#include "tests/server/server_process.h"

namespace zevo::test {

// The real module and the tests' own (ZEVO.Test.Server).
extern const char* const kSmbModule;
extern const char* const kServerTestModule;

// StartServer's extra arguments for tests that hold connections while they
// do much else: a busy machine may take longer over that than the real 10 s
// a quiet connection is kept.
inline const std::vector<std::string> kPatientServer{"--request-part-seconds", "300"};

class ServerTest : public SampleTreeTest {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Starts the tests' server (test accounts) on the tree with `module`,
  // `environment` entries added ("NAME=value") and `extraArgs` appended.
  void StartServer(const std::string& module = kSmbModule,
                   const std::vector<std::string>& environment = {},
                   const std::vector<std::string>& extraArgs = {});
  // StartServer under TLS, with a self-signed certificate for 127.0.0.1
  // made beside the tree for this test (removed with it).
  void StartTlsServer(const std::string& module = kSmbModule);
  // A client already logged in as "admin".
  std::unique_ptr<ApiClient> AdminClient();
  std::unique_ptr<ApiClient> Client() { return std::make_unique<ApiClient>(server_.port()); }

  // A file of the tree, "" when it cannot be read.
  std::string TreeFile(const std::string& path) const;
  // The module methods that ran (ZEVO.Test.Server's trace), one a line.
  std::string ModuleTrace() const;
  // The module's own system-log lines in the server's log.
  std::vector<std::string> ModuleLogLines() const;
  // Lines of the server's log that contain `text`.
  std::vector<std::string> LogLinesWith(const std::string& text) const;

  std::string marker_;
  std::vector<std::string> certificateFiles_;  // StartTlsServer's
  ServerProcess server_;
};

}  // namespace zevo::test
