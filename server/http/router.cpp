/*
 * Keeps the routes in a list and finds one by a linear search, comparing the method first and then
 * the path with the regex compiled when the route was added.
 */
#include "server/http/router.h"

namespace zevo::server {
namespace {

constexpr const char* kMethods[] = {"GET", "HEAD", "POST", "PUT", "PATCH", "DELETE", "OPTIONS"};

}  // namespace

void Router::Add(const std::string& method, const std::string& pattern, Access access,
                 HttpHandler handler, Lane lane, QuickHandler quick) {
  routes_.push_back(
      Route{method, pattern, std::regex(pattern), access, std::move(handler), lane, std::move(quick)});
}

const Route* Router::Find(const std::string& method, const std::string& path,
                          std::vector<std::string>* matches) const {
  // HEAD looks for GET rows, so a row added under HEAD would never be found.
  const std::string& wanted = method == "HEAD" ? std::string("GET") : method;
  for (const Route& route : routes_) {
    if (route.method != wanted) continue;
    std::smatch found;
    if (!std::regex_match(path, found, route.regex)) continue;
    matches->clear();
    // Group 0 is the whole path, so a pattern's first group is at index 1; a group that took no
    // part gives an empty string.
    for (const auto& group : found) matches->push_back(group.str());
    return &route;
  }
  return nullptr;
}

bool Router::KnownMethod(const std::string& method) {
  for (const char* known : kMethods) {
    if (method == known) return true;
  }
  return false;
}

}  // namespace zevo::server
