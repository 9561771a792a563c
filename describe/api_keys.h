// The keys a client may send to each version of an API, in one place: what
// the module takes (JSON type, values, text limits, the keys it takes only
// together, the range rule) and, for the administration page, the group,
// label and one-line help of each key. The server serves it as JSON
// (description_json.h), the restore reads its pairs from it, the page builds
// its form from it, and tests/describe holds it against the module.
#pragma once

namespace zevo::describe {

// Versions a row belongs to, as a set of bits (1 << version).
using Versions = unsigned;
inline constexpr Versions kVersion1 = 1u << 1;
inline constexpr Versions kVersion2 = 1u << 2;
inline constexpr Versions kVersion3 = 1u << 3;
inline constexpr Versions kEveryVersion = kVersion1 | kVersion2 | kVersion3;

bool InVersion(Versions versions, int version);

// kSwitch: a boolean that also takes a number, as a boolean (non-zero on).
// kNames: an array of names (strings); kObject: an object of texts.
enum class KeyType { kBoolean, kSwitch, kInteger, kString, kNames, kObject };

enum class Access {
  kOptional,  // taken when present (a null value counts as absent)
  kNotNull,   // optional, but a null value is refused, not taken as absent
  kRequired,  // every set carries it
  kReadOnly,  // get reports it; a set ignores it
};

// One value an integer key takes, with the name people see. A list of them
// ends with the row whose label is null.
struct Choice {
  int value;
  const char* label;
};

// What a string key's text must be.
struct TextRule {
  int maxBytes;      // at most this many bytes of UTF-8; 0: no limit of its own
  bool oneLine;      // no CR, LF or NUL, nor a backslash at its end (before blanks)
  // Blanks are space, tab, vertical tab and form feed, as the module counts them.
  bool notBlank;     // neither empty nor blanks only
  bool emptyIgnored; // "" is taken and changes nothing
  bool noOuterBlanks; // no blank at its start or end: Samba trims them
};

// The module keeps a key's setting only while another key holds one of some
// values: a set that leaves that other key with another value (carried, or
// as stored) returns the key to `otherwise`, and so does every set of the
// versions in `resetBy`.
struct KeptWhile {
  const char* key;
  const Choice* values;  // ended by a null label
  int otherwise;
  Versions resetBy;
};

// Every key of the API that a client meets in its settings document.
struct KeyRow {
  const char* name;           // null ends the table
  Versions versions;
  KeyType type;
  Access access;
  const Choice* choices;      // integer keys: the values taken; else null
  const TextRule* text;       // string keys; else null
  int refusedWith;            // the error code of a value outside this row
  const KeptWhile* keptWhile; // null: kept whatever the other keys hold
  // For the page: the group heading the key stands under (null: not shown),
  // its label, its one-line help and, with keptWhile, what it says while the
  // key is not offered.
  const char* group;
  const char* label;
  const char* help;
  const char* unavailable;
};

// What a key of a pair does when a set carries it without its partner.
enum class Alone {
  kRefused,                // the set is refused
  kIgnored,                // the key changes nothing
  kSwitchesPartnerOff,     // the partner is switched off
  kAppliedWhilePartnerOn,  // taken only while the partner is already on
  kNeedsPartnerValue,      // on is refused unless the partner is sent, or stored, not empty
};

// A key the module takes only along with another: a client that changes
// `key` sends `with` too.
struct Together {
  const char* key;  // null ends the table
  const char* with;
  Alone alone;
  Versions versions;
};

// Two integer keys that must keep low <= high, with the values that the set
// leaves (a side the set does not carry keeps its current value).
struct Range {
  const char* low;  // null ends the table
  const char* high;
  int refusedWith;
  Versions versions;
};

// A key of a version that shows no lower bound of its own but moves the
// highest value of a range whose low side another version sets: a set whose
// `key` would leave the highest value below the stored `low` (key `low` of
// version `lowVersion`) is refused.
struct Floor {
  const char* key;  // null ends the table
  const char* low;
  int lowVersion;
  int refusedWith;
  Versions versions;
};

// A key the installed Samba may be unable to do: where it knows neither
// `parameter` nor ships `vfsModule` (null: no module does it), the key is
// described as not available, with `why`, and turning it on is refused.
struct NeedsSamba {
  const char* key;  // null ends the table
  const char* parameter;
  const char* vfsModule;
  const char* why;
};

struct ApiKeys {
  const char* api;
  Versions versions;
  const KeyRow* keys;
  const Together* together;
  const Range* ranges;
  const Floor* floors;
  const NeedsSamba* needsSamba;
};

}  // namespace zevo::describe
