#include "profiles/profile_list.h"

#include <cstring>

#include "profiles/smb/smb_profile.h"
#include "profiles/smb_share/smb_share_profile.h"

namespace zevo::profiles {
namespace {

// The one list of the APIs the host knows: a new API is its folder here and
// one row.
constexpr const Profile* kProfiles[] = {
    &smb::kSmbProfile,
    &smb_share::kSmbShareProfile,
    nullptr,
};

}  // namespace

const Profile* const* AllProfiles() { return kProfiles; }

const Profile* Find(const std::string& api) {
  for (const Profile* const* profile = kProfiles; *profile != nullptr; ++profile) {
    if (api == (*profile)->api) return *profile;
  }
  return nullptr;
}

const describe::ApiKeys* KeysOf(const std::string& api) {
  const Profile* profile = Find(api);
  return profile == nullptr ? nullptr : profile->keys;
}

const std::vector<std::string>& AllServices() {
  static const std::vector<std::string> names = [] {
    std::vector<std::string> all;
    for (const Profile* const* profile = kProfiles; *profile != nullptr; ++profile) {
      for (const Service* service = (*profile)->services; service->name != nullptr; ++service) {
        bool known = false;
        for (const std::string& name : all) known = known || name == service->name;
        if (!known) all.emplace_back(service->name);
      }
    }
    return all;
  }();
  return names;
}

std::vector<std::string> ModulePaths(const std::string& folder) {
  std::vector<std::string> paths;
  for (const Profile* const* profile = kProfiles; *profile != nullptr; ++profile) {
    paths.push_back(folder + "/" + (*profile)->moduleFile);
  }
  return paths;
}

int CurrentVersion(const std::vector<ZEVO::APITableRow>& rows, const std::string& api) {
  const Profile* profile = Find(api);
  const char* read = profile == nullptr ? "get" : profile->settings.method;
  int current = 0;
  for (const ZEVO::APITableRow& row : rows) {
    if (row.version > current && api == row.api && std::strcmp(row.method, read) == 0) {
      current = row.version;
    }
  }
  return current;
}

const LogLine* MeaningOf(const std::string& api, int number) {
  const Profile* profile = Find(api);
  if (profile == nullptr || number <= 0) return nullptr;
  for (const LogLine* meaning = profile->logLines; meaning->number != 0; ++meaning) {
    if (meaning->number == number) return meaning;
  }
  return nullptr;
}

}  // namespace zevo::profiles
