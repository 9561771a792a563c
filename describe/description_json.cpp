/*
 * Turns the tables that describe one API into JSON for a single version, and into a plain list of
 * key pairs for callers that need no JSON. DescriptionJson resolves the version text to a number
 * first, then one builder per table walks the rows and keeps those whose version set holds that
 * number. The tables carry no length: a walk stops at a row with a null name, key or low, so an
 * API without pairs, ranges or floors still needs a table holding that end row.
 */
#include "describe/description_json.h"

#include <string.h>

#include "platform/samba_facts.h"

namespace zevo::describe {
namespace {

constexpr int kHighestVersion = 31;  // the versions fit one Versions set

// kBoolean and kSwitch share one JSON type; KeyJson tells them apart by adding "numbers_taken" for
// a switch.
const char* TypeName(KeyType type) {
  switch (type) {
    case KeyType::kBoolean: return "boolean";
    case KeyType::kSwitch: return "boolean";
    case KeyType::kInteger: return "integer";
    case KeyType::kString: return "string";
    case KeyType::kNames: return "array";
    case KeyType::kObject: return "object";
  }
  return "";
}

const char* AloneName(Alone alone) {
  switch (alone) {
    case Alone::kRefused: return "refused";
    case Alone::kIgnored: return "ignored";
    case Alone::kSwitchesPartnerOff: return "switches_partner_off";
    case Alone::kAppliedWhilePartnerOn: return "applied_while_partner_on";
    case Alone::kNeedsPartnerValue: return "needs_partner_value";
  }
  return "";
}

// The described version whose decimal text is exactly `text`, or 0.
int VersionOf(const ApiKeys& keys, const std::string& text) {
  for (int version = 1; version <= kHighestVersion; ++version) {
    // The text is compared, not parsed, so odd spellings and overflow need no handling: with
    // version 7 described, "7" gives 7 while "07", "+7" and "7 " give 0.
    if (InVersion(keys.versions, version) && std::to_string(version) == text) return version;
  }
  return 0;
}

Json::Value VersionList(Versions versions) {
  Json::Value list(Json::arrayValue);
  for (int version = 1; version <= kHighestVersion; ++version) {
    if (InVersion(versions, version)) list.append(version);
  }
  return list;
}

// Values and Labels walk the same choices in the same order, so entry i of one belongs to entry i
// of the other. The null label ends the walk, whatever value that last row holds. `choices` itself
// must not be null.
Json::Value Values(const Choice* choices) {
  Json::Value values(Json::arrayValue);
  for (const Choice* choice = choices; choice->label != nullptr; ++choice) {
    values.append(choice->value);
  }
  return values;
}

Json::Value Labels(const Choice* choices) {
  Json::Value labels(Json::arrayValue);
  for (const Choice* choice = choices; choice->label != nullptr; ++choice) {
    labels.append(choice->label);
  }
  return labels;
}

void AddText(const TextRule& text, Json::Value& key) {
  // A limit of 0 or less is left out, so a missing "max_bytes" means that no limit is stated. The
  // flags below are likewise written only when true.
  if (text.maxBytes > 0) key["max_bytes"] = text.maxBytes;
  if (text.oneLine) key["one_line"] = true;
  if (text.notBlank) key["not_blank"] = true;
  if (text.emptyIgnored) key["empty_ignored"] = true;
  if (text.noOuterBlanks) key["no_outer_blanks"] = true;
}

void AddPage(const KeyRow& row, Json::Value& key) {
  if (row.group != nullptr) key["group"] = row.group;
  key["label"] = row.label;
  key["help"] = row.help;
  if (row.unavailable != nullptr) key["unavailable"] = row.unavailable;
}

// Asked of the installed Samba on every description: a Samba that cannot
// be asked counts as able.
void AddAvailability(const NeedsSamba* needs, const KeyRow& row, Json::Value& key) {
  // Unlike the other tables this one may be null, for an API that needs nothing of Samba.
  for (; needs != nullptr && needs->key != nullptr; ++needs) {
    if (strcmp(needs->key, row.name) != 0) continue;
    // Any answer but 0 ends the search without writing "available", so a key without that member
    // is available.
    if (ZEVOSambaParamKnown(needs->parameter) != 0) return;
    // Reached only when the parameter's answer was 0; a shipped module is then enough to keep the
    // key available.
    if (needs->vfsModule != nullptr && ZEVOSambaVfsModuleShipped(needs->vfsModule) > 0) return;
    key["available"] = false;
    key["why"] = needs->why;
    // The first row that names the key decides; later rows for the same key are not looked at.
    return;
  }
}

// Optional members are written only when they apply, so a reader takes a missing one as the
// default. The order of the assignments does not show in the output, since Json::Value keeps its
// members sorted by name.
Json::Value KeyJson(const ApiKeys& keys, const KeyRow& row) {
  Json::Value key(Json::objectValue);
  key["name"] = row.name;
  key["type"] = TypeName(row.type);
  if (row.type == KeyType::kSwitch) key["numbers_taken"] = true;
  if (row.type == KeyType::kNames) key["items"] = "string";
  AddAvailability(keys.needsSamba, row, key);
  if (row.access == Access::kRequired) key["required"] = true;
  if (row.access == Access::kNotNull) key["null_refused"] = true;
  if (row.access == Access::kReadOnly) key["read_only"] = true;
  if (row.choices != nullptr) {
    key["values"] = Values(row.choices);
    key["value_labels"] = Labels(row.choices);
  }
  if (row.text != nullptr) AddText(*row.text, key);
  if (row.keptWhile != nullptr) {
    // Indexing the missing "kept_while" creates it as an object, so it appears only for keys that
    // have the rule.
    key["kept_while"]["key"] = row.keptWhile->key;
    key["kept_while"]["values"] = Values(row.keptWhile->values);
    key["kept_while"]["otherwise"] = row.keptWhile->otherwise;
    key["kept_while"]["reset_by_versions"] = VersionList(row.keptWhile->resetBy);
  }
  if (row.access != Access::kReadOnly) key["refused_with"] = row.refusedWith;
  AddPage(row, key);
  return key;
}

Json::Value Keys(const ApiKeys& keys, int version) {
  Json::Value list(Json::arrayValue);
  for (const KeyRow* row = keys.keys; row->name != nullptr; ++row) {
    if (InVersion(row->versions, version)) list.append(KeyJson(keys, *row));
  }
  return list;
}

// Pairs keep the table's order, and a version without any yields an empty array, not null.
Json::Value TogetherJson(const ApiKeys& keys, int version) {
  Json::Value list(Json::arrayValue);
  for (const Together* pair = keys.together; pair->key != nullptr; ++pair) {
    if (!InVersion(pair->versions, version)) continue;
    Json::Value entry(Json::objectValue);
    entry["key"] = pair->key;
    entry["with"] = pair->with;
    entry["alone"] = AloneName(pair->alone);
    list.append(entry);
  }
  return list;
}

Json::Value Ranges(const ApiKeys& keys, int version) {
  Json::Value list(Json::arrayValue);
  for (const Range* range = keys.ranges; range->low != nullptr; ++range) {
    if (!InVersion(range->versions, version)) continue;
    Json::Value entry(Json::objectValue);
    entry["low"] = range->low;
    entry["high"] = range->high;
    entry["refused_with"] = range->refusedWith;
    list.append(entry);
  }
  return list;
}

Json::Value Floors(const ApiKeys& keys, int version) {
  Json::Value list(Json::arrayValue);
  for (const Floor* floor = keys.floors; floor->key != nullptr; ++floor) {
    if (!InVersion(floor->versions, version)) continue;
    Json::Value entry(Json::objectValue);
    entry["key"] = floor->key;
    entry["low"] = floor->low;
    // Copied as it stands: it need not equal the version being described.
    entry["low_version"] = floor->lowVersion;
    entry["refused_with"] = floor->refusedWith;
    list.append(entry);
  }
  return list;
}

}  // namespace

Json::Value DescriptionJson(const ApiKeys* keys, const std::string& versionText) {
  // The null test comes first because VersionOf takes a reference. Version 0 then stands for both
  // a missing API and an undescribed version.
  const int version = keys == nullptr ? 0 : VersionOf(*keys, versionText);
  if (version == 0) return Json::Value();
  Json::Value description(Json::objectValue);
  description["api"] = keys->api;
  description["version"] = version;
  description["keys"] = Keys(*keys, version);
  description["together"] = TogetherJson(*keys, version);
  description["ranges"] = Ranges(*keys, version);
  description["floors"] = Floors(*keys, version);
  return description;
}

// Takes the version as a number and does not check it against the API's own set: a version that no
// row holds simply gives an empty vector. The texts are copied into strings, so the result does
// not depend on the tables.
std::vector<Pair> PairsOf(const ApiKeys* keys, int version) {
  std::vector<Pair> pairs;
  if (keys == nullptr) return pairs;
  for (const Together* pair = keys->together; pair->key != nullptr; ++pair) {
    if (InVersion(pair->versions, version)) pairs.push_back({pair->key, pair->with});
  }
  return pairs;
}

}  // namespace zevo::describe
