// The server's own request and reply, carrying what routes use: the method,
// the decoded path and its matches, the query, headers, body and the
// client's address; the status, headers and body of the reply. A route
// reads the same whatever serves HTTP underneath (http_server.h).
#pragma once

#include <functional>
#include <map>
#include <string>
#include <vector>

namespace zevo::server {

// Header names compare without case, as HTTP says.
struct HeaderNameLess {
  bool operator()(const std::string& a, const std::string& b) const;
};
using Headers = std::multimap<std::string, std::string, HeaderNameLess>;

struct HttpRequest {
  std::string method;       // "GET", "POST", ...
  std::string path;         // percent-decoded, without the query
  std::vector<std::string> matches;  // the route's pattern: [0] the whole path, then its groups
  std::multimap<std::string, std::string> params;  // the query, decoded
  Headers headers;
  std::string body;
  std::string remoteAddress;  // the client's address, as text

  bool HasHeader(const std::string& name) const;
  // The first value of `name`, "" when there is none.
  std::string HeaderValue(const std::string& name) const;
};

struct HttpResponse {
  int status = 200;
  Headers headers;
  std::string body;

  bool HasHeader(const std::string& name) const;
  std::string HeaderValue(const std::string& name) const;
  // Replaces any earlier value of `name`.
  void SetHeader(const std::string& name, const std::string& value);
  void SetContent(const std::string& content, const std::string& contentType);
};

using HttpHandler = std::function<void(const HttpRequest& req, HttpResponse& res)>;

}  // namespace zevo::server
