// What the host knows of one web API, beside the module that serves it: the
// files it owns, its services, how a restore treats its settings, whether
// its get may be kept, the program that checks its configuration and what
// its log lines mean. history/, preview/, status/, the server's snapshot
// and routes ask a profile by the API's name (profile_list.h) and never
// name an API or a service themselves. profiles/README.md says how to add
// one.
#pragma once

#include <json/value.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "describe/api_keys.h"

namespace zevo::profiles {

// A service of the platform that the API's module acts on.
struct Service {
  const char* name;  // the platform's service name; null ends the table
  // The actions on it that end the clients' sessions (a preview says
  // "disconnected"), null-ended; null when none does.
  const char* const* disconnectingActions;
};

// What a restore is told about an entry: the settings before and after the
// call, and the set request the restore would send.
struct RestoreCase {
  std::int64_t entryId;
  const Json::Value& before;
  const Json::Value& after;
  const Json::Value& request;
};

// A setting that a set cannot bring back in some case.
struct NotRestoredRule {
  const char* key;  // null ends the table
  // Why `key` stays as it is now, or "" when the restore does bring it back.
  std::string (*reason)(const RestoreCase& restore);
};

// The call that brings an API's settings back to an entry's "before" as the
// profile plans it, when a restore is more than a set of the keys that
// differ (a share the entry created is removed, one it removed re-created).
struct RestoreStep {
  std::string refusal;  // "" when the step can be run
  std::string method;   // the method to call
  Json::Value request;  // its parameters
  // The part of the current settings the step changes, keyed as the
  // entry's before: what the restore changes, from it to the before.
  Json::Value now;
  std::vector<std::pair<std::string, std::string>> notRestored;  // key, why
};

struct RestoreRules {
  // The boolean key every set carries: an entry whose "before" lacks it
  // holds no settings, and every restore sends it.
  const char* requiredKey;
  const NotRestoredRule* notRestored;
  // Null: the restore is a set of the keys whose current value differs
  // from the entry's before. `current` is the whole settings read now.
  RestoreStep (*plan)(const RestoreCase& restore, const Json::Value& entryRequest,
                      const Json::Value& current);
};

// How the history reads an API's settings: the method (of the current
// version) whose data holds them, and the part of them an entry keeps.
struct SettingsRead {
  const char* method;  // "get", or another method without parameters
  // The settings from the method's data; null: the data as it is.
  Json::Value (*fromData)(const Json::Value& data);
  // The part of `settings` a call with `params` may change, which its
  // entry keeps before and after; null: all of them.
  Json::Value (*touchedBy)(const Json::Value& settings, const Json::Value& params);
};

// The program that judges the configuration a call leaves (a preview runs
// it on the throw-away view): its errors and warnings are the findings.
struct ConfigCheck {
  const char* name;                      // in the messages: "Samba's testparm"
  const char* const* argv;               // the program and its arguments, null-ended
  const char* const* routinePrefixes;    // lines it prints on every run, null-ended
  int limitMs;                           // bounds only a run that hangs
};

// What a line of the module's system log means to a person. The module
// writes "API:NUMBER TEXT"; a number keeps its meaning for good.
struct LogLine {
  int number;           // 0 ends the table
  const char* failure;  // what failed, in plain words; null: the line says no cause
  bool request;         // the call's own request line, which says nothing of why
  // The keys the line names when it refuses several together, null-ended;
  // null when it refuses none by name.
  const char* const* keys;
  const char* locksKey;  // a key the line says cannot change now; null: none
};

// An API whose settings live in a file another API owns (the shares in the
// SMB settings' smb.conf): how a change of that file made outside splits
// between the two, so that each is recorded as a change of its own API.
struct SharedFileView {
  const char* file;  // the file, one of the owning profile's ownedFiles
  // The settings as the file's text holds them, the same as the history's
  // read of them gives (SettingsRead).
  Json::Value (*settingsOfText)(const std::string& text);
  // The text without the parts those settings are: what is left is the
  // owning API's.
  std::string (*restOfText)(const std::string& text);
};

struct Profile {
  const char* api;                // the web API's name, as in the module's table
  const char* moduleFile;         // the module's file name, in the modules' folder
  const describe::ApiKeys* keys;  // the keys each version takes
  const char* const* ownedFiles;  // the configuration files its settings live in, null-ended
  const Service* services;        // the services its module acts on, the file service first
  // The service whose clients the status counts (asked only while it runs);
  // null when the API has none.
  const char* clientsService;
  SettingsRead settings;
  const SharedFileView* sharedFile;  // null: its settings are in its own files
  RestoreRules restore;
  // Whether its get answers from the system library alone and, when it
  // succeeds, does not depend on its parameters: the server may keep it.
  bool keepsGet;
  const ConfigCheck* check;  // null: the preview has no check to run
  const LogLine* logLines;
};

}  // namespace zevo::profiles
