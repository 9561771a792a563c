// Applying the advanced options of a set request to /etc/samba/smbinfo.conf
// and telling the caller whether Samba must reload or restart for them.
#include <string.h>

#include "advanced/option_hash.h"
#include "advanced/option_table.h"
#include "common/log.h"
#include "common/request_values.h"
#include "module/smb_service_handler.h"
#include "settings/protocol_levels.h"

namespace {

// The state of one application: the hash holding the file's section and the
// two requests this call raises, handed to the caller at the end.
struct Application {
  SMBServiceHandler& handler;
  const Json::Value& request;
  const Json::Value& current;
  VLIBSZHASH*& hash;  // owned by the caller's OptionHash
  bool reload;
  bool restart;

  void Raise(smb::Applies applies) { (applies == smb::Applies::kRestart ? restart : reload) = true; }
  void Update(bool on, const smb::OptionEntry& entry, const char* value) {
    (void)handler.UpdateSmbAdvHash(&hash, on, entry.key, value);
  }
  void UpdateAll(bool on, const smb::AdvancedOption& option) {
    for (const smb::OptionEntry* entry = option.entries; entry->key != nullptr; ++entry) {
      Update(on, *entry, entry->value);
    }
  }
};

// A switch's value as a boolean. The check has let through only booleans;
// anything else (a current value the document lacks) reads as off.
bool IsOn(const Json::Value& value) { return smb::ConvertsToBool(value) && value.asBool(); }

// A plain switch: its entries set when on and removed when off, written
// whenever the switch is carried; a changed value raises what the row says.
void ApplySwitch(Application& app, const smb::AdvancedOption& option) {
  const Json::Value& value = app.request[option.jsonKey];
  if (!smb::IsPresent(value)) return;
  app.UpdateAll(IsOn(value), option);
  if (value != app.current[option.jsonKey]) app.Raise(option.applies);
}

// Wide links follow the symlink switch: they are only written together with
// it, and they go when symlinks are off. "allow insecure widelinks" (the
// second entry) is left alone then.
void ApplyWideLinks(Application& app, const smb::AdvancedOption& option) {
  const Json::Value& symlink = app.request["enable_symlink"];
  const bool symlinkCarried = smb::IsPresent(symlink);
  const bool symlinkOn = symlinkCarried ? IsOn(symlink) : IsOn(app.current["enable_symlink"]);
  const bool wasOn = IsOn(app.current[option.jsonKey]);
  if (symlinkOn && symlinkCarried) {
    const bool on = IsOn(app.request[option.jsonKey]);
    app.UpdateAll(on, option);
    if (on != wasOn) app.Raise(option.applies);
  } else if (!symlinkOn) {
    app.Update(false, option.entries[0], nullptr);
    if (wasOn) app.Raise(option.applies);
  }
}

// The veto list is written only while veto files are on and a list is
// given; it is never removed.
void ApplyVetoFiles(Application& app, const smb::AdvancedOption& option) {
  const Json::Value& vetoSwitch = app.request["enable_vetofile"];
  const bool vetoOn = smb::IsPresent(vetoSwitch) ? IsOn(vetoSwitch)
                                                 : IsOn(app.current["enable_vetofile"]);
  const Json::Value& text = app.request[option.jsonKey];
  if (!vetoOn || !text.isString() || text.asString().empty()) return;
  app.Update(true, option.entries[0], text.asCString());
  if (text != app.current[option.jsonKey]) app.Raise(option.applies);
}

void ApplyOption(Application& app, const smb::AdvancedOption& option) {
  if (option.type == smb::OptionType::kText) {
    ApplyVetoFiles(app, option);
  } else if (strcmp(option.jsonKey, "enable_widelink") == 0) {
    ApplyWideLinks(app, option);
  } else {
    ApplySwitch(app, option);
  }
}

// Version 3 only: the encryption level, when carried. False, with its line
// logged, when the value cannot be applied.
bool ApplyEncryption(Application& app, int version) {
  const Json::Value& value = app.request[smb::kSmbEncryptJsonKey];
  if (version != 3 || !smb::IsPresent(value)) return true;
  if (!value.isInt()) {
    SMB_LOG(smb::line::kEncryptNotInteger, "%s:%d %s must be integer", smb::kSmbEncryptJsonKey);
    return false;
  }
  const smb::SmbEncryptLevel* level = smb::FindSmbEncryptLevel(value.asInt());
  if (level == nullptr) {
    SMB_LOG(smb::line::kEncryptUnsupported, "%s:%d %s not support %d", smb::kSmbEncryptJsonKey,
            value.asInt());
    return false;
  }
  const smb::OptionEntry entry = {smb::kSmbEncryptKey, level->confValue};
  app.Update(level->written, entry, entry.value);
  if (value != app.current[smb::kSmbEncryptJsonKey]) app.restart = true;
  return true;
}

// Encryption needs SMB3: it is never kept while the highest protocol after
// this call is below SMB3. Versions 1 and 2 never keep it; in version 3 the
// highest protocol is the request's maximum when carried, else the current
// one (a carried maximum that is not an integer has ended the call already).
// A set that lowers the maximum, and every set of versions 1 and 2, asks for
// the reload; with the current maximum already below SMB3, only an entry
// actually removed does, so that a set changing nothing rewrites nothing.
void DropEncryptionBelowSmb3(Application& app, int version) {
  const Json::Value& requested = app.request["smb_max_protocol"];
  const bool maxCarried = !requested.isNull();
  const Json::Value& maxProtocol = maxCarried ? requested : app.current["smb_max_protocol"];
  const bool belowSmb3 =
      version == 1 || version == 2 ||
      (version == 3 && maxProtocol.isInt() && maxProtocol.asInt() != smb::kHighestProtocolLevel);
  if (!belowSmb3) return;
  const bool stored = VLIBCSzHashGetValue(app.hash, smb::kSmbEncryptKey) != nullptr;
  app.Update(false, {smb::kSmbEncryptKey, nullptr}, nullptr);
  if (version != 3 || maxCarried || stored) app.reload = true;
}

}  // namespace

