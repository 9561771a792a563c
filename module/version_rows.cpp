// The versions of the API as rows (see version_rows.h).
#include "module/version_rows.h"

#include "common/log_lines.h"

namespace smb {
namespace {

constexpr const char* kOneSwitch[] = {"enable_smb2_and_large_mtu", nullptr};
constexpr const char* kTwoSwitches[] = {"enable_smb2", "enable_large_mtu", nullptr};
constexpr const char* kNoSwitches[] = {nullptr};

// version, protocol style, encryption, protocol switches, wrong-type line.
constexpr VersionRow kVersionRows[] = {
    {1, ProtocolStyle::kOneSwitch, false, kOneSwitch, line::kInvalidTypeV1},
    {2, ProtocolStyle::kTwoSwitches, false, kTwoSwitches, line::kInvalidTypeV2V3},
    {3, ProtocolStyle::kLevelRange, true, kNoSwitches, line::kInvalidTypeV2V3},
    {0, ProtocolStyle::kOneSwitch, false, kNoSwitches, 0},
};

// Encryption is kept only while SMB3 is served, which only the level range
// tells (the switches top out below it).
constexpr bool EncryptionOnlyWithLevelRange() {
  for (const VersionRow* row = kVersionRows; row->version != 0; ++row) {
    if (row->encryption && row->protocol != ProtocolStyle::kLevelRange) return false;
  }
  return true;
}
static_assert(EncryptionOnlyWithLevelRange(), "encryption needs the level range");

}  // namespace

const VersionRow* FindVersionRow(int version) {
  for (const VersionRow* row = kVersionRows; row->version != 0; ++row) {
    if (row->version == version) return row;
  }
  return nullptr;
}

}  // namespace smb
