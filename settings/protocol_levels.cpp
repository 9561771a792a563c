// The protocol level table and its two lookups.
#include "settings/protocol_levels.h"

#include <string.h>
#include <strings.h>

namespace smb {

const ProtocolLevel kProtocolLevels[] = {
    {0, "NT1", "SMB1"},
    {1, "SMB2", "SMB2"},
    {2, "SMB2_10", "SMB2 & Large MTU"},
    {3, "SMB3", "SMB3"},
    {kProtocolLevelEnd, nullptr, nullptr},
};

const ProtocolLevel* FindProtocolLevelByConfValue(const char* confValue) {
  // The loop stops on the end row's level, before its null texts could reach strcmp. For an
  // unlisted value the null result makes ReadProtocolLevel keep its fallback.
  for (const ProtocolLevel* row = kProtocolLevels; row->level != kProtocolLevelEnd; ++row) {
    if (row->confValue != nullptr && strcmp(row->confValue, confValue) == 0) return row;
  }
  return nullptr;
}

namespace {

// Samba's protocol names, oldest first, with the level each is served at.
struct SambaProtocol {
  const char* name;  // null ends the table
  int level;
};
constexpr SambaProtocol kSambaProtocols[] = {
    {"CORE", 0}, {"COREPLUS", 0}, {"LANMAN1", 0}, {"LANMAN2", 0}, {"NT1", 0},
    {"SMB2", 1}, {"SMB2_02", 1}, {"SMB2_10", 2}, {"SMB2_22", 2}, {"SMB2_24", 2},
    {"SMB3", 3}, {"SMB3_00", 3}, {"SMB3_02", 3}, {"SMB3_10", 3}, {"SMB3_11", 3},
    {nullptr, 0},
};

}  // namespace

const ProtocolLevel* FindProtocolLevelBySambaName(const char* sambaName) {
  for (const SambaProtocol* row = kSambaProtocols; row->name != nullptr; ++row) {
    if (strcasecmp(row->name, sambaName) == 0) return FindProtocolLevel(row->level);
  }
  return nullptr;
}

const ProtocolLevel* FindProtocolLevel(int level) {
  // Asking for -1 gives null, since the end row is never compared.
  for (const ProtocolLevel* row = kProtocolLevels; row->level != kProtocolLevelEnd; ++row) {
    if (row->level == level) return row;
  }
  return nullptr;
}

}  // namespace smb
