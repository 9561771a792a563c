// Applying the advanced options of a set request to /etc/samba/smbinfo.conf
// and telling the caller whether Samba must reload or restart for them.
//
// Samba must run what was asked: an off that removing an entry would leave
// at Samba's default "on" writes the off value, an entry whose parameter
// this Samba does not know is never written, and an option Samba lacks a
// parameter for stands on its VFS module where there is one. What is saved,
// reloaded or restarted is decided from what the call leaves in the file,
// never from what it asked.
#include <string.h>

#include <map>
#include <string>

#include "advanced/option_hash.h"
#include "advanced/option_table.h"
#include "advanced/vfs_objects.h"
#include "common/log.h"
#include "common/request_values.h"
#include "common/samba_knowledge.h"
#include "module/smb_service_handler.h"
#include "settings/protocol_levels.h"

namespace {

using Entries = std::map<std::string, std::string>;

Entries EntriesOf(const VLIBSZHASH* hash) {
  Entries entries;
  for (int i = 0; hash != nullptr && i < hash->nItems; ++i) {
    const char* key = nullptr;
    const char* value = nullptr;
    if (VLIBCSzHashGetEntry(hash, i, &key, &value) >= 0) entries[key] = value;
  }
  return entries;
}

const char* ValueOf(const Entries& entries, const char* key) {
  const auto found = entries.find(key);
  return found == entries.end() ? nullptr : found->second.c_str();
}

bool SameEntry(const Entries& before, const VLIBSZHASH* after, const char* key) {
  const char* was = ValueOf(before, key);
  const char* is = VLIBCSzHashGetValue(after, key);
  if (was == nullptr || is == nullptr) return was == is;
  return strcmp(was, is) == 0;
}

// A switch's value as a boolean: booleans, and numbers for the switches
// that take them (non-zero is on); anything else reads as off.
bool IsOn(const Json::Value& value) { return smb::ConvertsToBool(value) && value.asBool(); }

// The state of one application: the hash holding the file's section, the
// section as the call found it, and the two requests this call raises.
struct Application {
  SMBServiceHandler& handler;
  const Json::Value& request;
  const Json::Value& current;
  VLIBSZHASH*& hash;  // owned by the caller's OptionHash
  Entries before;
  bool reload;
  bool restart;

  void Raise(smb::Applies applies) { (applies == smb::Applies::kRestart ? restart : reload) = true; }
  void Set(const char* key, const char* value) {
    (void)handler.UpdateSmbAdvHash(&hash, true, key, value);
  }
  void Remove(const char* key) { (void)handler.UpdateSmbAdvHash(&hash, false, key, nullptr); }

  // One entry as a switch leaves it.
  void Update(bool on, const smb::OptionEntry& entry, const char* value) {
    if (!smb::SambaKnows(entry.key)) {
      Remove(entry.key);
    } else if (on) {
      Set(entry.key, value);
    } else if (entry.offValue != nullptr && smb::SambaDefaultIs(entry.key, entry.value)) {
      Set(entry.key, entry.offValue);
    } else {
      Remove(entry.key);
    }
  }
  void UpdateAll(bool on, const smb::AdvancedOption& option) {
    for (const smb::OptionEntry* entry = option.entries; entry->key != nullptr; ++entry) {
      Update(on, *entry, entry->value);
    }
  }
  void UpdateVfsModule(bool on, const char* module) {
    const std::string list =
        smb::WithVfsModule(VLIBCSzHashGetValue(hash, smb::kVfsObjectsKey), module, on);
    if (list.empty()) {
      Remove(smb::kVfsObjectsKey);
    } else {
      Set(smb::kVfsObjectsKey, list.c_str());
    }
  }

