/*
 * Changes one aspect of a decoded input at a time: the header, one member removed, or one member
 * given a new value. MutateSettings makes that choice, and the value comes from RandomValue, which
 * draws on the number, text and nesting generators. All randomness comes from the caller's
 * generator, so the same seed and input give the same mutation.
 */
#include "fuzz/json_mutator.h"

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

namespace zevo::fuzz {
namespace {

// Every key the module reads in any version, and one it does not know.
constexpr const char* kKeys[] = {
    "enable_samba", "workgroup", "wins", "enable_smb2_and_large_mtu", "enable_smb2",
    "enable_large_mtu", "smb_max_protocol", "smb_min_protocol", "enable_op_lock",
    "enable_local_master_browser", "offline_files_support", "enable_adserver", "enable_dirsort",
    "enable_symlink", "enable_widelink", "enable_msdfs", "enable_reset_on_zero_vc",
    "enable_enhance_log", "enable_vetofile", "vetofile", "enable_mask", "disable_shadow_copy",
    "disable_strict_allocate", "zevo_wildcard_search", "enable_durable_handles",
    "enable_smb2_leases", "enable_zevo_catia", "smb_encrypt_transport", "unknown_key",
    nullptr,
};

// Pieces of texts: each one is one that Samba or the files treat specially.
constexpr const char* kTextPieces[] = {
    "OFFICE", "10.0.0.1", "/*.tmp/", "\n", "\r", "\r\n", "\\", " \\", "%m", "%U", "%S",
    "include = /etc/passwd", "[homes]", "[global]", "=", "#", ";", "\t", " ", "\"", "'", "\xff",
    "\xe2\x80\xa8", nullptr,
};

// Deduces the array's length at compile time and leaves out the closing null, which must never be
// drawn: appending it to a string as a text piece would be undefined behaviour.
template <typename T, size_t N>
size_t CountOf(const T (&)[N]) {
  return N - 1;  // without the sentinel
}

// Yields 0 to `bound` - 1. `bound` must not be zero, since the remainder would then be undefined.
size_t Below(std::minstd_rand& random, size_t bound) { return random() % bound; }

std::string RandomText(std::minstd_rand& random) {
  std::string text;
  const size_t pieces = Below(random, 4);
  for (size_t i = 0; i < pieces; ++i) text += kTextPieces[Below(random, CountOf(kTextPieces))];
  // The NUL is built by count because a literal "\0tail" would be taken as an empty C string.
  if (Below(random, 8) == 0) text += std::string(1, '\0') + "tail";
  // Lengths around the 1024-byte buffers the settings are read into.
  if (Below(random, 4) == 0) text += std::string(1000 + Below(random, 48), 'W');
  return text;
}

Json::Value RandomNumber(std::minstd_rand& random) {
  switch (Below(random, 10)) {
    case 0: return Json::Value(static_cast<int>(Below(random, 6)) - 1);  // -1 .. 4
    case 1: return Json::Value(std::numeric_limits<int>::max());
    case 2: return Json::Value(std::numeric_limits<int>::min());
    // Widened before the addition, which would overflow in int; the result is 2147483648, one more
    // than int holds.
    case 3: return Json::Value(static_cast<Json::Int64>(std::numeric_limits<int>::max()) + 1);
    case 4: return Json::Value(static_cast<Json::Int64>(std::numeric_limits<int>::min()) - 1);
    case 5: return Json::Value(std::numeric_limits<Json::UInt64>::max());
    case 6: return Json::Value(std::numeric_limits<Json::Int64>::min());
    case 7: return Json::Value(1.5);
    case 8: return Json::Value(1e300);
    default: return Json::Value(static_cast<int>(Below(random, 4)));  // a protocol level
  }
}

// Wraps `true` from the inside out, arrays and objects in turn. Depth 2 gives
// {"enable_samba":[true]}, and an odd depth ends with an array outside.
Json::Value Nested(std::minstd_rand& random) {
  Json::Value value(true);
  const size_t depth = 1 + Below(random, 64);
  for (size_t i = 0; i < depth; ++i) {
    Json::Value outer(i % 2 == 0 ? Json::arrayValue : Json::objectValue);
    if (outer.isArray()) {
      outer.append(value);
    } else {
      outer["enable_samba"] = value;
    }
    value = outer;
  }
  return value;
}

Json::Value RandomValue(std::minstd_rand& random) {
  switch (Below(random, 8)) {
    case 0: return Json::Value(true);
    case 1: return Json::Value(false);
    case 2: return Json::Value();
    case 3: case 4: return RandomNumber(random);
    case 5: case 6: return Json::Value(RandomText(random));
    default: return Nested(random);
  }
}

}  // namespace

void MutateSettings(FuzzInput* input, std::minstd_rand& random) {
  // The steps below work on members, so parameters that are null, an array or a scalar are
  // replaced by an object first. About one object in 32 is also replaced, which lets a grown
  // document start small again.
  if (!input->params.isObject() || Below(random, 32) == 0) {
    input->params = Json::Value(Json::objectValue);
    input->params["enable_samba"] = Below(random, 2) == 0;
  }
  switch (Below(random, 8)) {
    case 0:
      input->version = 1 + static_cast<int>(Below(random, 3));
      input->set = Below(random, 4) != 0;
      input->sambaEnabled = Below(random, 2) == 0;
      return;
    case 1: {
      const std::vector<std::string> members = input->params.getMemberNames();
      // An empty object has nothing to remove and stays as it is; the test also keeps a zero bound
      // from Below.
      if (!members.empty()) input->params.removeMember(members[Below(random, members.size())]);
      return;
    }
    // Six of the eight draws land here. The key is added if absent and overwritten if present.
    default:
      input->params[kKeys[Below(random, CountOf(kKeys))]] = RandomValue(random);
      return;
  }
}

}  // namespace zevo::fuzz
