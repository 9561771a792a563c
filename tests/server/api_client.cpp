#include "tests/server/api_client.h"

#include <json/reader.h>

#include <algorithm>
#include <memory>

namespace zevo::test {
namespace {

// Generous: a loaded CI machine may be slow to answer a set.
constexpr time_t kReplyTimeoutSeconds = 60;

}  // namespace

// Names match without regard to case, as httplib::Headers compares them. An absent header and an
// empty one both give "".
std::string Reply::Header(const std::string& name) const {
  auto it = headers.find(name);
  return it == headers.end() ? "" : it->second;
}

Json::Value ParseJson(const std::string& text) {
  Json::CharReaderBuilder builder;
  std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
  Json::Value value;
  std::string errors;
  // Returns a fresh null value, not what was parsed before the error. An empty body ends here too.
  if (!reader->parse(text.data(), text.data() + text.size(), &value, &errors)) return {};
  return value;
}

ApiClient::ApiClient(int port) : client_("127.0.0.1", port) {
  client_.set_read_timeout(kReplyTimeoutSeconds, 0);
  client_.set_write_timeout(kReplyTimeoutSeconds, 0);
  client_.set_connection_timeout(kReplyTimeoutSeconds, 0);
  client_.set_keep_alive(true);
  client_.set_tcp_nodelay(true);  // as browsers do: no delayed request bodies
}

httplib::Headers ApiClient::SessionHeaders() const {
  httplib::Headers headers;
  // An empty member sends no header at all, which is how a test drops its session or token.
  if (!cookie.empty()) headers.emplace("Cookie", cookie);
  if (!csrfToken.empty()) headers.emplace("X-CSRF-Token", csrfToken);
  // Headers is a multimap: an extra "Cookie" goes out beside the session's and does not replace
  // it.
  headers.insert(extraHeaders.begin(), extraHeaders.end());
  return headers;
}

Reply ApiClient::Wrap(const httplib::Result& result) const {
  Reply reply;
  // Without a response there is nothing to dereference; status stays 0, which matches no HTTP
  // status a test expects.
  if (!result) return reply;
  reply.status = result->status;
  reply.body = result->body;
  reply.headers = result->headers;
  reply.json = ParseJson(result->body);
  return reply;
}

Reply ApiClient::Login(const std::string& user, const std::string& password) {
  Json::Value body(Json::objectValue);
  body["user"] = user;
  body["password"] = password;
  Reply reply = Post("/api/login", body.toStyledString());
  // A refused login leaves the cookie and token of an earlier one in place.
  if (reply.status == 200) {
    const std::string setCookie = reply.Header("Set-Cookie");
    // Keeps the name and value and drops the attributes: "zevo_session=ab; Path=/" becomes
    // "zevo_session=ab". With no ';' the whole text stays.
    cookie = setCookie.substr(0, setCookie.find(';'));
    csrfToken = reply.json["data"]["csrf_token"].asString();
  }
  return reply;
}

Reply ApiClient::Call(const std::string& api, const std::string& version,
                      const std::string& method, const std::string& body,
                      const std::string& contentType) {
  return Post("/api/call/" + api + "/" + version + "/" + method, body, contentType);
}

Reply ApiClient::Smb(int version, const std::string& method, const std::string& body) {
  return Call("ZEVO.Core.FileServ.SMB", std::to_string(version), method, body);
}

Reply ApiClient::Get(const std::string& path) {
  return Wrap(client_.Get(path, SessionHeaders()));
}

Reply ApiClient::Post(const std::string& path, const std::string& body,
                      const std::string& contentType) {
  return Wrap(client_.Post(path, SessionHeaders(), body, contentType.c_str()));
}

Reply ApiClient::PostChunked(const std::string& path, const std::string& body) {
  return Wrap(client_.Post(
      path, SessionHeaders(),
      [&body](size_t offset, httplib::DataSink& sink) {
        // httplib calls this again with the offset reached so far. A body of 10000 bytes goes out
        // as 4096, 4096 and 1808, and the call at offset 10000 ends it; an empty body ends at
        // once.
        if (offset < body.size()) {
          sink.write(body.data() + offset, std::min<size_t>(4096, body.size() - offset));
        } else {
          sink.done();
        }
        return true;
      },
      "application/json"));
}

Reply ApiClient::Send(const std::string& method, const std::string& path) {
  httplib::Request request;
  request.method = method;
  request.path = path;
  request.headers = SessionHeaders();
  return Wrap(client_.send(request));
}

}  // namespace zevo::test
