/*
 * Looks up and replaces headers for requests and replies alike, on a multimap whose ordering
 * ignores case, so a lookup of "content-type" finds "Content-Type".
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

bool HttpRequest::HasHeader(const std::string& name) const { return headers.count(name) > 0; }

std::string HttpRequest::HeaderValue(const std::string& name) const {
  return FirstValue(headers, name);
}

bool HttpResponse::HasHeader(const std::string& name) const { return headers.count(name) > 0; }

std::string HttpResponse::HeaderValue(const std::string& name) const {
  return FirstValue(headers, name);
}

void HttpResponse::SetHeader(const std::string& name, const std::string& value) {
  // Erasing first drops every value under the name, whatever its case; the map allows duplicates,
  // so emplace alone would add a second header beside the old one.
  headers.erase(name);
  headers.emplace(name, value);
}

void HttpResponse::SetContent(const std::string& content, const std::string& contentType) {
  body = content;
  SetHeader("Content-Type", contentType);
}

}  // namespace zevo::server
