/*
 * Gives requests and replies their header access over a multimap ordered without case, so "host"
 * and "Host" are one key for lookup, count and replacement.
 */
#include "server/http/http_types.h"

#include <strings.h>

namespace zevo::server {
namespace {

std::string FirstValue(const Headers& headers, const std::string& name) {
  const auto found = headers.find(name);
  return found == headers.end() ? std::string() : found->second;
}

}  // namespace

bool HeaderNameLess::operator()(const std::string& a, const std::string& b) const {
  return strcasecmp(a.c_str(), b.c_str()) < 0;
}

bool HttpRequest::has_header(const std::string& name) const { return headers.count(name) > 0; }

std::string HttpRequest::get_header_value(const std::string& name) const {
  return FirstValue(headers, name);
}

bool HttpResponse::has_header(const std::string& name) const { return headers.count(name) > 0; }

std::string HttpResponse::get_header_value(const std::string& name) const {
  return FirstValue(headers, name);
}

void HttpResponse::set_header(const std::string& name, const std::string& value) {
  // On a multimap emplace adds beside equal keys, so the old values must go first or the reply
  // would carry the header twice.
  headers.erase(name);
  headers.emplace(name, value);
}

void HttpResponse::set_content(const std::string& content, const std::string& contentType) {
  // Goes through set_header, so a later call replaces the type along with the body.
  body = content;
  set_header("Content-Type", contentType);
}

}  // namespace zevo::server
