// The protocol levels Samba runs, read from smb.conf with Samba's defaults
// for what the file does not say.
#include <optional>
#include <string>

#include "common/samba_knowledge.h"
#include "common/value_buffer.h"
#include "platform/zevo_system_library.h"
#include "settings/protocol_levels.h"
#include "settings/protocol_range.h"
#include "settings/settings_files.h"

namespace smb {

int StoredProtocolLevel(const char* confKey, int fallback) {
  char buffer[kValueBufferSize] = {};
  if (VLIBCFileGetSectionValue(kSmbConf, kGlobalSection, confKey, buffer, sizeof buffer) == 0) {
    const ProtocolLevel* row = FindProtocolLevelByConfValue(buffer);
    return row != nullptr ? row->level : fallback;
  }
  const std::optional<std::string> samba = SambaDefault(confKey);
  const ProtocolLevel* row = samba ? FindProtocolLevelBySambaName(samba->c_str()) : nullptr;
  return row != nullptr ? row->level : fallback;
}

}  // namespace smb
