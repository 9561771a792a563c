#include "server/http/router.h"

namespace zevo::server {
namespace {

constexpr const char* kMethods[] = {"GET", "HEAD", "POST", "PUT", "PATCH", "DELETE", "OPTIONS"};

}  // namespace

void Router::Add(const char* method, const std::string& pattern, HttpHandler handler, Lane lane) {
  routes_.push_back(Route{method, pattern, std::regex(pattern), std::move(handler), lane, {}});
}

void Router::PostTryingAtOnce(const std::string& pattern, QuickHandler quick, HttpHandler handler,
                              Lane lane) {
  Add("POST", pattern, std::move(handler), lane);
  routes_.back().quick = std::move(quick);
}

void Router::Get(const std::string& pattern, HttpHandler handler, Lane lane) {
  Add("GET", pattern, std::move(handler), lane);
}
void Router::Post(const std::string& pattern, HttpHandler handler, Lane lane) {
  Add("POST", pattern, std::move(handler), lane);
}
void Router::Put(const std::string& pattern, HttpHandler handler, Lane lane) {
  Add("PUT", pattern, std::move(handler), lane);
}
void Router::Patch(const std::string& pattern, HttpHandler handler, Lane lane) {
  Add("PATCH", pattern, std::move(handler), lane);
}
void Router::Delete(const std::string& pattern, HttpHandler handler, Lane lane) {
  Add("DELETE", pattern, std::move(handler), lane);
}
void Router::Options(const std::string& pattern, HttpHandler handler, Lane lane) {
  Add("OPTIONS", pattern, std::move(handler), lane);
}

const Route* Router::Find(const std::string& method, const std::string& path,
                          std::vector<std::string>* matches) const {
  const std::string& wanted = method == "HEAD" ? std::string("GET") : method;
  for (const Route& route : routes_) {
    if (route.method != wanted) continue;
    std::smatch found;
    if (!std::regex_match(path, found, route.regex)) continue;
    matches->clear();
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
