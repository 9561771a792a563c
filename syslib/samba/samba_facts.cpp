// The answers about the installed Samba, kept while the tools are the same
// files: in the process, and across processes in a file
// (samba_facts_file.h) (platform/samba_facts.h).
#include "platform/samba_facts.h"

#include <errno.h>
#include <string.h>

#include <mutex>

#include "syslib/common/appliance_paths.h"
#include "syslib/common/call_look.h"
#include "syslib/common/read_record.h"
#include "syslib/samba/samba_facts.h"
#include "syslib/samba/samba_facts_file.h"
#include "syslib/samba/samba_tools.h"

namespace {

using zevo::syslib::samba::ProbedParameter;
using zevo::syslib::samba::SambaFacts;
using zevo::syslib::samba::SambaTools;
using zevo::syslib::samba::ToolsIdentity;

// What one Samba answered; `parameters` empty while it could not answer.
struct Facts {
  bool asked = false;
  bool answered = false;
  SambaFacts kept;
};

std::mutex gLock;
SambaTools gTools;
std::string gKeptFile = zevo::syslib::paths::kSambaFactsFile;
Facts gFacts;
int gListings = 0;

// Lets a kept get (read_record.h) be dropped when Samba is upgraded: the
// answers hold while both tools are the files they were.
void NoteToolsRead(const ToolsIdentity& identity) {
  if (!zevo::syslib::read_record::Active()) return;
  const std::string* tools[2] = {&gTools.testparm, &gTools.smbd};
  for (int i = 0; i < 2; ++i) {
    const std::string* tool = tools[i];
    const zevo::syslib::samba::FileIdentity& file = identity.file[i];
    zevo::syslib::ReadStatus status;
    status.device = file.device;
    status.inode = file.inode;
    status.size = file.size;
    status.modified = file.modified;
    status.changed = file.changed;
    // A missing tool is all zeros: it is noted as missing, and must stay so.
    const bool found = file.inode != 0;
    zevo::syslib::read_record::NoteRead(tool->c_str(), zevo::syslib::Links::kFollow,
                                        found ? &status : nullptr, true, ENOENT);
  }
}

// The kept answers: this process's while the tools are the files they were,
// else the file's when it was kept for these very files, else asked afresh
// (and the file rewritten). Called under gLock.
Facts& Current() {
  // A get asks some sixty questions; within one call the tools are looked
  // at once, as the call's files are (call_look.h).
  static thread_local uint64_t tCheckedInLook = 0;
  const uint64_t look = zevo::syslib::call_look::Current();
  if (look != 0 && look == tCheckedInLook && gFacts.asked && gFacts.answered) return gFacts;
  const ToolsIdentity identity = zevo::syslib::samba::IdentityOf(gTools);
  NoteToolsRead(identity);
  if (gFacts.asked && gFacts.kept.identity == identity && gFacts.answered) {
    tCheckedInLook = look;
    return gFacts;
  }
  tCheckedInLook = 0;
  gFacts = Facts{};
  gFacts.asked = true;
  if (std::optional<SambaFacts> kept = zevo::syslib::samba::ReadKeptFacts(gKeptFile, gTools, identity)) {
    gFacts.kept = std::move(*kept);
    gFacts.answered = true;
    return gFacts;
  }
  SambaFacts& fresh = gFacts.kept;
  fresh.tools = gTools;
  fresh.identity = identity;
  std::optional<std::map<std::string, std::string>> parameters =
      zevo::syslib::samba::ListParameters(gTools);
  fresh.vfsModules = zevo::syslib::samba::ListVfsModules(gTools, &fresh.modulesFolder);
  fresh.modulesFolderIdentity = zevo::syslib::samba::IdentityOfFile(fresh.modulesFolder);
  ++gListings;
  if (!parameters) return gFacts;
  fresh.parameters = std::move(*parameters);
  gFacts.answered = true;
  // Asked again when the tools are the same files by the end: one changed
  // while it was asked could have answered for either Samba.
  if (zevo::syslib::samba::IdentityOf(gTools) == identity) {
    (void)zevo::syslib::samba::WriteKeptFacts(gKeptFile, fresh);
  }
  return gFacts;
}

// The parameter's answer: from the list, else from asking the name alone
// (kept, known or not). Null when Samba cannot answer. Called under gLock.
const ProbedParameter* Lookup(const char* name) {
  Facts& current = Current();
  if (!current.answered) return nullptr;
  SambaFacts& facts = current.kept;
  const std::string key = zevo::syslib::samba::ParameterKey(name);
  static thread_local ProbedParameter listed;
  const auto found = facts.parameters.find(key);
  if (found != facts.parameters.end()) {
    listed = {true, found->second};
    return &listed;
  }
  const auto probed = facts.probed.find(key);
  if (probed != facts.probed.end()) return &probed->second;
  const std::optional<ProbedParameter> answer = zevo::syslib::samba::ProbeParameter(gTools, name);
  if (!answer) return nullptr;
  const ProbedParameter* kept = &facts.probed.emplace(key, *answer).first->second;
  if (zevo::syslib::samba::IdentityOf(gTools) == facts.identity) {
    (void)zevo::syslib::samba::WriteKeptFacts(gKeptFile, facts);
  }
  return kept;
}

}  // namespace

extern "C" int ZEVOSambaParamKnown(const char* name) {
  if (name == nullptr) return -1;
  std::lock_guard<std::mutex> hold(gLock);
  const ProbedParameter* answer = Lookup(name);
  if (answer == nullptr) return -1;
  return answer->known ? 1 : 0;
}

extern "C" int ZEVOSambaParamDefault(const char* name, char* buffer, size_t size) {
  if (name == nullptr || buffer == nullptr) return -1;
  std::lock_guard<std::mutex> hold(gLock);
  const ProbedParameter* answer = Lookup(name);
  if (answer == nullptr || !answer->known || answer->value.size() >= size) return -1;
  memcpy(buffer, answer->value.c_str(), answer->value.size() + 1);
  return 0;
}

extern "C" int ZEVOSambaVfsModuleShipped(const char* name) {
  if (name == nullptr) return -1;
  std::lock_guard<std::mutex> hold(gLock);
  const Facts& facts = Current();
  if (!facts.kept.vfsModules) return -1;
  return facts.kept.vfsModules->count(name) != 0 ? 1 : 0;
}

extern "C" void ZevoSambaToolsSet(const char* testparm, const char* smbd) {
  std::lock_guard<std::mutex> hold(gLock);
  gTools = SambaTools{};
  if (testparm != nullptr) gTools.testparm = testparm;
  if (smbd != nullptr) gTools.smbd = smbd;
  gFacts = Facts{};
}

extern "C" void ZevoSambaFactsFileSet(const char* path) {
  std::lock_guard<std::mutex> hold(gLock);
  gKeptFile = path != nullptr ? path : zevo::syslib::paths::kSambaFactsFile;
  gFacts = Facts{};
}

extern "C" int ZevoSambaListingCount(void) {
  std::lock_guard<std::mutex> hold(gLock);
  return gListings;
}
