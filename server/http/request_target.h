// The request target as the client sent it ("/api/history?limit=5") into
// the decoded path and query that routes see.
#pragma once

#include <map>
#include <string>

namespace zevo::server {

// "%XX" decoded; in the query also '+' as a space. A '%' not followed by
// two hexadecimal digits stays as it is.
std::string DecodePercent(const std::string& text, bool plusIsSpace);

// Splits `target` at '?' into the decoded path and the decoded name=value
// pairs of the query (a pair without '=' has an empty value).
void SplitTarget(const std::string& target, std::string* path,
                 std::multimap<std::string, std::string>* params);

}  // namespace zevo::server
