// The library's side of platform/call_look.h: what the calling thread's
// look has seen, for the parse cache (config_cache.cpp) to answer a call's
// later questions about a file from its first look.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "syslib/common/file_open.h"

namespace zevo::syslib::call_look {

// A file the look has seen; `answer` is the parse cache's own record of it.
struct LookedFile {
  std::string path;
  Links links;
  std::shared_ptr<const void> answer;
};

// The files the thread's look has seen; null when no look is open. Emptied
// when the look ends.
std::vector<LookedFile>* Files();

// A write of the library's: what the look saw before may be gone.
void Forget();

// A number for the thread's outermost open look, new for each; 0 when no
// look is open. What is checked once per call is checked once per number.
uint64_t Current();

}  // namespace zevo::syslib::call_look