  bool EntriesChanged(const smb::AdvancedOption& option) const {
    for (const smb::OptionEntry* entry = option.entries; entry->key != nullptr; ++entry) {
      if (!SameEntry(before, hash, entry->key)) return true;
    }
    return option.vfsSetting.key != nullptr && !SameEntry(before, hash, option.vfsSetting.key);
  }
  bool VfsModuleMoved(const char* module) const {
    return smb::HasVfsModule(ValueOf(before, smb::kVfsObjectsKey), module) !=
           smb::HasVfsModule(VLIBCSzHashGetValue(hash, smb::kVfsObjectsKey), module);
  }
  // A switch whose value moves and whose entries the call changed.
  void RaiseIfMoved(const smb::AdvancedOption& option, bool entriesChanged) {
    const Json::Value& value = request[option.jsonKey];
    if (entriesChanged && IsOn(value) != IsOn(current[option.jsonKey])) Raise(option.applies);
  }
};

bool IsKey(const smb::AdvancedOption& option, const char* key) {
  return strcmp(option.jsonKey, key) == 0;
}

// A plain switch: its entries set when on and off as Samba needs it,
// written whenever the switch is carried.
void ApplySwitch(Application& app, const smb::AdvancedOption& option) {
  const Json::Value& value = app.request[option.jsonKey];
  if (!smb::IsPresent(value)) return;
  if (IsKey(option, "enable_dirsort")) {
    app.UpdateVfsModule(IsOn(value), option.entries[0].value);
    app.RaiseIfMoved(option, app.VfsModuleMoved(option.entries[0].value));
    return;
  }
  app.UpdateAll(IsOn(value), option);
  app.RaiseIfMoved(option, app.EntriesChanged(option));
}

// An option this Samba has no parameter for but a VFS module does the work
// of: the module's word in "vfs objects" and its setting.
void ApplyVfsModuleOption(Application& app, const smb::AdvancedOption& option) {
  const Json::Value& value = app.request[option.jsonKey];
  if (!smb::IsPresent(value)) return;
  const bool on = IsOn(value);
  app.UpdateAll(on, option);  // the unknown parameter: removed
  app.UpdateVfsModule(on, option.vfsModule);
  app.Update(on, option.vfsSetting, option.vfsSetting.value);
  app.RaiseIfMoved(option, app.EntriesChanged(option) || app.VfsModuleMoved(option.vfsModule));
}

// Wide links follow the symlink switch: they are only written together with
// it, and they go when symlinks are off. "allow insecure wide links" (the
// second entry) is left alone then. The spelling of earlier saves,
// "allow insecure widelinks", gives way to Samba's own whenever both are
// written.
void ApplyWideLinks(Application& app, const smb::AdvancedOption& option) {
  const Json::Value& symlink = app.request["enable_symlink"];
  const bool symlinkCarried = smb::IsPresent(symlink);
  const bool symlinkOn = symlinkCarried ? IsOn(symlink) : IsOn(app.current["enable_symlink"]);
  const bool wasOn = IsOn(app.current[option.jsonKey]);
  if (symlinkOn && symlinkCarried) {
    const bool on = IsOn(app.request[option.jsonKey]);
    app.UpdateAll(on, option);
    app.Remove("allow insecure widelinks");
    if (on != wasOn && app.EntriesChanged(option)) app.Raise(option.applies);
  } else if (!symlinkOn) {
    app.Update(false, option.entries[0], nullptr);
    if (wasOn && app.EntriesChanged(option)) app.Raise(option.applies);
  }
}

// The veto list is written only while veto files are on and a list is
// given. Where this Samba knows "enable veto files", the list is never
// removed; where it does not, the list is the switch, and off removes it.
void ApplyVetoFiles(Application& app, const smb::AdvancedOption& option) {
  const Json::Value& vetoSwitch = app.request["enable_vetofile"];
  const bool vetoCarried = smb::IsPresent(vetoSwitch);
  const bool vetoOn = vetoCarried ? IsOn(vetoSwitch) : IsOn(app.current["enable_vetofile"]);
  const Json::Value& text = app.request[option.jsonKey];
  const bool listIsSwitch = !smb::SambaKnows("enable veto files");
  if (listIsSwitch && vetoCarried && !vetoOn) {
    app.Remove(option.entries[0].key);
    if (IsOn(app.current["enable_vetofile"])) app.Raise(option.applies);
    return;
  }
  if (!vetoOn || !text.isString() || text.asString().empty()) return;
  app.Set(option.entries[0].key, text.asCString());
  if (text != app.current[option.jsonKey] && app.EntriesChanged(option)) app.Raise(option.applies);
}

void ApplyOption(Application& app, const smb::AdvancedOption& option) {
  if (option.type == smb::OptionType::kText) {
    ApplyVetoFiles(app, option);
  } else if (IsKey(option, "enable_widelink")) {
    ApplyWideLinks(app, option);
  } else if (smb::OptionUsesVfsModule(option)) {
    ApplyVfsModuleOption(app, option);
  } else {
    ApplySwitch(app, option);
  }
}

// Samba's own op-lock switch, beside the appliance's flag in zevoinfo.conf
// that the op-lock step writes: Samba never reads that file. Not one of the
// appliance's entries, so it is there only while it differs from Samba's
// default.
void ApplyOpLockParameter(Application& app) {
  static const smb::OptionEntry kOplocks = {"oplocks", "yes", "no"};
  const Json::Value& value = app.request["enable_op_lock"];
  if (!smb::IsPresent(value)) return;
  if (IsOn(value) && smb::SambaDefaultIs(kOplocks.key, kOplocks.value)) {
    app.Remove(kOplocks.key);
  } else {
    app.Update(IsOn(value), kOplocks, kOplocks.value);
  }
  if (IsOn(value) != IsOn(app.current["enable_op_lock"]) &&
      !SameEntry(app.before, app.hash, kOplocks.key)) {
    app.restart = true;
  }
}

// The encryption level, when the version has the key and the request
// carries it. False, with its line logged, when the value cannot be applied.
bool ApplyEncryption(Application& app, const smb::VersionRow& version) {
  const Json::Value& value = app.request[smb::kSmbEncryptJsonKey];
  if (!version.encryption || !smb::IsPresent(value)) return true;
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
  if (level->written) {
    app.Set(smb::kSmbEncryptKey, level->confValue);
  } else {
    app.Remove(smb::kSmbEncryptKey);
  }
  return true;
}

// Encryption needs SMB3: it is never kept while the highest protocol after
// this call is below SMB3. A version without the key never keeps it; in one
// with it (and so with the level range) the highest protocol is the
// request's maximum when carried, else the current one (a carried maximum
// that is not an integer has ended the call already).
void DropEncryptionBelowSmb3(Application& app, const smb::VersionRow& version) {
  const Json::Value& requested = app.request["smb_max_protocol"];
  const Json::Value& maxProtocol = requested.isNull() ? app.current["smb_max_protocol"] : requested;
  const bool belowSmb3 =
      !version.encryption ||
      (maxProtocol.isInt() && maxProtocol.asInt() != smb::kHighestProtocolLevel);
  if (belowSmb3) app.Remove(smb::kSmbEncryptKey);
}

// What the encryption steps left: a level changed by the request restarts
// Samba; one only removed for the protocol reloads it.
void RaiseForEncryption(Application& app, const smb::VersionRow& version) {
  if (SameEntry(app.before, app.hash, smb::kSmbEncryptKey)) return;
  const Json::Value& value = app.request[smb::kSmbEncryptJsonKey];
  if (version.encryption && smb::IsPresent(value) && value != app.current[smb::kSmbEncryptJsonKey]) {
    app.restart = true;
  } else {
    app.reload = true;
  }
}

}  // namespace

