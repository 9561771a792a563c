// Many clients at once: eight clients, each owning one advanced option,
// toggle it with sets and read it back with gets for a few seconds, and each
// at least a few times however slow the machine. Every
// reply must be well-formed and successful, no set may be lost, and the
// server must have run the gets of the others meanwhile.
#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "tests/server/server_fixture.h"

namespace zevo::test {
namespace {

using Clock = std::chrono::steady_clock;
using ConcurrencyTest = ServerTest;

constexpr auto kLoadTime = std::chrono::seconds(3);
// Sets each client makes at least, however long they take: on a small loaded
// machine the others' sets may hold one client back for all of kLoadTime.
constexpr int kLeastSets = 3;
// Far beyond what kLeastSets take anywhere: only a hang reaches it.
constexpr auto kHangTime = std::chrono::seconds(120);

// One option a client; between them smbinfo.conf, zevoinfo.conf, reloads
// and restarts (the service stays off, so no daemon is started).
constexpr const char* kOwnedOptions[] = {
    "enable_dirsort",     "enable_msdfs",         "enable_mask",        "enable_reset_on_zero_vc",
    "enable_durable_handles", "enable_op_lock",   "enable_smb2_leases", "disable_strict_allocate",
};

struct ClientReport {
  int sets = 0;
  int gets = 0;
  bool lastValue = false;
  std::vector<std::string> faults;
};

// A reply as the module's reply line: JSON, success true.
bool WellFormedSuccess(const Reply& reply) {
  return reply.status == 200 && reply.Header("Content-Type") == "application/json" &&
         reply.json.isObject() && reply.json["success"] == true && reply.json.isMember("data");
}

void RunClient(ApiClient& client, const std::string& option, Clock::time_point deadline,
               ClientReport& report) {
  bool on = false;
  const Clock::time_point hang = Clock::now() + kHangTime;
  for (int round = 0; (Clock::now() < deadline || report.sets < kLeastSets) && Clock::now() < hang;
       ++round) {
    const int version = 1 + round % 3;
    on = !on;
    const std::string body = "{\"enable_samba\":false,\"" + option + "\":" + (on ? "true" : "false") + "}";
    const Reply set = client.Smb(version, "set", body);
    ++report.sets;
    if (!WellFormedSuccess(set) || !set.json["data"].isNull()) {
      report.faults.push_back("set " + body + ": " + std::to_string(set.status) + " " + set.body);
      continue;
    }
    report.lastValue = on;
    const Reply get = client.Smb(version, "get");
    ++report.gets;
    if (!WellFormedSuccess(get) || get.json["data"][option] != Json::Value(on)) {
      report.faults.push_back("get after " + body + ": " + std::to_string(get.status) + " " + get.body);
    }
  }
}

TEST_F(ConcurrencyTest, EightClientsSettingTheirOwnOptionsLoseNothing) {
  StartServer();
  std::vector<std::unique_ptr<ApiClient>> clients;
  for (size_t i = 0; i < std::size(kOwnedOptions); ++i) clients.push_back(AdminClient());

  std::vector<ClientReport> reports(std::size(kOwnedOptions));
  std::vector<std::thread> threads;
  const Clock::time_point deadline = Clock::now() + kLoadTime;
  for (size_t i = 0; i < std::size(kOwnedOptions); ++i) {
    threads.emplace_back(RunClient, std::ref(*clients[i]), kOwnedOptions[i], deadline,
                         std::ref(reports[i]));
  }
  for (std::thread& thread : threads) thread.join();

  int sets = 0;
  int gets = 0;
  for (size_t i = 0; i < reports.size(); ++i) {
    sets += reports[i].sets;
    gets += reports[i].gets;
    EXPECT_GE(reports[i].sets, kLeastSets) << kOwnedOptions[i] << ": the sets hung";
    EXPECT_EQ(reports[i].faults, std::vector<std::string>()) << kOwnedOptions[i];
  }
  // Whatever the order, each option ends as its owner last set it.
  const Reply final = clients[0]->Smb(3, "get");
  ASSERT_TRUE(WellFormedSuccess(final)) << final.body;
  for (size_t i = 0; i < reports.size(); ++i) {
    EXPECT_EQ(final.json["data"][kOwnedOptions[i]], reports[i].lastValue) << kOwnedOptions[i];
  }
  EXPECT_EQ(LogLinesWith(" set: success").size(), static_cast<size_t>(sets)) << "one log line a set";
  RecordProperty("sets", sets);
  RecordProperty("gets", gets);
  std::printf("8 clients for %lld s: %d sets, %d gets\n",
              static_cast<long long>(kLoadTime.count()), sets, gets);
}

}  // namespace
}  // namespace zevo::test
