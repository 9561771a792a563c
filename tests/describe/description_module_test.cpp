// The description of the API's keys (describe/) against the module: every
// key, limit, pair and range it states holds in real calls through the
// module's table, in every version. The cases are made from the description
// as the server serves it, so a row added there is tested here.
#include <set>
#include <string>
#include <vector>

#include "describe/description_json.h"
#include "profiles/profile_list.h"
#include "tests/module/set_support.h"

namespace zevo::test {
namespace {

// Turns the served description into get and set calls on the module and checks the replies and the
// document read back. The helpers build on each other: Set fills in the required keys,
// SetWithPartners adds the partners that let a value take effect, and ExpectRefused compares the
// whole document before and after. Settings stay stored between the steps of a test, so many steps
// put the old value back or first store the state they need. A flag missing from the description
// reads as null from a const Json::Value, and so compares unequal to true.
constexpr char kApi[] = "ZEVO.Core.FileServ.SMB";

// The empty indentation puts the JSON on one line, which keeps traces and failure messages
// readable.
std::string Text(const Json::Value& value) {
  Json::StreamWriterBuilder builder;
  builder["indentation"] = "";
  return Json::writeString(builder, value);
}

// One tree a version: the cases of a version change its settings in turn.
class DescriptionTest : public SetTest, public ::testing::WithParamInterface<int> {
 protected:
  // With the service off, a set restarts and reloads nothing: its outcome is
  // the module's checks and writes alone.
  void SetUp() override {
    SetTest::SetUp();
    Json::Value off(Json::objectValue);
    off["enable_samba"] = false;
    const Reply reply = Call(GetParam(), "set", off);
    // A fatal failure in SetUp makes gtest skip the test body, so no case runs with the service
    // still on.
    ASSERT_TRUE(reply.success) << reply;
  }

  static Json::Value Describe(int version) {
    return describe::DescriptionJson(profiles::KeysOf(kApi), std::to_string(version));
  }

  // The result refers into `description`, which must outlive it: keep the description in a named
  // variable rather than passing a temporary. An unknown name records a failure and yields a
  // static null, so the caller's reference stays valid and the test goes on.
  static const Json::Value& KeyOf(const Json::Value& description, const std::string& name) {
    for (const Json::Value& key : description["keys"]) {
      if (key["name"] == name) return key;
    }
    ADD_FAILURE() << "no key " << name;
    static const Json::Value kNone;
    return kNone;
  }

  // The check is an EXPECT because gtest's ASSERT macros can return only from functions that
  // return void.
  Json::Value Document(int version) {
    const Reply reply = Call(version, "get");
    EXPECT_TRUE(reply.success) << reply;
    return reply.data;
  }

  // A set carrying the required keys as they are now and `extra`.
  Reply Set(int version, const Json::Value& extra) {
    const Json::Value now = Document(version);
    const Json::Value description = Describe(version);
    Json::Value params(Json::objectValue);
    for (const Json::Value& key : description["keys"]) {
      // A set without a required key is refused, so each one is sent with its stored value and
      // changes nothing by itself.
      if (key["required"] == true) params[key["name"].asString()] = now[key["name"].asString()];
    }
    // Copied last, so a required key that is also in `extra` goes out with the value from `extra`.
    for (const std::string& name : extra.getMemberNames()) params[name] = extra[name];
    return Call(version, "set", params);
  }

  // `key` = `value` with the keys it is taken together with: partners that a
  // lone key needs on are on, the others as they are now.
  Reply SetWithPartners(int version, const std::string& key, const Json::Value& value) {
    const Json::Value description = Describe(version);
    const Json::Value now = Document(version);
    Json::Value extra(Json::objectValue);
    for (const Json::Value& pair : description["together"]) {
      if (pair["key"] != key) continue;
      const std::string with = pair["with"].asString();
      // With either of these two words the key takes effect only beside a partner that is on, so
      // the partner's stored value would not do.
      const bool needsOn = pair["alone"] == "ignored" || pair["alone"] == "applied_while_partner_on";
      extra[with] = needsOn ? Json::Value(true) : now[with];
      // On is refused while the partner's text is empty, so an empty partner gets a placeholder
      // path; one that already has a value keeps it.
      if (pair["alone"] == "needs_partner_value" && now[with] == "") extra[with] = "/described/";
    }
    extra[key] = value;
    return Set(version, extra);
  }

