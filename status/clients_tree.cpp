/*
 * Builds the connected clients' answer as one Json::Value from the sorted records and index ranges
 * of a ConnectedClients. Each session, share and file object is cloned from a shape shared by its
 * kind, appended to its array, then filled in through pointers indexed by the enums. The texts are
 * copied, so the tree does not depend on the records afterwards. The three arrays are moved into
 * the root at the end.
 */
#include "status/clients_tree.h"

#include <string_view>

#include "status/fixed_members.h"
#include "status/session_fields.h"

namespace zevo::status {
namespace {

// Copies by length, so the view needs no terminating zero.
Json::Value Text(std::string_view text) {
  return Json::Value(text.data(), text.data() + text.size());
}

// The protection of a session: "none", the most common, is not copied.
Json::Value ProtectionText(std::string_view degree, std::string_view cipher) {
  const std::string_view protection = Protection(degree, cipher);
  if (protection == "none") return Json::Value(Json::StaticString("none"));
  return Text(protection);
}

// The answer's objects, one shape each: the members' names and their
// indices in the list.
enum SessionMember { kId, kUser, kGroup, kAddress, kMachine, kProtocol, kEncryption, kSigning,
                     kShares, kOpenFiles, kSessionMembers };
enum ShareMember { kShare, kShareSession, kShareAddress, kConnectedAt, kShareMembers };
enum FileMember { kPath, kSharePath, kName, kFileSessions, kFileMembers };

// Built on the first call, then shared and only read. The names must stand in SessionMember's
// order: Make points member[i] at names[i], so a name added on one side alone shifts values or
// overruns the array.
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

Json::Value Unknown(const std::string& reason) {
  Json::Value tree(Json::objectValue);
  tree["known"] = false;
  tree["reason"] = reason;
  return tree;
}

}  // namespace

Json::Value ClientsTree(const ConnectedClients& clients) {
  if (!clients.known) return Unknown(clients.reason);
  Json::Value sessions(Json::arrayValue);
  for (size_t s = 0; s < clients.sessions.size(); ++s) {
    const SessionRecord& in = *clients.sessions[s];
    Json::Value* member[kSessionMembers];
    // Make fills `member` before append moves the object into the array; the pointers follow it
    // there, so the lines below set the array's own element.
    sessions.append(SessionShape().Make(member));
    *member[kId] = Text(in.id);
    *member[kUser] = Text(in.user);
    *member[kGroup] = Text(in.group);
    *member[kAddress] = Text(AddressOf(in.hostname));
    *member[kMachine] = Text(in.machine);
    *member[kProtocol] = Text(in.dialect);
    *member[kEncryption] = ProtectionText(in.encryptionDegree, in.encryptionCipher);
    *member[kSigning] = ProtectionText(in.signingDegree, in.signingCipher);
    Json::Value& shares = *member[kShares] = Json::Value(Json::arrayValue);
    // With firstShareOf {0, 2, 2}, session 0 lists entries 0 and 1, and session 1 keeps an empty
    // array.
    for (size_t t = clients.firstShareOf[s]; t < clients.firstShareOf[s + 1]; ++t) {
      shares.append(Text(clients.sessionShares[t]->service));
    }
    *member[kOpenFiles] = static_cast<int>(clients.openFileCount[s]);
  }

  Json::Value shares(Json::arrayValue);
  // A share whose session id matches no session is still listed here, though under none of the
  // sessions above.
  for (const TconRecord* in : clients.shares) {
    Json::Value* member[kShareMembers];
    shares.append(ShareShape().Make(member));
    *member[kShare] = Text(in->service);
    *member[kShareSession] = Text(in->sessionId);
    *member[kShareAddress] = Text(in->machine);
    *member[kConnectedAt] = Text(in->connectedAt);
  }

  Json::Value files(Json::arrayValue);
  for (size_t f = 0; f < clients.files.size(); ++f) {
    const OpenFileRecord& in = *clients.files[f];
    Json::Value* member[kFileMembers];
    files.append(FileShape().Make(member));
    *member[kPath] = Text(in.path);
    *member[kSharePath] = Text(in.servicePath);
    *member[kName] = Text(in.filename);
    Json::Value& holders = *member[kFileSessions] = Json::Value(Json::arrayValue);
    // fileHolders gives indices into clients.sessions; the answer names the sessions by id.
    for (size_t h = clients.firstHolderOf[f]; h < clients.firstHolderOf[f + 1]; ++h) {
      holders.append(Text(clients.sessions[clients.fileHolders[h]]->id));
    }
  }

  Json::Value tree(Json::objectValue);
  tree["known"] = true;
  tree["session_count"] = static_cast<Json::UInt64>(clients.sessions.size());
  // Must come before the move below, which leaves `files` null with size 0.
  tree["open_file_count"] = files.size();
  tree["sessions"] = std::move(sessions);
  tree["shares"] = std::move(shares);
  tree["open_files"] = std::move(files);
  return tree;
}

}  // namespace zevo::status
