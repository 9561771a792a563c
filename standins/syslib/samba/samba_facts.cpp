// The answers about the installed Samba, kept per process while the tools
// are the same files (platform/samba_facts.h).
#include "platform/samba_facts.h"

#include <string.h>

#include <mutex>

#include "standins/syslib/samba/samba_facts.h"
#include "standins/syslib/samba/samba_tools.h"

namespace {

using zevo::syslib::samba::ProbedParameter;
using zevo::syslib::samba::SambaTools;
using zevo::syslib::samba::ToolsIdentity;

// What one Samba answered; `parameters` empty while it could not answer.
struct Facts {
  bool asked = false;
  ToolsIdentity identity;
  std::optional<std::map<std::string, std::string>> parameters;
  std::map<std::string, ProbedParameter> probed;  // names the list lacks
  std::optional<std::set<std::string>> vfsModules;
};

std::mutex gLock;
SambaTools gTools;
Facts gFacts;
int gListings = 0;

// The kept answers, asked afresh when the tools are other files than they
// were. Called under gLock.
Facts& Current() {
  const ToolsIdentity identity = zevo::syslib::samba::IdentityOf(gTools);
  if (gFacts.asked && gFacts.identity == identity && gFacts.parameters) return gFacts;
  gFacts = Facts{};
  gFacts.asked = true;
  gFacts.identity = identity;
  gFacts.parameters = zevo::syslib::samba::ListParameters(gTools);
  gFacts.vfsModules = zevo::syslib::samba::ListVfsModules(gTools);
  ++gListings;
  return gFacts;
}

// The parameter's answer: from the list, else from asking the name alone
// (kept, known or not). Null when Samba cannot answer. Called under gLock.
const ProbedParameter* Lookup(const char* name) {
  Facts& facts = Current();
  if (!facts.parameters) return nullptr;
  const std::string key = zevo::syslib::samba::ParameterKey(name);
  static thread_local ProbedParameter listed;
  const auto found = facts.parameters->find(key);
  if (found != facts.parameters->end()) {
    listed = {true, found->second};
    return &listed;
  }
  const auto probed = facts.probed.find(key);
  if (probed != facts.probed.end()) return &probed->second;
  const std::optional<ProbedParameter> answer = zevo::syslib::samba::ProbeParameter(gTools, name);
  if (!answer) return nullptr;
  return &facts.probed.emplace(key, *answer).first->second;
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
  if (!facts.vfsModules) return -1;
  return facts.vfsModules->count(name) != 0 ? 1 : 0;
}

extern "C" void ZevoSambaToolsSet(const char* testparm, const char* smbd) {
  std::lock_guard<std::mutex> hold(gLock);
  gTools = SambaTools{};
  if (testparm != nullptr) gTools.testparm = testparm;
  if (smbd != nullptr) gTools.smbd = smbd;
  gFacts = Facts{};
}

extern "C" int ZevoSambaListingCount(void) {
  std::lock_guard<std::mutex> hold(gLock);
  return gListings;
}
