// Whether Samba reads the files of its configuration that the module
// writes besides smb.conf itself (the advanced options' smbinfo.conf, read
// only through an `include` in smb.conf): testparm, Samba's own parser,
// decides. A stock smb.conf of a distribution has no such include, and
// then the module's advanced options would be written and never used.
#pragma once

#include <json/value.h>

#include <chrono>
#include <string>
#include <vector>

#include "platform/appliance_paths.h"

namespace zevo::status {

struct SambaReadsSources {
  std::string testparm = "/usr/bin/testparm";
  std::string smbConf = platform::paths::kSmbConf;
  std::vector<std::string> includedFiles = {platform::paths::kSmbInfoConf};
  std::chrono::milliseconds limit{3000};
};

// {"all_files":true,"not_read":[]} when testparm's parse of smb.conf takes
// in every included file, {"all_files":false,"not_read":[FILE,...]} when it
// does not, and {"all_files":null,"not_read":[],"reason":"..."} when
// testparm could not tell (missing, killed, overran its bound). When it
// could, "unknown_parameters" also names each parameter of the files that
// this Samba does not know ({"file","line","parameter"}, see
// status/samba_unknown_parameters.h). With `filesRead`, the files the parse
// included besides smb.conf, as written (empty when testparm did not answer).
Json::Value SambaReads(const SambaReadsSources& sources,
                       std::vector<std::string>* filesRead = nullptr);

}  // namespace zevo::status
