// Writing over part of a history database, to damage it on purpose.
#pragma once

#include <string>

namespace zevo::test {

// Writes `bytes` over the file at `path` from `offset` on, in place.
void WriteBytes(const std::string& path, const std::string& bytes, long offset);

}  // namespace zevo::test