int SMBServiceHandler::UpdateSmbAdvHash(VLIBSZHASH** hash, bool on, const char* key,
                                        const char* value) {
  return on ? VLIBCSzHashSetValue(hash, key, value) : VLIBCSzHashRemoveKey(*hash, key);
}

bool SMBServiceHandler::SetAdvancedData(const Json::Value& request, const Json::Value& current,
                                        const smb::VersionRow& version, bool& reloadRequest,
                                        bool& restartRequest) {
  smb::OptionHash owner(smb::kSmbInfoHashSize);
  Application app{*this, request, current, owner.pointer(), {}, false, false};
  if (app.hash == nullptr) {
    SMB_LOG(smb::line::kApplyAdvancedHashAlloc, "%s:%d Failed to call VLIBCSzHashAlloc().");
    return false;
  }
  // A missing file or section leaves the hash empty: the save then writes
  // only what this call sets.
  (void)VLIBCFileGetSection(smb::kSmbInfoConf, smb::kSmbInfoSection, &app.hash);
  app.before = EntriesOf(app.hash);

  if (!ApplyEncryption(app, version)) return false;
  DropEncryptionBelowSmb3(app, version);
  RaiseForEncryption(app, version);
  for (const smb::AdvancedOption* option = smb::kAdvancedOptions; option->jsonKey != nullptr;
       ++option) {
    ApplyOption(app, *option);
  }
  ApplyOpLockParameter(app);

  // Entries written without a change reach the file only along with one,
  // and a file left as it was is neither saved nor acted on.
  if (EntriesOf(app.hash) == app.before) app.reload = app.restart = false;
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
