/*
 * Sends one login over a raw connection bound to the chosen source address and turns the answer's
 * text into a Reply. The body is built as JSON, so quotes in a name or password are escaped, and
 * its byte count becomes the Content-Length. A failed connection, a failed send or an answer
 * without a complete head returns the Reply as it was created.
 */
#include "tests/server/login_from.h"

#include <chrono>
#include <sstream>

#include "tests/server/raw_connection.h"

namespace zevo::test {

Reply LoginFrom(int port, const std::string& source, const std::string& user,
                const std::string& password) {
  Json::Value body(Json::objectValue);
  body["user"] = user;
  body["password"] = password;
  const std::string text = body.toStyledString();
  RawConnection connection(port, source);
  Reply reply;
  if (!connection.ok() ||
      !connection.Send("POST /api/login HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n"
                       "Content-Type: application/json\r\nContent-Length: " +
                       std::to_string(text.size()) + "\r\n\r\n" + text)) {
    return reply;
  }
  // A refused login may take its 2 s, a slowed one 2 s more.
  const std::string answer = connection.ReadReplies(1, std::chrono::seconds(60));
  const size_t headEnd = answer.find("\r\n\r\n");
  if (answer.rfind("HTTP/1.1 ", 0) != 0 || headEnd == std::string::npos) return reply;
  // "HTTP/1.1 " is 9 characters, so for "HTTP/1.1 401 Unauthorized" the three from index 9 are
  // 401.
  reply.status = std::stoi(answer.substr(9, 3));
  std::istringstream head(answer.substr(0, headEnd));
  std::string line;
  std::getline(head, line);  // the status line
  while (std::getline(head, line)) {
    // getline splits at the newline and leaves the carriage return, which would otherwise end up
    // in the header's value.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    const size_t colon = line.find(':');
    if (colon == std::string::npos) continue;
    const size_t value = line.find_first_not_of(' ', colon + 1);
    reply.headers.emplace(line.substr(0, colon),
                          value == std::string::npos ? "" : line.substr(value));
  }
  reply.body = answer.substr(headEnd + 4);
  reply.json = ParseJson(reply.body);
  return reply;
}

}  // namespace zevo::test
