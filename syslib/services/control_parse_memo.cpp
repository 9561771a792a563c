#include "syslib/services/control_parse_memo.h"

#include <map>
#include <mutex>

namespace zevo::syslib {
namespace {

struct Parse {
  std::string text;  // the bytes this parse is of
  bool ok = false;
  ServiceControl control;
  std::string error;
};

// A process asks about a handful of services; past this many paths the memo
// starts again rather than grow.
constexpr std::size_t kMaxPaths = 64;

std::mutex gMutex;
std::map<std::string, Parse>& Memo() {
  static auto* memo = new std::map<std::string, Parse>();  // never destroyed: used until exit
  return *memo;
}

}  // namespace

bool ParseServiceControlMemo(const std::string& path, const std::string& text,
                             ServiceControl* control, std::string* error) {
  {
    const std::lock_guard<std::mutex> lock(gMutex);
    const auto found = Memo().find(path);
    if (found != Memo().end() && found->second.text == text) {
      *control = found->second.control;
      if (!found->second.ok) *error = found->second.error;
      return found->second.ok;
    }
  }
  Parse parse;
  const bool ok = ParseServiceControl(text, &parse.control, &parse.error);
  parse.ok = ok;
  *control = parse.control;
  if (!ok) *error = parse.error;
  parse.text = text;
  const std::lock_guard<std::mutex> lock(gMutex);
  if (Memo().size() >= kMaxPaths && Memo().count(path) == 0) Memo().clear();
  Memo()[path] = std::move(parse);
  return ok;
}

}  // namespace zevo::syslib
