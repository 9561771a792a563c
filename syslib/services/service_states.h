// The system library's answer to "how is this service" (platform/service_states.h):
// its service manager's look (ServiceManager::Inspect) on the appliance's
// fixed folders, or on folders of a test's own.
#pragma once

#include "platform/service_states.h"
#include "syslib/services/service_manager.h"

namespace zevo::syslib {

class ServiceManagerStates : public platform::ServiceStates {
 public:
  explicit ServiceManagerStates(ServicePaths paths) : manager_(std::move(paths)) {}
  platform::ServiceState Look(const std::string& name) const override;

 private:
  ServiceManager manager_;
};

}  // namespace zevo::syslib