int SMBServiceHandler::UpdateSmbAdvHash(VLIBSZHASH** hash, bool on, const char* key,
                                        const char* value) {
  return on ? VLIBCSzHashSetValue(hash, key, value) : VLIBCSzHashRemoveKey(*hash, key);
}

bool SMBServiceHandler::SetAdvancedData(const Json::Value& request, const Json::Value& current,
                                        int version, bool& reloadRequest, bool& restartRequest) {
  smb::OptionHash owner(smb::kSmbInfoHashSize);
  Application app{*this, request, current, owner.pointer(), false, false};
  if (app.hash == nullptr) {
    SMB_LOG(smb::line::kApplyAdvancedHashAlloc, "%s:%d Failed to call VLIBCSzHashAlloc().");
    return false;
  }
  // A missing file or section leaves the hash empty: the save then writes
  // only what this call sets.
  (void)VLIBCFileGetSection(smb::kSmbInfoConf, smb::kSmbInfoSection, &app.hash);

  if (!ApplyEncryption(app, version)) return false;
  DropEncryptionBelowSmb3(app, version);
  for (const smb::AdvancedOption* option = smb::kAdvancedOptions; option->jsonKey != nullptr;
       ++option) {
    ApplyOption(app, *option);
  }

  // Entries written without a change reach the file only along with one.
  bool saved = true;
  if ((app.reload || app.restart) && !SaveSmbAdvConf(app.hash)) {
    SMB_LOG(smb::line::kSaveAdvanced, "%s:%d Failed to call SaveSmbAdvConf()");
    SetError(smb::kErrorSystem);
    saved = false;
  }
  if (app.reload) reloadRequest = true;
  if (app.restart) restartRequest = true;
  return saved;
}
