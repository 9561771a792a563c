#include <cctype>
#include <unordered_set>
#include <strings.h>
#include <sys/stat.h>

#include <string>

#include "profiles/smb_share/smb_share_profile.h"

namespace zevo::profiles::smb_share {
namespace {

// The parameters of a share that no field models: a set never writes them.
constexpr char kOther[] = "other";

// The member of `shares` (keyed by name) named `name`, compared without
// case as Samba does, and its key; null when none is.
const Json::Value* ShareNamed(const Json::Value& shares, const std::string& name,
                              std::string* key = nullptr) {
  if (!shares.isObject()) return nullptr;
  for (const std::string& member : shares.getMemberNames()) {
    if (strcasecmp(member.c_str(), name.c_str()) != 0) continue;
    if (key != nullptr) *key = member;
    return &shares[member];
  }
  return nullptr;
}

bool IsFolder(const std::string& path) {
  struct stat info {};
  return stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

std::string Quoted(const std::string& text) { return "\"" + text + "\""; }

std::string NameOf(const Json::Value& share, const std::string& fallback) {
  return share["name"].isString() ? share["name"].asString() : fallback;
}

}  // namespace

Json::Value SharesFromList(const Json::Value& data) {
  if (!data.isObject() || !data["shares"].isArray()) return Json::Value();
  Json::Value shares(Json::objectValue);
  // Names seen, folded as strcasecmp compares them: one look each, so a
  // file of thousands of shares costs no more than its length.
  std::unordered_set<std::string> seen;
  for (const Json::Value& share : data["shares"]) {
    if (!share["name"].isString()) continue;
    const std::string name = share["name"].asString();
    std::string folded = name;
    for (char& c : folded) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    // The first of two sections of one name is the one listed and edited.
    if (seen.insert(folded).second) shares[name] = share;
  }
  return shares;
}

Json::Value ShareTouchedBy(const Json::Value& shares, const Json::Value& params) {
  if (!shares.isObject() || !params.isObject() || !params["name"].isString()) return Json::Value();
  Json::Value part(Json::objectValue);
  const std::string name = params["name"].asString();
  if (const Json::Value* share = ShareNamed(shares, name)) part[NameOf(*share, name)] = *share;
  return part;
}

RestoreStep PlanShareRestore(const RestoreCase& restore, const Json::Value& entryRequest,
                             const Json::Value& current) {
  RestoreStep step;
  const std::string entry = "entry " + std::to_string(restore.entryId);
  if (!restore.before.isObject() || !entryRequest.isObject() || !entryRequest["name"].isString()) {
    step.refusal = entry + " holds no share from before the call (it could not be read then)";
    return step;
  }
  if (!current.isObject()) {
    step.refusal = "the current shares could not be read";
    return step;
  }
  const std::string name = entryRequest["name"].asString();
  std::string key = name;  // the entry's own, so that one change names the share
  const Json::Value* old = ShareNamed(restore.before, name, &key);
  const Json::Value* now = ShareNamed(current, name, old == nullptr ? &key : nullptr);
  step.now = Json::Value(Json::objectValue);
  if (now != nullptr) step.now[key] = *now;

  if (old == nullptr) {  // the entry created the share: the way back removes it
    if (now == nullptr) {
      step.refusal = "the share " + Quoted(name) + " does not exist now, as before " + entry +
                     ": there is nothing to restore";
      return step;
    }
    step.method = "remove";
    step.request["name"] = NameOf(*now, name);
    return step;
  }

  step.method = "set";
  step.request["name"] = now != nullptr ? NameOf(*now, name) : NameOf(*old, name);
  for (const std::string& field : old->getMemberNames()) {
    if (field == "name" || field == kOther) continue;
    if (now != nullptr && (*now)[field] == (*old)[field]) continue;
    step.request[field] = (*old)[field];
  }
  if (step.request.isMember("path") && !IsFolder(step.request["path"].asString())) {
    step.refusal = "the folder " + Quoted(step.request["path"].asString()) + " of the share " +
                   Quoted(name) + " no longer exists: create it first, then restore";
    step.method.clear();
    return step;
  }
  const Json::Value& oldOther = (*old)[kOther];
  const Json::Value noOther(Json::objectValue);
  const Json::Value& nowOther = now != nullptr ? (*now)[kOther] : noOther;
  const bool hadOther = oldOther.isObject() && !oldOther.empty();
  if (oldOther != nowOther && (hadOther || (nowOther.isObject() && !nowOther.empty()))) {
    step.notRestored.emplace_back(
        kOther, "the share's parameters outside its fields are written by hand, never by a "
                "set: they stay as they are now");
  }
  return step;
}

}  // namespace zevo::profiles::smb_share
