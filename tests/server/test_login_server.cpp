// The web administration server with a login check of the tests' own, so
// that the server's tests need no account on the machine. Built only for
// the tests; the installed zevo-api always checks logins through PAM.
//
//   zevo-test-server [--root DIR] [--module PATH] [--page-dir DIR] [--listen ADDR:PORT]
//                    [--tls-cert FILE --tls-key FILE] [--preview-program PATH]
//                    [--workers N] [--server-name NAME]... [--login-refusal-ms MS]
//                    [--request-part-seconds S]
//
// Previews run in `zevo-api preview`: this program has no preview command of
// its own, so the tests name zevo-api with --preview-program.
#include <pwd.h>
#include <unistd.h>
#include <syslog.h>

#include <CLI/CLI.hpp>
#include <chrono>
#include <cstdlib>
#include <thread>
#include <vector>

#include "server/login/admin_group.h"
#include "server/serve/run_server.h"
#include "tests/server/test_accounts.h"

namespace {

// The lines a PAM module writes for a failed check, so that the tests of
// the log see as many as a real server writes.
zevo::server::LoginResult Rejected(const std::string& user, const std::string& address) {
  syslog(LOG_AUTHPRIV | LOG_NOTICE, "test check(zevo-admin:auth): check pass; user unknown");
  syslog(LOG_AUTHPRIV | LOG_NOTICE,
         "test check(zevo-admin:auth): authentication failure; rhost=%s user=%s",
         address.c_str(), user.c_str());
  return zevo::server::LoginResult::kRejected;
}

zevo::server::LoginResult CheckTestLogin(const std::string& user, const std::string& password,
                                         const std::string& address) {
  // Refused after a delay, as PAM refuses: for the tests of many logins at once.
  if (user.rfind(zevo::test::kSlowUserPrefix, 0) == 0) {
    const char* gate = std::getenv(zevo::test::kSlowLoginGate);
    const auto deadline = std::chrono::steady_clock::now() + zevo::test::kSlowRefusal;
    while ((gate == nullptr || access(gate, F_OK) != 0) &&
           std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return Rejected(user, address);
  }
  for (const zevo::test::TestAccount& account : zevo::test::kTestAccounts) {
    if (user == account.user && password == account.password) return account.result;
  }
  return Rejected(user, address);
}

bool AccountExists(const std::string& user) {
  std::vector<char> buffer(16384);
  passwd entry{};
  passwd* found = nullptr;
  return getpwnam_r(user.c_str(), &entry, buffer.data(), buffer.size(), &found) == 0 &&
         found != nullptr;
}

// An account of the tree (admin) is a member as the tree's group file says,
// so that a test can take it out of the administrators; the others as the
// tests' table says.
bool IsTestAdministrator(const std::string& user) {
  if (AccountExists(user)) return zevo::server::IsAdministrator(user);
  for (const zevo::test::TestAccount& account : zevo::test::kTestAccounts) {
    if (user == account.user) return account.result == zevo::server::LoginResult::kAccepted;
  }
  return false;
}

}  // namespace

int main(int argc, char** argv) {
  CLI::App app{"The web administration server with the tests' accounts"};
  zevo::server::ServeOptions options;
  options.modulePaths = {ZEVO_MODULE_PATH};
  app.add_option("--root", options.root);
  app.add_option("--module", options.modulePaths);
  app.add_option("--page-dir", options.pageDir);
  app.add_option("--listen", options.listen);
  app.add_option("--tls-cert", options.tlsCert);
  app.add_option("--tls-key", options.tlsKey);
  app.add_option("--preview-program", options.previewProgram);
  app.add_option("--workers", options.workers);
  app.add_option("--server-name", options.serverNames);
  // Shorter than the real 2 s, so that the tests of many refusals run quickly.
  app.add_option("--login-refusal-ms", options.loginRefusalMs)->check(CLI::Range(0, 2000));
  // Longer than the real 10 s, for tests that hold connections while a busy
  // machine sets up many more.
  app.add_option("--request-part-seconds", options.requestPartSeconds)->check(CLI::Range(1, 600));
  CLI11_PARSE(app, argc, argv);
  // Every system-log line also on stderr, where the tests read it.
  openlog("zevo-test-server", LOG_PID | LOG_PERROR, LOG_USER);
  return zevo::server::RunServer(options, CheckTestLogin, IsTestAdministrator);
}
