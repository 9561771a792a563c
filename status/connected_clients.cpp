#include "status/connected_clients.h"

#include <algorithm>
#include <utility>

#include "base/bounded_command.h"

namespace zevo::status {
namespace {

// The records in name order (byte by byte, as the answer always listed
// them). False when a name repeats: such text is no answer of smbstatus.
template <typename Record>
bool InNameOrder(const std::vector<Record>& records, const std::string_view Record::*name,
                 std::vector<const Record*>* ordered, std::string* error) {
  ordered->clear();
  ordered->reserve(records.size());
  for (const Record& record : records) ordered->push_back(&record);
  std::sort(ordered->begin(), ordered->end(),
            [name](const Record* a, const Record* b) { return a->*name < b->*name; });
  const auto repeated = std::adjacent_find(
      ordered->begin(), ordered->end(),
      [name](const Record* a, const Record* b) { return a->*name == b->*name; });
  if (repeated == ordered->end()) return true;
  *error = "its output is not JSON: the member \"" + std::string((*repeated)->*name) + "\" repeats";
  return false;
}

constexpr size_t kNoSession = static_cast<size_t>(-1);

// The index of the session named `id` among `sessions`, which are in name
// order; kNoSession when none is.
size_t SessionNamed(const std::vector<const SessionRecord*>& sessions, std::string_view id) {
  const auto found = std::lower_bound(
      sessions.begin(), sessions.end(), id,
      [](const SessionRecord* session, std::string_view name) { return session->id < name; });
  if (found == sessions.end() || (*found)->id != id) return kNoSession;
  return static_cast<size_t>(found - sessions.begin());
}

// The first session holding `holder`, by `byHolder`: (holder, session)
// pairs in order.
size_t SessionHolding(const std::vector<std::pair<std::string_view, size_t>>& byHolder,
                      std::string_view holder) {
  const auto found =
      std::lower_bound(byHolder.begin(), byHolder.end(), std::make_pair(holder, size_t{0}));
  return found != byHolder.end() && found->first == holder ? found->second : kNoSession;
}

// Each session's shares, in share order: counted, then placed (a stable
// counting sort by session).
void GroupSharesBySession(ConnectedClients* clients) {
  const size_t count = clients->sessions.size();
  std::vector<size_t> sessionOf;
  sessionOf.reserve(clients->shares.size());
  clients->firstShareOf.assign(count + 1, 0);
  for (const TconRecord* share : clients->shares) {
    const size_t session = SessionNamed(clients->sessions, share->sessionId);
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
  std::vector<std::pair<std::string_view, size_t>> byHolder;
  byHolder.reserve(clients->sessions.size());
  for (size_t index = 0; index < clients->sessions.size(); ++index) {
    byHolder.emplace_back(clients->sessions[index]->holder, index);
  }
  std::sort(byHolder.begin(), byHolder.end());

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
      const size_t holder = SessionHolding(byHolder, records.holders[open]);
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