  // A value of `key` other than `current` that the description allows.
  static Json::Value OtherValue(const Json::Value& key, const Json::Value& current) {
    // The result differs from `current` so that a set that was taken can be told from one that was
    // ignored. True gives false; of the integers 1, 2, 3 with 1 current, 2 is chosen; a text
    // already equal to "DESCRIBED" gives "DESCRIBED2". An integer key needs a listed value other
    // than the current one, or it falls through to the text.
    if (key["type"] == "boolean") return !current.asBool();
    if (key["type"] == "integer") {
      for (const Json::Value& value : key["values"]) {
        if (value != current) return value;
      }
    }
    return current == "DESCRIBED" ? "DESCRIBED2" : "DESCRIBED";
  }

  // Values of other JSON types: for a boolean also a number, for an integer
  // also a fraction and a boolean (none of them converted).
  static std::vector<Json::Value> WrongTypes(const Json::Value& key) {
    // Null is left out here because it has a check of its own, being refused for some keys and
    // taken as absent for others.
    Json::Value array(Json::arrayValue);
    array.append(1);
    const Json::Value object(Json::objectValue);
    if (key["type"] == "string") return {5, true, array, object};
    if (key["type"] == "integer") return {"1", 1.5, true, array, object};
    // Such a boolean key also accepts numbers, so 1 is no wrong type for it and is dropped from
    // the list.
    if (key["numbers_taken"] == true) return {"true", array, object};
    return {"true", 1, array, object};
  }

  // With `with` switched to `partner`, a set of another value of `key` alone
  // is taken, and changes the key only when `applied`.
  void ExpectLoneKey(int version, const Json::Value& key, const std::string& with, bool partner,
                     bool applied) {
    SCOPED_TRACE(with + (partner ? " on" : " off"));
    // The partner is stored by a set of its own first, so the lone set below can leave it out and
    // still meet it in the wanted state.
    ASSERT_TRUE(SetWithPartners(version, with, partner).success);
    const std::string name = key["name"].asString();
    // Read after the partner was switched, since that set may have changed other keys too.
    const Json::Value before = Document(version);
    Json::Value lone(Json::objectValue);
    lone[name] = OtherValue(key, before[name]);
    // The set succeeds in both cases; only the value read back tells whether the key was applied
    // or ignored.
    EXPECT_TRUE(Set(version, lone).success);
    EXPECT_EQ(Document(version)[name], applied ? lone[name] : before[name]);
  }

  // `name` = `value` with its partners as they are now.
  Json::Value WithPartnersAsNow(const Json::Value& description, int version,
                                const std::string& name, const Json::Value& value) {
    Json::Value extra(Json::objectValue);
    const Json::Value now = Document(version);
    for (const Json::Value& pair : description["together"]) {
      if (pair["key"] == name) extra[pair["with"].asString()] = now[pair["with"].asString()];
    }
    extra[name] = value;
    return extra;
  }

