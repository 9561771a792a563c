// Unguessable tokens (session ids, CSRF tokens) from the kernel's generator.
#pragma once

#include <string>

namespace zevo::server {

// 32 random bytes from getrandom(2), as 64 lower-case hex digits. Throws
// std::runtime_error when the kernel gives none (a server that cannot make
// tokens must not make weak ones).
std::string RandomToken();

// Equality that takes the same time wherever the first difference lies.
bool TokensEqual(const std::string& a, const std::string& b);

}  // namespace zevo::server
