#include "status/smbstatus_clients.h"

#include <rapidjson/document.h>
#include <rapidjson/error/en.h>

#include <algorithm>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "base/bounded_command.h"

namespace zevo::status {
namespace {

// smbstatus's answer grows with the sessions (about 550 bytes each): it is
// read with RapidJSON, whose parse and lookups stay linear where the
// general JSON library's tree did not (10,000 sessions took 0.3 s), and
// only the answer is built as Json::Value. Iterative: no nesting depth can
// overflow the stack.
using Input = rapidjson::Value;
constexpr unsigned kParseFlags =
    rapidjson::kParseValidateEncodingFlag | rapidjson::kParseIterativeFlag;

const Input* Member(const Input* object, const char* name) {
  if (object == nullptr || !object->IsObject()) return nullptr;
  const auto found = object->FindMember(name);
  return found == object->MemberEnd() ? nullptr : &found->value;
}

// A member as text whether smbstatus wrote it as a string or a number
// (it writes pids as strings and uids as numbers).
std::string Text(const Input* value) {
  if (value == nullptr) return "";
  if (value->IsString()) return std::string(value->GetString(), value->GetStringLength());
  if (value->IsUint64()) return std::to_string(value->GetUint64());
  if (value->IsInt64()) return std::to_string(value->GetInt64());
  return "";
}

std::string Text(const Input& object, const char* name) { return Text(Member(&object, name)); }

// "ipv4:192.0.2.10:51234" or "ipv6:[2001:db8::1]:51234" (and forms without
// brackets) to the bare address; anything else as it is.
std::string AddressOf(const std::string& hostname) {
  std::string rest = hostname;
  for (const char* prefix : {"ipv4:", "ipv6:"}) {
    if (rest.rfind(prefix, 0) == 0) {
      rest.erase(0, std::string(prefix).size());
      const size_t colon = rest.rfind(':');
      if (colon != std::string::npos) rest.erase(colon);
      if (rest.size() > 2 && rest.front() == '[' && rest.back() == ']') {
        rest = rest.substr(1, rest.size() - 2);
      }
      return rest;
    }
  }
  return rest;
}

// "none" when smbstatus says none, else the cipher (or the degree when it
// names no cipher).
std::string Protection(const Input* value) {
  const std::string degree = Text(Member(value, "degree"));
  const std::string cipher = Text(Member(value, "cipher"));
  if (degree.empty() || degree == "none") return "none";
  return cipher.empty() || cipher == "-" ? degree : cipher;
}

// Who holds an open: its smbd process and user; a session is found by both.
std::string HolderKey(const Input& record) {
  return Text(Member(Member(&record, "server_id"), "pid")) + "/" + Text(record, "uid");
}

// The members of an object whose values are objects, in name order (byte
// by byte, as the answer always listed them). False when a name repeats:
// such text is no answer of smbstatus.
using Members = std::vector<std::pair<std::string_view, const Input*>>;
bool ObjectMembers(const Input& object, Members* members, std::string* error) {
  members->clear();
  members->reserve(object.MemberCount());
  for (const auto& member : object.GetObject()) {
    if (!member.value.IsObject()) continue;
    members->emplace_back(std::string_view(member.name.GetString(), member.name.GetStringLength()),
                          &member.value);
  }
  std::sort(members->begin(), members->end(),
            [](const auto& a, const auto& b) { return a.first < b.first; });
  const auto repeated =
      std::adjacent_find(members->begin(), members->end(),
                         [](const auto& a, const auto& b) { return a.first == b.first; });
  if (repeated == members->end()) return true;
  *error = "its output is not JSON: the member \"" + std::string(repeated->first) + "\" repeats";
  return false;
}

// The answer's member names: JsonCpp keeps a StaticString's pointer
// instead of copying the name into every one of the 30,000 objects.
namespace Key {
const Json::StaticString kId("id");
const Json::StaticString kUser("user");
const Json::StaticString kGroup("group");
const Json::StaticString kAddress("address");
const Json::StaticString kMachine("machine");
const Json::StaticString kProtocol("protocol");
const Json::StaticString kEncryption("encryption");
const Json::StaticString kSigning("signing");
const Json::StaticString kShare("share");
const Json::StaticString kSession("session");
const Json::StaticString kConnectedAt("connected_at");
const Json::StaticString kPath("path");
const Json::StaticString kSharePath("share_path");
const Json::StaticString kName("name");
const Json::StaticString kSessions("sessions");
const Json::StaticString kShares("shares");
const Json::StaticString kOpenFiles("open_files");
}  // namespace Key

struct Session {
  Json::Value value;
  Json::Value shares = Json::Value(Json::arrayValue);
  int openFiles = 0;
};

}  // namespace

Json::Value UnknownClients(const std::string& reason) {
  Json::Value clients(Json::objectValue);
  clients["known"] = false;
  clients["reason"] = reason;
  return clients;
}

bool ParseSmbstatus(const std::string& text, Json::Value* clients, std::string* error) {
  // One pool about the text's size: freeing many 64 KiB blocks makes the
  // C library sweep its free lists each time.
  rapidjson::MemoryPoolAllocator<> pool(std::max<size_t>(text.size() * 2, 64 * 1024));
  rapidjson::Document root(&pool);
  root.Parse<kParseFlags>(text.data(), text.size());
  if (root.HasParseError()) {
    *error = std::string("its output is not JSON: ") +
             rapidjson::GetParseError_En(root.GetParseError()) + " (at byte " +
             std::to_string(root.GetErrorOffset() + 1) + ")";
    return false;
  }
  const Input* sessionsIn = Member(&root, "sessions");
  const Input* tconsIn = Member(&root, "tcons");
  const Input* filesIn = Member(&root, "open_files");
  if (sessionsIn == nullptr || !sessionsIn->IsObject() || tconsIn == nullptr ||
      !tconsIn->IsObject() || filesIn == nullptr || !filesIn->IsObject()) {
    *error = "its output lacks the sessions, tcons or open_files objects";
    return false;
  }
  Members sessionMembers, tconMembers, fileMembers;
  if (!ObjectMembers(*sessionsIn, &sessionMembers, error) ||
      !ObjectMembers(*tconsIn, &tconMembers, error) ||
      !ObjectMembers(*filesIn, &fileMembers, error)) {
    return false;
  }

  std::vector<Session> sessions;
  sessions.reserve(sessionMembers.size());
  std::unordered_map<std::string_view, size_t> byId;  // session id -> index in sessions
  std::unordered_map<std::string, size_t> byHolder;   // pid/uid -> index in sessions
  byId.reserve(sessionMembers.size());
  byHolder.reserve(sessionMembers.size());
  for (const auto& [id, in] : sessionMembers) {
    Session session;
    Json::Value& out = session.value;
    out = Json::Value(Json::objectValue);
    out[Key::kId] = std::string(id);
    out[Key::kUser] = Text(*in, "username");
    out[Key::kGroup] = Text(*in, "groupname");
    out[Key::kAddress] = AddressOf(Text(*in, "hostname"));
    out[Key::kMachine] = Text(*in, "remote_machine");
    out[Key::kProtocol] = Text(*in, "session_dialect");
    out[Key::kEncryption] = Protection(Member(in, "encryption"));
    out[Key::kSigning] = Protection(Member(in, "signing"));
    byId.emplace(id, sessions.size());
    byHolder.emplace(HolderKey(*in), sessions.size());
    sessions.push_back(std::move(session));
  }

  Json::Value shares(Json::arrayValue);
  for (const auto& [id, in] : tconMembers) {
    Json::Value share(Json::objectValue);
    share[Key::kShare] = Text(*in, "service");
    const std::string sessionId = Text(*in, "session_id");
    share[Key::kSession] = sessionId;
    share[Key::kAddress] = Text(*in, "machine");
    share[Key::kConnectedAt] = Text(*in, "connected_at");
    const auto session = byId.find(sessionId);
    if (session != byId.end()) sessions[session->second].shares.append(share[Key::kShare]);
    shares.append(std::move(share));
  }

  Json::Value files(Json::arrayValue);
  // countedFor[session]: the last file that session was counted for.
  std::vector<size_t> countedFor(sessions.size(), fileMembers.size());
  for (size_t fileIndex = 0; fileIndex < fileMembers.size(); ++fileIndex) {
    const auto& [path, in] = fileMembers[fileIndex];
    Json::Value file(Json::objectValue);
    file[Key::kPath] = std::string(path);
    file[Key::kSharePath] = Text(*in, "service_path");
    file[Key::kName] = Text(*in, "filename");
    Json::Value holders(Json::arrayValue);
    const Input* opens = Member(in, "opens");
    if (opens != nullptr && opens->IsObject()) {
      for (const auto& open : opens->GetObject()) {
        const auto holder = byHolder.find(HolderKey(open.value));
        if (holder == byHolder.end() || countedFor[holder->second] == fileIndex) continue;
        countedFor[holder->second] = fileIndex;
        Session& session = sessions[holder->second];
        ++session.openFiles;
        holders.append(session.value[Key::kId]);
      }
    }
    file[Key::kSessions] = std::move(holders);
    files.append(std::move(file));
  }

  Json::Value sessionsOut(Json::arrayValue);
  for (Session& session : sessions) {
    session.value[Key::kShares] = std::move(session.shares);
    session.value[Key::kOpenFiles] = session.openFiles;
    sessionsOut.append(std::move(session.value));
  }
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
