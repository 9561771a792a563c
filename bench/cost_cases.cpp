// What the appliance's other answers cost as smb.conf and the clients grow:
// the status (the services and Samba's check of what it reads), a set kept
// in the history beside the module's own set (growth/set), the history's
// size after many such sets, a page of the history far back, and the
// parse of smbstatus's answer for a crowd of sessions.
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <stdexcept>
#include <string>
#include <thread>

#include "bench/bench_cases.h"
#include "bench/bench_loop.h"
#include "bench/bench_tree.h"
#include "bench/module_calls.h"
#include "history/fault_log.h"
#include "history/history_database.h"
#include "history/recorded_call.h"
#include "status/appliance_status.h"
#include "dispatch/reply_line.h"
#include "status/clients_json.h"
#include "status/connected_clients.h"
#include "status/samba_reads_cache.h"
#include "status/smbstatus_clients.h"

namespace zevo::bench {
namespace {

constexpr char kApiName[] = "ZEVO.Core.FileServ.SMB";
constexpr int kShareCounts[] = {10, 1000, 30000, 0};
constexpr int kSessionCounts[] = {10, 1000, 10000, 0};
constexpr int kSetsKept = 1000;
constexpr int kPagedRows = 100000;

void PrepareShares(int shares) {
  RestoreSampleFiles();
  WriteSmbConfWithShares(shares);
  SetSmbServicesRunning(false);
}

std::string HistoryPath(const std::string& name) { return BenchTreeRoot() + "/" + name; }

void RemoveDatabase(const std::string& path) {
  for (const char* suffix : {"", "-wal", "-shm", ".lock"}) unlink((path + suffix).c_str());
}

off_t FileSize(const std::string& path) {
  struct stat status {};
  return stat(path.c_str(), &status) == 0 ? status.st_size : 0;
}

// The page asks every 10 s with the files as they were: the whole status,
// once the files are past the window in which a check of them is not kept.
void Status(benchmark::State& state, int shares) {
  PrepareShares(shares);
  const status::StatusSources sources = status::ApplianceSources();
  std::this_thread::sleep_for(status::kSambaReadsRacyWindow + std::chrono::milliseconds(100));
  benchmark::DoNotOptimize(status::ApplianceStatus(sources));
  TimedLoop(state, [&] { benchmark::DoNotOptimize(status::ApplianceStatus(sources)); });
}

// "max protocol" flips on every call, through the history as the server
// records it (the outside look, the settings before and after, the entry).
class RecordedSets {
 public:
  explicit RecordedSets(const std::string& database) : store_{database, &faults_} {
    request_.api = kApiName;
    request_.version = 3;
    request_.method = "set";
    request_.user = "admin";
    request_.params["enable_samba"] = false;
  }
  void Once() {
    request_.params["smb_max_protocol"] = level_;
    const dispatch::CallResult result = history::RecordCall(ModuleRows(), request_, store_);
    if (!result.Succeeded()) throw std::runtime_error("the recorded set failed");
    level_ = level_ == 2 ? 3 : 2;
  }

