#include "status/connected_clients.h"

#include <algorithm>
#include <cstdint>
#include <utility>

#include "base/bounded_command.h"

namespace zevo::status {
namespace {

// The first eight bytes of `name` as a number that orders as the bytes do
// (a shorter name padded with zeros): most names differ there, so a sort
// compares numbers in one small array rather than following each record.
uint64_t OrderKey(std::string_view name) {
  uint64_t key = 0;
  for (size_t at = 0; at < 8; ++at) {
    key = key << 8 | (at < name.size() ? static_cast<unsigned char>(name[at]) : 0u);
  }
  return key;
}

// The records in name order (byte by byte, as the answer always listed
// them). False when a name repeats: such text is no answer of smbstatus.
template <typename Record>
bool InNameOrder(const std::vector<Record>& records, const std::string_view Record::*name,
                 std::vector<const Record*>* ordered, std::string* error) {
  std::vector<std::pair<uint64_t, const Record*>> keyed;
  keyed.reserve(records.size());
  for (const Record& record : records) keyed.emplace_back(OrderKey(record.*name), &record);
  // Equal keys: the names agree in their first eight bytes (or are
  // shorter), so only the whole names can tell.
  std::sort(keyed.begin(), keyed.end(), [name](const auto& a, const auto& b) {
    return a.first != b.first ? a.first < b.first : a.second->*name < b.second->*name;
  });
  ordered->clear();
  ordered->reserve(records.size());
  for (const auto& [key, record] : keyed) ordered->push_back(record);
  const auto repeated = std::adjacent_find(
      keyed.begin(), keyed.end(), [name](const auto& a, const auto& b) {
        return a.first == b.first && a.second->*name == b.second->*name;
      });
  if (repeated == keyed.end()) return true;
  *error = "its output is not JSON: the member \"" + std::string(repeated->second->*name) +
           "\" repeats";
  return false;
}

constexpr size_t kNoSession = static_cast<size_t>(-1);

// A name and the session it stands for, ordered by OrderKey, then the
// whole name, then the session: a lookup mostly compares numbers.
struct NamedSession {
  uint64_t key;
  std::string_view name;
  size_t session;
};

bool NameBefore(const NamedSession& a, const NamedSession& b) {
  return a.key != b.key ? a.key < b.key : a.name < b.name;
}

bool Before(const NamedSession& a, const NamedSession& b) {
  return NameBefore(a, b) || (!NameBefore(b, a) && a.session < b.session);
}

// The first session named `name` in `named` (ordered by Before);
// kNoSession when none is.
size_t SessionFor(const std::vector<NamedSession>& named, std::string_view name) {
  const NamedSession wanted{OrderKey(name), name, 0};
  const auto found = std::lower_bound(named.begin(), named.end(), wanted, NameBefore);
  return found != named.end() && found->key == wanted.key && found->name == name
             ? found->session
             : kNoSession;
}

// The sessions by `nameOf` them (their id, or their holder), ordered by
// Before.
template <typename NameOf>
std::vector<NamedSession> SessionsBy(const std::vector<const SessionRecord*>& sessions,
                                     NameOf nameOf) {
  std::vector<NamedSession> named;
  named.reserve(sessions.size());
  for (size_t index = 0; index < sessions.size(); ++index) {
    const std::string_view text = nameOf(*sessions[index]);
    named.push_back({OrderKey(text), text, index});
  }
  std::sort(named.begin(), named.end(), Before);
  return named;
}

// Each session's shares, in share order: counted, then placed (a stable
// counting sort by session).
void GroupSharesBySession(ConnectedClients* clients) {
  const size_t count = clients->sessions.size();
  const std::vector<NamedSession> byId = SessionsBy(
      clients->sessions, [](const SessionRecord& session) { return session.id; });
  std::vector<size_t> sessionOf;
  sessionOf.reserve(clients->shares.size());
  clients->firstShareOf.assign(count + 1, 0);
  for (const TconRecord* share : clients->shares) {
    const size_t session = SessionFor(byId, share->sessionId);
    sessionOf.push_back(session);
    if (session != kNoSession) ++clients->firstShareOf[session + 1];
  }
  for (size_t s = 0; s < count; ++s) clients->firstShareOf[s + 1] += clients->firstShareOf[s];
  clients->sessionShares.assign(clients->firstShareOf[count], nullptr);
  std::vector<size_t> next(clients->firstShareOf.begin(), clients->firstShareOf.end() - 1);
  for (size_t index = 0; index < clients->shares.size(); ++index) {
    if (sessionOf[index] != kNoSession) {
      clients->sessionShares[next[sessionOf[index]]++] = clients->shares[index];
    }
  }
}

// Each file's sessions, and each session's count of files. A holder
// ("PID/UID") belongs to the first session, in name order, that has it; a
// session holding a file through several opens counts it once.
void FindHolders(ConnectedClients* clients) {
  const SmbstatusRecords& records = *clients->records;
  const std::vector<NamedSession> byHolder = SessionsBy(
      clients->sessions, [](const SessionRecord& s) { return std::string_view(s.holder); });

  clients->openFileCount.assign(clients->sessions.size(), 0);
  clients->firstHolderOf.clear();
  clients->firstHolderOf.reserve(clients->files.size() + 1);
  clients->fileHolders.clear();
  clients->fileHolders.reserve(records.holders.size());
  // countedFor[session]: the last file that session was counted for.
  std::vector<size_t> countedFor(clients->sessions.size(), clients->files.size());
  for (size_t fileIndex = 0; fileIndex < clients->files.size(); ++fileIndex) {
    clients->firstHolderOf.push_back(clients->fileHolders.size());
    const OpenFileRecord& file = *clients->files[fileIndex];
    for (size_t open = file.firstHolder; open < file.firstHolder + file.holderCount; ++open) {
      const size_t holder = SessionFor(byHolder, records.holders[open]);
      if (holder == kNoSession || countedFor[holder] == fileIndex) continue;
      countedFor[holder] = fileIndex;
      ++clients->openFileCount[holder];
      clients->fileHolders.push_back(holder);
    }
  }
  clients->firstHolderOf.push_back(clients->fileHolders.size());
}

}  // namespace

ConnectedClients UnknownConnectedClients(std::string reason) {
  ConnectedClients clients;
  clients.reason = std::move(reason);
  return clients;
}

bool ReadConnectedClients(const std::string& text, ConnectedClients* clients, std::string* error) {
  ConnectedClients read;
  read.records = std::make_unique<SmbstatusRecords>();
  const SmbstatusRecords& records = *read.records;
  if (!ReadSmbstatus(text, read.records.get(), error) ||
      !InNameOrder(records.sessions, &SessionRecord::id, &read.sessions, error) ||
      !InNameOrder(records.tcons, &TconRecord::id, &read.shares, error) ||
      !InNameOrder(records.files, &OpenFileRecord::path, &read.files, error)) {
    *clients = UnknownConnectedClients(*error);
    return false;
  }
  GroupSharesBySession(&read);
  FindHolders(&read);
  read.known = true;
  *clients = std::move(read);
  return true;
}

ConnectedClients AskConnectedClients(const std::string& program, std::chrono::milliseconds limit) {
  const base::CommandResult run = base::RunBounded({program, "--json"}, limit);
  switch (run.end) {
    case base::CommandResult::End::kCannotRun:
      return UnknownConnectedClients("smbstatus cannot be run (" + run.reason + ")");
    case base::CommandResult::End::kTimedOut:
      return UnknownConnectedClients("smbstatus did not answer within " +
                                     std::to_string(limit.count()) + " ms");
    case base::CommandResult::End::kKilled:
      return UnknownConnectedClients("smbstatus ended by a signal");
    case base::CommandResult::End::kExited:
      break;
  }
  if (run.exitCode != 0) {
    std::string first = run.errors.substr(0, run.errors.find('\n'));
    return UnknownConnectedClients("smbstatus failed (exit " + std::to_string(run.exitCode) +
                                   ")" + (first.empty() ? "" : ": " + first.substr(0, 200)));
  }
  ConnectedClients clients;
  std::string error;
  if (!ReadConnectedClients(run.output, &clients, &error)) {
    return UnknownConnectedClients("smbstatus gave an answer that cannot be read (" + error +
                                   ")");
  }
  return clients;
}

}  // namespace zevo::status
