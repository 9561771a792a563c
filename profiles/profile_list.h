// The profiles of every API the host knows (profile.h), and what the host
// asks of them by an API's name.
#pragma once

#include <string>
#include <vector>

#include "platform/zevo_web_api.h"
#include "profiles/profile.h"

namespace zevo::profiles {

// Every profile, in the list's order, ended by null.
const Profile* const* AllProfiles();

// The profile of `api`, or null when the host knows no such API (a test's
// module, for one): the host then treats it as owning nothing.
const Profile* Find(const std::string& api);

// The description of `api`'s keys, or null.
const describe::ApiKeys* KeysOf(const std::string& api);

// The services of every profile, each once, in the list's order.
const std::vector<std::string>& AllServices();

// The modules' files in `folder`, one per profile.
std::vector<std::string> ModulePaths(const std::string& folder);

// The current version of `api`: the highest version among `rows` that has
// the method its settings are read with (its profile's, else get); 0 when
// none has.
int CurrentVersion(const std::vector<ZEVO::APITableRow>& rows, const std::string& api);

// The meaning of line NUMBER of `api`'s module by its profile, or null when
// no profile gives that line a meaning.
const LogLine* MeaningOf(const std::string& api, int number);

}  // namespace zevo::profiles
