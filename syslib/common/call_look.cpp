#include "syslib/common/call_look.h"

#include "platform/call_look.h"

#include <atomic>

namespace zevo::syslib::call_look {
namespace {

struct ThreadLook {
  int depth = 0;
  uint64_t number = 0;
  std::vector<LookedFile> files;
};
thread_local ThreadLook tLook;
std::atomic<uint64_t> gLooks{0};

}  // namespace

std::vector<LookedFile>* Files() { return tLook.depth > 0 ? &tLook.files : nullptr; }

void Forget() { tLook.files.clear(); }

uint64_t Current() { return tLook.depth > 0 ? tLook.number : 0; }

}  // namespace zevo::syslib::call_look

namespace zevo::platform {
namespace {

class FileLook : public CallLook {
 public:
  FileLook() {
    if (syslib::call_look::tLook.depth++ == 0) {
      syslib::call_look::tLook.number = ++syslib::call_look::gLooks;
    }
  }
  ~FileLook() override {
    // The kept descriptors of what it saw are not held past the call.
    if (--syslib::call_look::tLook.depth == 0) syslib::call_look::Forget();
  }
};

}  // namespace

std::unique_ptr<CallLook> StartCallLook() { return std::make_unique<FileLook>(); }

}  // namespace zevo::platform
