// The connection to systemd's manager (see systemd_bus.h).
#include "syslib/services/systemd/systemd_bus.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>

namespace zevo::syslib {
namespace {

// A property read answers at once unless systemd is stuck.
constexpr auto kPropertyBound = std::chrono::seconds(10);

// Frees an sd_bus_error on every way out.
struct BusError {
  sd_bus_error error = SD_BUS_ERROR_NULL;
  ~BusError() { sd_bus_error_free(&error); }
};

uint64_t Microseconds(std::chrono::milliseconds bound) {
  return static_cast<uint64_t>(bound.count()) * 1000;
}

std::string Describe(const char* what, const sd_bus_error& error, int result) {
  if (error.message != nullptr) return std::string(what) + ": " + error.message;
  return BusCause(what, result);
}

}  // namespace

std::string BusCause(const std::string& what, int result) {
  return what + ": " + std::strerror(-result);
}

bool SystemdRuns(const std::string& runDir, std::string* reason) {
  const std::string marker = runDir + "/systemd/system";
  struct stat folder;
  if (lstat(marker.c_str(), &folder) == 0 && S_ISDIR(folder.st_mode)) return true;
  *reason = "systemd is not running (no " + marker + ")";
  return false;
}

SystemdBus::~SystemdBus() { sd_bus_flush_close_unref(bus_); }

bool SystemdBus::Connect(const std::string& runDir, std::string* reason) {
  if (!SystemdRuns(runDir, reason)) return false;
  if (geteuid() == 0) {
    const std::string address = "unix:path=" + runDir + "/systemd/private";
    sd_bus* direct = nullptr;
    if (sd_bus_new(&direct) >= 0 && sd_bus_set_address(direct, address.c_str()) >= 0 &&
        sd_bus_start(direct) >= 0) {
      bus_ = direct;
      direct_ = true;
    } else {
      sd_bus_unref(direct);
    }
  }
  if (bus_ == nullptr) {
    const int opened = sd_bus_open_system(&bus_);
    if (opened < 0) {
      bus_ = nullptr;
      *reason = BusCause("cannot reach systemd's bus", opened);
      return false;
    }
  }
  // The bound of every call that gives none of its own (property reads).
  (void)sd_bus_set_method_call_timeout(bus_, Microseconds(kPropertyBound));
  return true;
}

bool SystemdBus::CallManager(const char* method, const std::function<int(sd_bus_message*)>& append,
                             std::chrono::milliseconds bound, BusMessage* reply,
                             std::string* reason, std::string* errorName) {
  if (errorName != nullptr) errorName->clear();
  BusMessage call;
  int result = sd_bus_message_new_method_call(bus_, call.out(), kSystemdService, kManagerPath,
                                              kManagerInterface, method);
  if (result >= 0 && append) result = append(call.get());
  if (result < 0) {
    *reason = BusCause(std::string(method) + ": cannot build the call", result);
    return false;
  }
  BusError error;
  result = sd_bus_call(bus_, call.get(), Microseconds(bound), &error.error, reply->out());
  if (result < 0) {
    if (errorName != nullptr && error.error.name != nullptr) *errorName = error.error.name;
    *reason = Describe(method, error.error, result);
    return false;
  }
  return true;
}

bool SystemdBus::GetText(const std::string& path, const char* interface, const char* property,
                         std::string* value, std::string* reason) {
  BusError error;
  char* text = nullptr;
  const int result = sd_bus_get_property_string(bus_, kSystemdService, path.c_str(), interface,
                                                property, &error.error, &text);
  if (result < 0) {
    *reason = Describe(property, error.error, result);
    return false;
  }
  *value = text;
  free(text);
  return true;
}

bool SystemdBus::GetNumber(const std::string& path, const char* interface, const char* property,
                           char type, unsigned long long* value, std::string* reason) {
  BusError error;
  int result = 0;
  if (type == 'u') {
    uint32_t number = 0;
    result = sd_bus_get_property_trivial(bus_, kSystemdService, path.c_str(), interface, property,
                                         &error.error, 'u', &number);
    *value = number;
  } else {
    uint64_t number = 0;
    result = sd_bus_get_property_trivial(bus_, kSystemdService, path.c_str(), interface, property,
                                         &error.error, 't', &number);
    *value = number;
  }
  if (result < 0) {
    *reason = Describe(property, error.error, result);
    return false;
  }
  return true;
}

}  // namespace zevo::syslib