  // A refusal with the described code that leaves the settings as they were.
  void ExpectRefused(int version, const Json::Value& extra, const Json::Value& code) {
    // The whole document is compared, not just the keys sent, so a refused set that had already
    // written some other key would fail here.
    const Json::Value before = Document(version);
    const Reply reply = Set(version, extra);
    EXPECT_FALSE(reply.success) << Text(extra);
    EXPECT_EQ(reply.code, code.asInt()) << Text(extra) << reply;
    EXPECT_EQ(Document(version), before) << Text(extra);
  }
};

TEST_P(DescriptionTest, DescribesExactlyTheKeysOfTheDocument) {
  const int version = GetParam();
  {
    const Json::Value description = Describe(version);
    ASSERT_TRUE(description.isObject());
    EXPECT_EQ(description["api"], kApi);
    EXPECT_EQ(description["version"], version);
    std::set<std::string> described;
    for (const Json::Value& key : description["keys"]) described.insert(key["name"].asString());
    // Comparing two sets catches both directions: a key that is described but not reported, and
    // one reported but not described.
    std::set<std::string> reported;
    for (const std::string& name : Document(version).getMemberNames()) reported.insert(name);
    // enable_adserver is reported on a domain controller only.
    reported.insert("enable_adserver");
    EXPECT_EQ(described, reported);
    for (const Json::Value& pair : description["together"]) {
      // Each count is 0 or 1, so a sum of 2 means that both ends of the pair are described keys.
      EXPECT_EQ(described.count(pair["key"].asString()) + described.count(pair["with"].asString()),
                2u) << Text(pair);
    }
    // The range test takes its levels from the low key's values and compares them as integers,
    // which relies on both ends being integer keys.
    for (const Json::Value& range : description["ranges"]) {
      EXPECT_EQ(KeyOf(description, range["low"].asString())["type"], "integer");
      EXPECT_EQ(KeyOf(description, range["high"].asString())["type"], "integer");
    }
  }
}

TEST(DescriptionLookupTest, OnlyTheDescribedVersionsOfTheApi) {
  // The version is matched as exact text: "03" and "3 " would both pass as 3 if they were parsed
  // leniently, while "0" and "4" lie just outside the versions tested.
  for (const char* version : {"0", "4", "03", "3 ", "x", ""}) {
    EXPECT_TRUE(describe::DescriptionJson(profiles::KeysOf(kApi), version).isNull()) << version;
  }
  EXPECT_TRUE(describe::DescriptionJson(profiles::KeysOf("ZEVO.Other"), "1").isNull());
}

// Runs each key through the checks that fit its flags. Read-only, required and unavailable keys
// end early with `continue`, so the later checks for numbers, nulls and allowed values see just
// the keys that can be freely set.
TEST_P(DescriptionTest, EachKeyTakesItsTypeAndValuesAndRefusesOthers) {
  const int version = GetParam();
  const Json::Value description = Describe(version);
  {
    for (const Json::Value& key : description["keys"]) {
      const std::string name = key["name"].asString();
      SCOPED_TRACE("version " + std::to_string(version) + " " + name);
      const Json::Value now = Document(version)[name];
      if (key["read_only"] == true) {
        // Taken and ignored.
        const Json::Value before = Document(version);
        Json::Value extra(Json::objectValue);
        // A key missing from the document reads as null, whose asBool() is false, so it is sent as
        // true. The document must stay the same in either case.
        extra[name] = !now.asBool();
        const Reply reply = Set(version, extra);
        EXPECT_TRUE(reply.success) << reply;
        EXPECT_EQ(Document(version), before);
        continue;
      }
      if (key["required"] == true) {
        // Missing, or of another type.
        const Json::Value before = Document(version);
        // The list begins with an empty object, the request in which the key is missing. A boolean
        // key that takes no numbers adds four wrong types, which makes five requests.
        std::vector<Json::Value> requests = {Json::Value(Json::objectValue)};
        for (const Json::Value& wrong : WrongTypes(key)) {
          requests.emplace_back(Json::objectValue);
          requests.back()[name] = wrong;
        }
        for (const Json::Value& request : requests) {
          // Sent through Call because Set would fill in the required key with its stored value and
          // so hide that it is missing.
          EXPECT_EQ(Call(version, "set", request).code, key["refused_with"].asInt()) << Text(request);
        }
        EXPECT_EQ(Document(version), before);
        continue;
      }
      for (const Json::Value& wrong : WrongTypes(key)) {
        ExpectRefused(version, WithPartnersAsNow(description, version, name, wrong),
                      key["refused_with"]);
      }
      if (key["available"] == false) {
        // What this Samba cannot do: on is refused, and off is taken.
        EXPECT_TRUE(key["why"].isString() && !key["why"].asString().empty());
        // Here the type is right and the capability is missing, so the expected code is 2001 and
        // not the key's own refused_with.
        ExpectRefused(version, WithPartnersAsNow(description, version, name, true), 2001);
        if (key["numbers_taken"] == true) {
          ExpectRefused(version, WithPartnersAsNow(description, version, name, 1), 2001);
        }
        const Reply reply = SetWithPartners(version, name, false);
        EXPECT_TRUE(reply.success) << reply;
        EXPECT_EQ(Document(version)[name], false);
        continue;
      }
      if (key["numbers_taken"] == true) {
        // A number is taken as a boolean.
        const Reply reply = SetWithPartners(version, name, now.asBool() ? 0 : 1);
        EXPECT_TRUE(reply.success) << reply;
        // Json::Value compares types as well as values, so the number sent has to read back as a
        // boolean: with true stored, 0 is sent and false is expected, not 0.
        EXPECT_EQ(Document(version)[name], !now.asBool());
        // The old value goes back so that `now` is again what is stored when the checks below use
        // it.
        SetWithPartners(version, name, now);
      }
      // A null is refused where the description says so, else taken as absent.
      const Json::Value withNull = WithPartnersAsNow(description, version, name, Json::Value());
      if (key["null_refused"] == true) {
        ExpectRefused(version, withNull, key["refused_with"]);
      } else {
        // The partners are sent with their stored values, so if the null counts as absent the
        // whole document has to stay equal.
        const Json::Value before = Document(version);
        const Reply reply = Set(version, withNull);
        EXPECT_TRUE(reply.success) << reply;
        EXPECT_EQ(Document(version), before);
      }
      std::vector<Json::Value> allowed;
      if (key.isMember("values")) {
        for (const Json::Value& value : key["values"]) allowed.push_back(value);
        // This relies on the values being listed from lowest to highest: for 1, 2, 3 the numbers
        // tried are 0 and 4. Gaps inside the list are not tried.
        for (const int outside : {key["values"][0].asInt() - 1,
                                  key["values"][key["values"].size() - 1].asInt() + 1}) {
          ExpectRefused(version, WithPartnersAsNow(description, version, name, outside),
                        key["refused_with"]);
        }
      } else {
        allowed.push_back(OtherValue(key, now));
      }
      // Each allowed value is taken and read back; then the old one again.
      for (const Json::Value& value : allowed) {
        const Reply reply = SetWithPartners(version, name, value);
        EXPECT_TRUE(reply.success) << Text(value) << reply;
        EXPECT_EQ(Document(version)[name], value);
        // Without this the next value would start from the last one tried, and the following key
        // would meet changed settings.
        SetWithPartners(version, name, now);
      }
    }
  }
}

TEST_P(DescriptionTest, TextsAreHeldToTheirLimits) {
  const int version = GetParam();
  {
    const Json::Value description = Describe(version);
    for (const Json::Value& key : description["keys"]) {
      if (key["type"] != "string") continue;
      const std::string name = key["name"].asString();
      SCOPED_TRACE("version " + std::to_string(version) + " " + name);
      // The text goes out without the key's partners, so a bad text has to be refused even with no
      // partner beside it.
      const auto refused = [&](const std::string& text) {
        Json::Value extra(Json::objectValue);
        extra[name] = text;
        ExpectRefused(version, extra, key["refused_with"]);
      };
      // The text must read back exactly as sent, so one that was silently trimmed or cut short
      // fails as well.
      const auto taken = [&](const std::string& text) {
        const Reply reply = SetWithPartners(version, name, text);
        EXPECT_TRUE(reply.success) << text.substr(0, 40) << " " << reply;
        EXPECT_EQ(Document(version)[name], text) << text.substr(0, 40);
      };
      if (key.isMember("max_bytes")) {
        const std::string::size_type most = key["max_bytes"].asUInt();
        taken(std::string(most, 'A'));
        refused(std::string(most + 1, 'A'));
        // The letter takes two bytes in UTF-8. With a limit of 5 the loop stops at three letters,
        // 6 bytes: too long in bytes, though a count of letters would let it pass.
        std::string twoByteLetters;  // bytes count, not letters
        while (twoByteLetters.size() <= most) twoByteLetters += "\xc3\xa9";
        refused(twoByteLetters);
      } else {
        // With no limit described, a long text must be stored whole.
        taken(std::string(4000, 'A'));
      }
      if (key["one_line"] == true) {
        // The text with a NUL is given its length of 3, since the constructor would otherwise stop
        // at the NUL and leave a plain "A". A backslash is refused at the end, also with blanks
        // after it, but taken in the middle as the last case shows.
        for (const std::string& text : {std::string("A\nB"), std::string("A\rB"),
                                       std::string("A\0B", 3), std::string("A\\"),
                                       std::string("A\\  ")}) {
          refused(text);
        }
        taken("A \\ B");
      }
      if (key["no_outer_blanks"] == true) {
        for (const std::string& text : {std::string(" A"), std::string("A "),
                                       std::string("\tA"), std::string("A\t")}) {
          refused(text);
        }
        // For a key that is also not_blank, the blank texts are tried further down.
        if (key["not_blank"] != true) refused("   ");
        taken("A B");
      }
      if (key["not_blank"] == true) {
        refused("");
        refused("  \t");
      } else if (key["empty_ignored"] == true) {
        // A known text is stored first; if the value were already empty, an ignored empty text
        // could not be told from a stored one.
        taken("KEPT");
        const Reply reply = SetWithPartners(version, name, "");
        EXPECT_TRUE(reply.success) << reply;
        EXPECT_EQ(Document(version)[name], "KEPT");
      } else {
        taken("");
      }
    }
  }
}

// Each word in "alone" has its own branch, which first stores the state in which that word's
// effect can be seen and then sends the key without its partner.
TEST_P(DescriptionTest, AKeySentWithoutItsPartnerDoesWhatTheDescriptionSays) {
  const int version = GetParam();
  {
    const Json::Value description = Describe(version);
    for (const Json::Value& pair : description["together"]) {
      const std::string key = pair["key"].asString();
      const std::string with = pair["with"].asString();
      const std::string alone = pair["alone"].asString();
      SCOPED_TRACE("version " + std::to_string(version) + " " + key + " without " + with);
      const Json::Value& keyDescription = KeyOf(description, key);
      Json::Value lone(Json::objectValue);
      if (alone == "refused") {
        lone[key] = OtherValue(keyDescription, Document(version)[key]);
        ExpectRefused(version, lone, keyDescription["refused_with"]);
      } else if (alone == "ignored") {
        // The partner is on in the store, so the key stays unchanged because the partner is
        // missing from the request and not because it is off.
        ExpectLoneKey(version, keyDescription, with, true, false);
      } else if (alone == "switches_partner_off") {
        // Both are switched on first, and the partner is checked to be on, so that finding it off
        // afterwards is the work of the lone set.
        Json::Value bothOn(Json::objectValue);
        bothOn[key] = true;
        bothOn[with] = true;
        ASSERT_TRUE(Set(version, bothOn).success);
        ASSERT_EQ(Document(version)[with], true);
        lone[key] = true;
        EXPECT_TRUE(Set(version, lone).success);
        EXPECT_EQ(Document(version)[with], false);
      } else if (alone == "applied_while_partner_on") {
        // The same lone set is tried in both states of the partner: dropped while it is off,
        // applied while it is on.
        ExpectLoneKey(version, keyDescription, with, false, false);
        ExpectLoneKey(version, keyDescription, with, true, true);
      } else if (alone == "needs_partner_value") {
        // Off, with nothing stored: on alone is refused; with a value
        // stored, on alone is taken.
        Json::Value off(Json::objectValue);
        off[key] = false;
        ASSERT_TRUE(Set(version, off).success);
        // The refusal can be shown only while the partner's text is empty; with a value already
        // stored this step is skipped.
        if (Document(version)[with] == "") {
          lone[key] = true;
          ExpectRefused(version, lone, keyDescription["refused_with"]);
        }
        // SetWithPartners supplies a path if none is stored. Then the key goes off and on again
        // with "/kept/", so the lone set below finds a value in the store.
        ASSERT_TRUE(SetWithPartners(version, key, true).success);
        ASSERT_TRUE(Set(version, off).success);
        Json::Value withValue(Json::objectValue);
        withValue[key] = true;
        withValue[with] = "/kept/";
        ASSERT_TRUE(Set(version, withValue).success);
        lone[key] = true;
        EXPECT_TRUE(Set(version, lone).success);
        EXPECT_EQ(Document(version)[key], true);
      } else {
        // A word with no branch here fails the test instead of passing unchecked. A new one needs
        // a branch and perhaps a case in SetWithPartners.
        ADD_FAILURE() << "unknown alone: " << alone;
      }
    }
  }
}

TEST_P(DescriptionTest, RangesAndKeptValuesHold) {
  const int version = GetParam();
  {
    const Json::Value description = Describe(version);
    for (const Json::Value& range : description["ranges"]) {
      const Json::Value& values = KeyOf(description, range["low"].asString())["values"];
      SCOPED_TRACE(Text(range));
      // Every pair of levels is tried, with the low key's list used for both ends. For 1, 2, 3
      // that makes nine sets: the three with low above high are refused, the six others taken,
      // equal ends included.
      for (const Json::Value& low : values) {
        for (const Json::Value& high : values) {
          Json::Value extra(Json::objectValue);
          extra[range["low"].asString()] = low;
          extra[range["high"].asString()] = high;
          if (low.asInt() > high.asInt()) {
            ExpectRefused(version, extra, range["refused_with"]);
          } else {
            EXPECT_TRUE(Set(version, extra).success) << Text(extra);
          }
        }
      }
      // Leaves the range fully open, so that the bounds stored by the last pair do not get in the
      // way of the sets that follow.
      Json::Value widest(Json::objectValue);
      widest[range["low"].asString()] = values[0];
      widest[range["high"].asString()] = values[values.size() - 1];
      ASSERT_TRUE(Set(version, widest).success);
    }
    for (const Json::Value& key : description["keys"]) {
      if (!key.isMember("kept_while")) continue;
      const Json::Value& kept = key["kept_while"];
      const std::string name = key["name"].asString();
      const std::string other = kept["key"].asString();
      SCOPED_TRACE(name + " while " + other);
      for (const Json::Value& otherValue : KeyOf(description, other)["values"]) {
        bool keeps = false;
        // True when the other key's value is among those that let this key keep its own; with any
        // other value the key must read back as "otherwise".
        for (const Json::Value& value : kept["values"]) keeps = keeps || value == otherValue;
        for (const Json::Value& value : key["values"]) {
          // The other key carried along, or as stored by an earlier set.
          Json::Value extra(Json::objectValue);
          extra[name] = value;
          extra[other] = otherValue;
          ASSERT_TRUE(Set(version, extra).success) << Text(extra);
          EXPECT_EQ(Document(version)[name], keeps ? value : kept["otherwise"]) << Text(extra);
          // Sent without the other key, which is still stored from the set just above, so the rule
          // must also hold against the stored value.
          Json::Value alone(Json::objectValue);
          alone[name] = value;
          ASSERT_TRUE(Set(version, alone).success) << Text(alone);
          EXPECT_EQ(Document(version)[name], keeps ? value : kept["otherwise"])
              << Text(alone) << " with " << other << " stored as " << Text(otherValue);
        }
      }
      // Every set of the versions that reset it, whatever it carries.
      for (const Json::Value& resetBy : kept["reset_by_versions"]) {
        Json::Value keeping(Json::objectValue);
        keeping[other] = kept["values"][0];
        // Ends with the last listed value that differs from "otherwise", because a reset to the
        // value already stored could not be seen.
        for (const Json::Value& value : key["values"]) {
          if (value != kept["otherwise"]) keeping[name] = value;
        }
        ASSERT_TRUE(Set(version, keeping).success) << Text(keeping);
        ASSERT_EQ(Document(version)[name], keeping[name]);
        // Carries nothing but enable_samba at its stored value, so the reset comes from the set of
        // that version itself and not from a key in it.
        Json::Value plain(Json::objectValue);
        plain["enable_samba"] = Document(resetBy.asInt())["enable_samba"];
        ASSERT_TRUE(Call(resetBy.asInt(), "set", plain).success) << "version " << resetBy;
        EXPECT_EQ(Document(version)[name], kept["otherwise"]) << "after a set of version " << resetBy;
      }
    }
  }
}

// A key that moves the highest value of a range whose low side another
// version sets: refused while the stored low side is above what it would
// leave, taken once the low side is down.
TEST_P(DescriptionTest, FloorsSetByAnotherVersionHold) {
  const int version = GetParam();
  const Json::Value description = Describe(version);
  for (const Json::Value& floor : description["floors"]) {
    const std::string name = floor["key"].asString();
    const int lowVersion = floor["low_version"].asInt();
    SCOPED_TRACE(Text(floor));
    // Held in a variable because `levels` refers into it until the end of the loop body.
    const Json::Value lowDescription = Describe(lowVersion);
    const Json::Value& levels = KeyOf(lowDescription, floor["low"].asString())["values"];
    // The low side as high as it goes, the range of one level at the top.
    Json::Value top(Json::objectValue);
    top["enable_samba"] = Document(lowVersion)["enable_samba"];
    // The high end goes up together with the low one, since a low above the high is refused. With
    // levels 1 to 3 both are sent as 3.
    for (const Json::Value& range : lowDescription["ranges"]) {
      if (range["low"] == floor["low"]) top[range["high"].asString()] = levels[levels.size() - 1];
    }
    top[floor["low"].asString()] = levels[levels.size() - 1];
    ASSERT_TRUE(Call(lowVersion, "set", top).success) << Text(top);
    const Json::Value& key = KeyOf(description, name);
    // Chosen after the set above, from the value stored now, so that the request really asks for a
    // change.
    const Json::Value lowered = OtherValue(key, Document(version)[name]);
    Json::Value withPartners = WithPartnersAsNow(description, version, name, lowered);
    for (const Json::Value& pair : description["together"]) {
      // A key with this word has no effect without its partner, so the partner is sent as on and
      // the change gets as far as the floor check.
      if (pair["key"] == name && pair["alone"] == "ignored") withPartners[pair["with"].asString()] = true;
    }
    ExpectRefused(version, withPartners, floor["refused_with"]);
    // With the low side at the bottom, the same set is taken.
    top[floor["low"].asString()] = levels[0];
    ASSERT_TRUE(Call(lowVersion, "set", top).success) << Text(top);
    EXPECT_TRUE(Set(version, withPartners).success) << Text(withPartners);
    EXPECT_EQ(Document(version)[name], lowered);
  }
}

// Each DescriptionTest case runs once for every version listed here. A further version has to be
// added here, and "4" then no longer belongs among the unknown ones in the lookup test.
INSTANTIATE_TEST_SUITE_P(EveryVersion, DescriptionTest, ::testing::Values(1, 2, 3),
                         [](const ::testing::TestParamInfo<int>& param) {
                           return "Version" + std::to_string(param.param);
                         });

}  // namespace
}  // namespace zevo::test
