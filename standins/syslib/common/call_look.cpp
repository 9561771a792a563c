#include "standins/syslib/common/call_look.h"

#include "platform/call_look.h"

namespace zevo::syslib::call_look {
namespace {

struct ThreadLook {
  int depth = 0;
  std::vector<LookedFile> files;
};
thread_local ThreadLook tLook;

}  // namespace

std::vector<LookedFile>* Files() { return tLook.depth > 0 ? &tLook.files : nullptr; }

void Forget() { tLook.files.clear(); }

}  // namespace zevo::syslib::call_look

namespace zevo::platform {
namespace {

class StandInLook : public CallLook {
 public:
  StandInLook() { ++syslib::call_look::tLook.depth; }
  ~StandInLook() override {
    // The kept descriptors of what it saw are not held past the call.
    if (--syslib::call_look::tLook.depth == 0) syslib::call_look::Forget();
  }
};

}  // namespace

std::unique_ptr<CallLook> StartCallLook() { return std::make_unique<StandInLook>(); }

}  // namespace zevo::platform
