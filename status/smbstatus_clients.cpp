#include "status/smbstatus_clients.h"

#include <algorithm>
#include <string_view>
#include <utility>
#include <vector>

#include "base/bounded_command.h"
#include "status/fixed_members.h"
#include "status/smbstatus_reader.h"

namespace zevo::status {
namespace {

// "ipv4:192.0.2.10:51234" or "ipv6:[2001:db8::1]:51234" (and forms without
// brackets) to the bare address; anything else as it is.
std::string_view AddressOf(std::string_view hostname) {
  for (const std::string_view prefix : {std::string_view("ipv4:"), std::string_view("ipv6:")}) {
    if (hostname.substr(0, prefix.size()) != prefix) continue;
    std::string_view rest = hostname.substr(prefix.size());
    const size_t colon = rest.rfind(':');
    if (colon != std::string_view::npos) rest = rest.substr(0, colon);
    if (rest.size() > 2 && rest.front() == '[' && rest.back() == ']') {
      rest = rest.substr(1, rest.size() - 2);
    }
    return rest;
  }
  return hostname;
}

// "none" when smbstatus says none, else the cipher (or the degree when it
// names no cipher).
std::string_view Protection(std::string_view degree, std::string_view cipher) {
  if (degree.empty() || degree == "none") return "none";
  return cipher.empty() || cipher == "-" ? degree : cipher;
}

Json::Value Text(std::string_view text) {
  return Json::Value(text.data(), text.data() + text.size());
}

// The protection of a session: "none", the most common, is not copied.
Json::Value ProtectionText(std::string_view degree, std::string_view cipher) {
  const std::string_view protection = Protection(degree, cipher);
  if (protection == "none") return Json::Value(Json::StaticString("none"));
  return Text(protection);
}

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

// The answer's objects, one shape each: the members' names and their
// indices in the list.
enum SessionMember { kId, kUser, kGroup, kAddress, kMachine, kProtocol, kEncryption, kSigning,
                     kShares, kOpenFiles, kSessionMembers };
enum ShareMember { kShare, kShareSession, kShareAddress, kConnectedAt, kShareMembers };
enum FileMember { kPath, kSharePath, kName, kFileSessions, kFileMembers };

const FixedMembers& SessionShape() {
  static const FixedMembers shape({"id", "user", "group", "address", "machine", "protocol",
                                   "encryption", "signing", "shares", "open_files"});
  return shape;
}
const FixedMembers& ShareShape() {
  static const FixedMembers shape({"share", "session", "address", "connected_at"});
  return shape;
}
const FixedMembers& FileShape() {
  static const FixedMembers shape({"path", "share_path", "name", "sessions"});
  return shape;
}

}  // namespace

Json::Value UnknownClients(const std::string& reason) {
  Json::Value clients(Json::objectValue);
  clients["known"] = false;
  clients["reason"] = reason;
  return clients;
}

bool ParseSmbstatus(const std::string& text, Json::Value* clients, std::string* error) {
  SmbstatusRecords records;
  if (!ReadSmbstatus(text, &records, error)) return false;
  std::vector<const SessionRecord*> sessionsIn;
  std::vector<const TconRecord*> tconsIn;
  std::vector<const OpenFileRecord*> filesIn;
  if (!InNameOrder(records.sessions, &SessionRecord::id, &sessionsIn, error) ||
      !InNameOrder(records.tcons, &TconRecord::id, &tconsIn, error) ||
      !InNameOrder(records.files, &OpenFileRecord::path, &filesIn, error)) {
    return false;
  }

  // Each session's members that the shares and the files fill in.
  struct SessionSlots {
    Json::Value* shares;
    Json::Value* openFiles;
    int openFileCount = 0;
  };
  Json::Value sessionsOut(Json::arrayValue);
  std::vector<SessionSlots> sessions(sessionsIn.size());
  // The sessions by holder ("PID/UID"), and by index among equal ones: a
  // holder belongs to the first session, in name order, that has it. By id
  // they are already in order.
  std::vector<std::pair<std::string_view, size_t>> byHolder;
  byHolder.reserve(sessionsIn.size());
  for (size_t index = 0; index < sessionsIn.size(); ++index) {
    const SessionRecord& in = *sessionsIn[index];
    Json::Value* member[kSessionMembers];
    sessionsOut.append(SessionShape().Make(member));
    *member[kId] = Text(in.id);
    *member[kUser] = Text(in.user);
    *member[kGroup] = Text(in.group);
    *member[kAddress] = Text(AddressOf(in.hostname));
    *member[kMachine] = Text(in.machine);
    *member[kProtocol] = Text(in.dialect);
    *member[kEncryption] = ProtectionText(in.encryptionDegree, in.encryptionCipher);
    *member[kSigning] = ProtectionText(in.signingDegree, in.signingCipher);
    *member[kShares] = Json::Value(Json::arrayValue);
    sessions[index] = {member[kShares], member[kOpenFiles]};
    byHolder.emplace_back(in.holder, index);
  }
  std::sort(byHolder.begin(), byHolder.end());

  Json::Value shares(Json::arrayValue);
  for (const TconRecord* in : tconsIn) {
    Json::Value* member[kShareMembers];
    shares.append(ShareShape().Make(member));
    *member[kShare] = Text(in->service);
    *member[kShareSession] = Text(in->sessionId);
    *member[kShareAddress] = Text(in->machine);
    *member[kConnectedAt] = Text(in->connectedAt);
    const size_t session = SessionNamed(sessionsIn, in->sessionId);
    if (session != kNoSession) sessions[session].shares->append(Text(in->service));
  }

  Json::Value files(Json::arrayValue);
  // countedFor[session]: the last file that session was counted for.
  std::vector<size_t> countedFor(sessions.size(), filesIn.size());
  for (size_t fileIndex = 0; fileIndex < filesIn.size(); ++fileIndex) {
    const OpenFileRecord& in = *filesIn[fileIndex];
    Json::Value* member[kFileMembers];
    files.append(FileShape().Make(member));
    *member[kPath] = Text(in.path);
    *member[kSharePath] = Text(in.servicePath);
    *member[kName] = Text(in.filename);
    Json::Value& holders = *member[kFileSessions] = Json::Value(Json::arrayValue);
    for (size_t open = in.firstHolder; open < in.firstHolder + in.holderCount; ++open) {
      const size_t holder = SessionHolding(byHolder, records.holders[open]);
      if (holder == kNoSession || countedFor[holder] == fileIndex) continue;
      countedFor[holder] = fileIndex;
      ++sessions[holder].openFileCount;
      holders.append(Text(sessionsIn[holder]->id));
    }
  }

  for (const SessionSlots& session : sessions) *session.openFiles = session.openFileCount;
  *clients = Json::Value(Json::objectValue);
  (*clients)["known"] = true;
  (*clients)["session_count"] = static_cast<Json::UInt64>(sessions.size());
  (*clients)["open_file_count"] = files.size();
  (*clients)["sessions"] = std::move(sessionsOut);
  (*clients)["shares"] = std::move(shares);
  (*clients)["open_files"] = std::move(files);
  return true;
}

Json::Value AskSmbstatus(const std::string& program, std::chrono::milliseconds limit) {
  const base::CommandResult run = base::RunBounded({program, "--json"}, limit);
  switch (run.end) {
    case base::CommandResult::End::kCannotRun:
      return UnknownClients("smbstatus cannot be run (" + run.reason + ")");
    case base::CommandResult::End::kTimedOut:
      return UnknownClients("smbstatus did not answer within " +
                            std::to_string(limit.count()) + " ms");
    case base::CommandResult::End::kKilled:
      return UnknownClients("smbstatus ended by a signal");
    case base::CommandResult::End::kExited:
      break;
  }
  if (run.exitCode != 0) {
    std::string first = run.errors.substr(0, run.errors.find('\n'));
    return UnknownClients("smbstatus failed (exit " + std::to_string(run.exitCode) + ")" +
                          (first.empty() ? "" : ": " + first.substr(0, 200)));
  }
  Json::Value clients;
  std::string error;
  if (!ParseSmbstatus(run.output, &clients, &error)) {
    return UnknownClients("smbstatus gave an answer that cannot be read (" + error + ")");
  }
  return clients;
}

}  // namespace zevo::status
