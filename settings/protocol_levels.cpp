// The protocol level table and its two lookups.
#include "settings/protocol_levels.h"

#include <string.h>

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

const ProtocolLevel* FindProtocolLevel(int level) {
  // Asking for -1 gives null, since the end row is never compared.
  for (const ProtocolLevel* row = kProtocolLevels; row->level != kProtocolLevelEnd; ++row) {
    if (row->level == level) return row;
  }
  return nullptr;
}

}  // namespace smb
