#include "syslib/services/service_recording.h"

#include <mutex>

namespace zevo::syslib {
namespace {

struct ActionName {
  ServiceAction action;
  const char* name;
};

constexpr ActionName kActionNames[] = {
    {ServiceAction::kStart, "start"},   {ServiceAction::kStop, "stop"},
    {ServiceAction::kRestart, "restart"}, {ServiceAction::kReload, "reload"},
    {ServiceAction::kPause, "pause"},   {ServiceAction::kResume, "resume"},
    {ServiceAction::kStart, nullptr},
};

const char* NameOf(ServiceAction action) {
  for (const ActionName* row = kActionNames; row->name != nullptr; ++row) {
    if (row->action == action) return row->name;
  }
  return "unknown";
}

// Calls may come from several threads; the record keeps their order.
std::mutex gMutex;
bool gRecording = false;
std::vector<RecordedServiceAction> gRecord;

}  // namespace

bool RecordServiceAction(ServiceAction action, const char* name) {
  const std::lock_guard<std::mutex> lock(gMutex);
  // A null name goes on to the manager, which refuses it.
  if (!gRecording || name == nullptr) return false;
  gRecord.push_back({NameOf(action), name, ""});
  return true;
}

bool RecordShareClose(const char* service, const char* share) {
  const std::lock_guard<std::mutex> lock(gMutex);
  if (!gRecording) return false;
  gRecord.push_back({"close-share", service, share});
  return true;
}

bool RecordingServiceActions() {
  const std::lock_guard<std::mutex> lock(gMutex);
  return gRecording;
}

}  // namespace zevo::syslib

// The platform's recording (platform/service_recording.h).
namespace zevo::platform {

void StartRecordingServiceActions() {
  const std::lock_guard<std::mutex> lock(syslib::gMutex);
  syslib::gRecord.clear();
  syslib::gRecording = true;
}

std::vector<RecordedServiceAction> StopRecordingServiceActions() {
  const std::lock_guard<std::mutex> lock(syslib::gMutex);
  syslib::gRecording = false;
  std::vector<RecordedServiceAction> record;
  record.swap(syslib::gRecord);
  return record;
}

}  // namespace zevo::platform
