#include "status/smbstatus_clients.h"

#include <map>

#include "base/bounded_command.h"
#include "dispatch/strict_json.h"

namespace zevo::status {
namespace {

// A member as text whether smbstatus wrote it as a string or a number
// (it writes pids as strings and uids as numbers).
std::string Text(const Json::Value& value) {
  if (value.isString()) return value.asString();
  if (value.isIntegral()) return value.isUInt64() ? std::to_string(value.asUInt64())
                                                  : std::to_string(value.asInt64());
  return "";
}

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
std::string Protection(const Json::Value& value) {
  const std::string degree = Text(value["degree"]);
  const std::string cipher = Text(value["cipher"]);
  if (degree.empty() || degree == "none") return "none";
  return cipher.empty() || cipher == "-" ? degree : cipher;
}

// Who holds an open: its smbd process and user; a session is found by both.
std::string HolderKey(const Json::Value& record) {
  return Text(record["server_id"]["pid"]) + "/" + Text(record["uid"]);
}

bool IsObjectMember(const Json::Value& root, const char* name) {
  return root.isMember(name) && root[name].isObject();
}

}  // namespace

Json::Value UnknownClients(const std::string& reason) {
  Json::Value clients(Json::objectValue);
  clients["known"] = false;
  clients["reason"] = reason;
  return clients;
}

bool ParseSmbstatus(const std::string& text, Json::Value* clients, std::string* error) {
  Json::Value root;
  std::string reason;
  if (!dispatch::ParseStrictJson(text, &root, &reason)) {
    *error = "its output is not JSON: " + reason;
    return false;
  }
  if (!root.isObject() || !IsObjectMember(root, "sessions") || !IsObjectMember(root, "tcons") ||
      !IsObjectMember(root, "open_files")) {
    *error = "its output lacks the sessions, tcons or open_files objects";
    return false;
  }
  *clients = Json::Value(Json::objectValue);
  (*clients)["known"] = true;

  Json::Value sessions(Json::arrayValue);
  std::map<std::string, Json::ArrayIndex> byId;      // session id -> index in sessions
  std::map<std::string, Json::ArrayIndex> byHolder;  // pid/uid -> index in sessions
  for (const std::string& id : root["sessions"].getMemberNames()) {
    const Json::Value& in = root["sessions"][id];
    if (!in.isObject()) continue;
    Json::Value session(Json::objectValue);
    session["id"] = id;
    session["user"] = Text(in["username"]);
    session["group"] = Text(in["groupname"]);
    session["address"] = AddressOf(Text(in["hostname"]));
    session["machine"] = Text(in["remote_machine"]);
    session["protocol"] = Text(in["session_dialect"]);
    session["encryption"] = Protection(in["encryption"]);
    session["signing"] = Protection(in["signing"]);
    session["shares"] = Json::Value(Json::arrayValue);
    session["open_files"] = 0;
    byId[id] = sessions.size();
    byHolder.emplace(HolderKey(in), sessions.size());
    sessions.append(session);
  }

  Json::Value shares(Json::arrayValue);
  for (const std::string& id : root["tcons"].getMemberNames()) {
    const Json::Value& in = root["tcons"][id];
    if (!in.isObject()) continue;
    Json::Value share(Json::objectValue);
    share["share"] = Text(in["service"]);
    share["session"] = Text(in["session_id"]);
    share["address"] = Text(in["machine"]);
    share["connected_at"] = Text(in["connected_at"]);
    const auto session = byId.find(share["session"].asString());
    if (session != byId.end()) sessions[session->second]["shares"].append(share["share"]);
    shares.append(share);
  }

  Json::Value files(Json::arrayValue);
  for (const std::string& path : root["open_files"].getMemberNames()) {
    const Json::Value& in = root["open_files"][path];
    if (!in.isObject()) continue;
    Json::Value file(Json::objectValue);
    file["path"] = path;
    file["share_path"] = Text(in["service_path"]);
    file["name"] = Text(in["filename"]);
    file["sessions"] = Json::Value(Json::arrayValue);
    std::map<Json::ArrayIndex, bool> counted;
    if (in["opens"].isObject()) {
      for (const std::string& open : in["opens"].getMemberNames()) {
        const auto holder = byHolder.find(HolderKey(in["opens"][open]));
        if (holder == byHolder.end() || counted[holder->second]) continue;
        counted[holder->second] = true;
        Json::Value& session = sessions[holder->second];
        session["open_files"] = session["open_files"].asInt() + 1;
        file["sessions"].append(session["id"]);
      }
    }
    files.append(file);
  }

  (*clients)["session_count"] = sessions.size();
  (*clients)["open_file_count"] = files.size();
  (*clients)["sessions"] = sessions;
  (*clients)["shares"] = shares;
  (*clients)["open_files"] = files;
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
