// A client of the server's API over loopback HTTP (cpp-httplib's own
// client), keeping its session cookie and CSRF token like a browser page.
#pragma once

#include <httplib.h>
#include <json/value.h>

#include <string>

namespace zevo::test {

struct Reply {
  int status = 0;  // 0: no reply at all
  std::string body;
  Json::Value json;        // the body parsed, null when it is not JSON
  httplib::Headers headers;
  std::string Header(const std::string& name) const;
};

class ApiClient {
 public:
  explicit ApiClient(int port);

  // POST /api/login; keeps the cookie and CSRF token on success.
  Reply Login(const std::string& user, const std::string& password);
  // POST /api/call/API/VERSION/METHOD with `body` (may be "").
  Reply Call(const std::string& api, const std::string& version, const std::string& method,
             const std::string& body = "", const std::string& contentType = "application/json");
  // The same for ZEVO.Core.FileServ.SMB.
  Reply Smb(int version, const std::string& method, const std::string& body = "");

  Reply Get(const std::string& path);
  Reply Post(const std::string& path, const std::string& body,
             const std::string& contentType = "application/json");
  // The same with a chunked body, which states no length.
  Reply PostChunked(const std::string& path, const std::string& body);
  // Any method, for the 405 refusals.
  Reply Send(const std::string& method, const std::string& path);

  // The session as a browser would send it; tests forge or drop them.
  std::string cookie;     // "zevo_session=..."
  std::string csrfToken;  // sent as X-CSRF-Token when not empty
  httplib::Headers extraHeaders;  // sent with every request after the login

 private:
  httplib::Headers SessionHeaders() const;
  Reply Wrap(const httplib::Result& result) const;

  httplib::Client client_;
};

// The JSON of a body; null when it is not JSON.
Json::Value ParseJson(const std::string& text);

}  // namespace zevo::test