 private:
  history::FaultLog faults_;
  history::HistoryStore store_;
  dispatch::CallRequest request_;
  int level_ = 2;
};

void RecordedSet(benchmark::State& state, int shares) {
  PrepareShares(shares);
  const std::string database = HistoryPath("bench-set-history.sqlite");
  RemoveDatabase(database);
  RecordedSets sets(database);
  sets.Once();  // the first look keeps the files as known
  TimedLoop(state, [&] { sets.Once(); });
  RemoveDatabase(database);
}

// The database's bytes (with its write-ahead log) after kSetsKept recorded
// sets, against smb.conf's size.
void SizeAfterSets(benchmark::State& state, int shares) {
  PrepareShares(shares);
  const std::string database = HistoryPath("bench-size-history.sqlite");
  for (auto _ : state) {
    RemoveDatabase(database);
    RecordedSets sets(database);
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < kSetsKept; ++i) sets.Once();
    state.SetIterationTime(
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
  }
  const double bytes =
      static_cast<double>(FileSize(database) + FileSize(database + "-wal"));
  const double fileBytes = static_cast<double>(FileSize(BenchTreeRoot() + "/etc/samba/smb.conf"));
  state.counters["db_bytes"] = bytes;
  state.counters["smb_conf_bytes"] = fileBytes;
  state.counters["db_per_file"] = fileBytes > 0 ? bytes / fileBytes : 0;
  RemoveDatabase(database);
}

// A database of kPagedRows small entries, made directly in one transaction.
void FillHistory(const std::string& path) {
  RemoveDatabase(path);
  std::string error;
  if (history::Database::Open(path, &error) == nullptr) throw std::runtime_error(error);
  sqlite3* db = nullptr;
  if (sqlite3_open(path.c_str(), &db) != SQLITE_OK) throw std::runtime_error("cannot open");
  const std::string fill =
      "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < " +
      std::to_string(kPagedRows) +
      ") INSERT INTO entries (time, user, api, version, method, request, reply)"
      " SELECT '2027-01-04T12:00:00Z', 'admin', 'ZEVO.Core.FileServ.SMB', 3, 'set', '{}',"
      " '{\"success\":true}' FROM n";
  const int rc = sqlite3_exec(db, fill.c_str(), nullptr, nullptr, nullptr);
  sqlite3_close(db);
  if (rc != SQLITE_OK) throw std::runtime_error("cannot fill the history");
}

// The page of 50 entries before id `before` (0: the newest page).
void HistoryPage(benchmark::State& state, std::int64_t before) {
  const std::string path = HistoryPath("bench-paged-history.sqlite");
  FillHistory(path);
  std::string error;
  const std::unique_ptr<history::Database> db = history::Database::OpenForReading(path, &error);
  if (db == nullptr) throw std::runtime_error(error);
  std::vector<history::Entry> entries;
  TimedLoop(state, [&] {
    if (!db->List(50, before, &entries, &error)) throw std::runtime_error(error);
  });
  RemoveDatabase(path);
}

// smbstatus --json as Samba 4.17 writes it: each session with one share
// connected and one file open.
std::string SmbstatusAnswer(int sessions) {
  std::string sessionsText, tcons, files;
  char item[512];
  for (int i = 1; i <= sessions; ++i) {
    const char* comma = i == 1 ? "" : ",";
    std::snprintf(item, sizeof item,
                  "%s\"%d\":{\"session_id\":\"%d\",\"server_id\":{\"pid\":\"%d\"},\"uid\":%d,"
                  "\"username\":\"user%d\",\"groupname\":\"users\",\"remote_machine\":\"pc%d\","
                  "\"hostname\":\"ipv4:192.0.2.%d:%d\",\"session_dialect\":\"SMB3_11\","
                  "\"encryption\":{\"cipher\":\"\",\"degree\":\"none\"},"
                  "\"signing\":{\"cipher\":\"AES-128-GMAC\",\"degree\":\"partial\"}}",
                  comma, i, i, 10000 + i, 1000 + i, i, i, i % 250 + 1, 40000 + i % 20000);
    sessionsText += item;
    std::snprintf(item, sizeof item,
                  "%s\"%d\":{\"service\":\"share%05d\",\"session_id\":\"%d\",\"machine\":"
                  "\"192.0.2.%d\",\"connected_at\":\"2027-01-04T12:00:00+00:00\"}",
                  comma, i, i % 100 + 1, i, i % 250 + 1);
    tcons += item;
    std::snprintf(item, sizeof item,
                  "%s\"/srv/share/file%d\":{\"service_path\":\"/srv/share\",\"filename\":"
                  "\"file%d\",\"opens\":{\"%d/1\":{\"server_id\":{\"pid\":\"%d\"},\"uid\":%d}}}",
                  comma, i, i, 10000 + i, 10000 + i, 1000 + i);
    files += item;
  }
  return "{\"timestamp\":\"2027-01-04T12:00:00+00:00\",\"version\":\"4.17.12\",\"sessions\":{" +
         sessionsText + "},\"tcons\":{" + tcons + "},\"open_files\":{" + files + "}}";
}

// What the status reply carries: the answer read into records and written
// as the reply's JSON text.
void ClientsReply(benchmark::State& state, int sessions) {
  const std::string answer = SmbstatusAnswer(sessions);
  TimedLoop(state, [&] {
    status::ConnectedClients clients;
    std::string error;
    if (!status::ReadConnectedClients(answer, &clients, &error)) throw std::runtime_error(error);
    if (clients.sessions.size() != static_cast<size_t>(sessions)) {
      throw std::runtime_error("sessions lost");
    }
    benchmark::DoNotOptimize(status::ClientsJson(clients));
  });
}

// What the metrics and the samples read: the same as a JSON value. With
// `written`, the value also written as the reply's writer would (the whole
// cost of a reply made from the tree).
void ClientsTree(benchmark::State& state, int sessions, bool written) {
  const std::string answer = SmbstatusAnswer(sessions);
  TimedLoop(state, [&] {
    Json::Value clients;
    std::string error;
    if (!status::ParseSmbstatus(answer, &clients, &error)) throw std::runtime_error(error);
    if (clients["session_count"].asInt() != sessions) throw std::runtime_error("sessions lost");
    if (written) benchmark::DoNotOptimize(dispatch::CompactJson(clients));
  });
}

}  // namespace

void RegisterCostCases() {
  for (const int* shares = kShareCounts; *shares != 0; ++shares) {
    const int count = *shares;
    const std::string suffix = "/shares:" + std::to_string(count);
    RegisterCall("status" + suffix, [count](benchmark::State& s) { Status(s, count); });
    RegisterCall("history/set" + suffix, [count](benchmark::State& s) { RecordedSet(s, count); });
  }
  RegisterTimed("history/size_after_1000_sets/shares:30000",
                [](benchmark::State& s) { SizeAfterSets(s, 30000); }, benchmark::kSecond)
      ->Iterations(1)
      ->Repetitions(1);
  RegisterCall("history/page/newest/rows:100000",
               [](benchmark::State& s) { HistoryPage(s, 0); });
  RegisterCall("history/page/before:100/rows:100000",
               [](benchmark::State& s) { HistoryPage(s, 100); });
  for (const int* sessions = kSessionCounts; *sessions != 0; ++sessions) {
    const int count = *sessions;
    const std::string suffix = "/sessions:" + std::to_string(count);
    RegisterCall("clients" + suffix, [count](benchmark::State& s) { ClientsReply(s, count); });
    RegisterCall("clients/tree" + suffix,
                 [count](benchmark::State& s) { ClientsTree(s, count, false); });
    RegisterCall("clients/tree_written" + suffix,
                 [count](benchmark::State& s) { ClientsTree(s, count, true); });
  }
}

}  // namespace zevo::bench
