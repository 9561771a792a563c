// What a client can make the server hold, and what it answers to: the
// bounds on the request line, the headers and the body (each flood checked
// against the server's resident memory), pipelined requests in order, no
// multi-range replies, only the server's own host names, no POST from
// another site's page.
#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/server/raw_connection.h"
#include "tests/server/server_fixture.h"

namespace zevo::test {
namespace {

using RequestBoundsTest = ServerTest;

// Far more than any bound; a flood stops when the server closes the connection.
constexpr size_t kFloodBytes = 64 * 1024 * 1024;
// What the floods together may add to the server's resident memory.
constexpr long kMemoryAllowanceKiB = 32 * 1024;

struct Flood {
  const char* what;
  std::string start;
  std::string repeated;  // sent again and again after `start`
  int status;            // the refusal expected, 0 when the server may just close
};
// (A client that keeps sending after the server closed gets a reset, which
// may drop the refusal before it is read: the refusal is checked when it
// arrives, and each one is checked on its own in the next test.)

const Flood kFloods[] = {
    {"a request line without an end", "GET /", std::string(8192, 'a'), 0},
    {"endless header lines", "GET /api/health HTTP/1.1\r\nHost: 127.0.0.1\r\n",
     "X-Filler: " + std::string(8000, 'b') + "\r\n", 0},
    {"a body without a Content-Length",
     "POST /api/login HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: application/json\r\n\r\n",
     std::string(8192, 'c'), 411},
    {"a chunked body",
     "POST /api/login HTTP/1.1\r\nHost: 127.0.0.1\r\nTransfer-Encoding: chunked\r\n\r\n",
     "2000\r\n" + std::string(8192, 'd') + "\r\n", 411},
    {"a body longer than 64 KiB",
     "POST /api/login HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: 300000000\r\n\r\n",
     std::string(8192, 'e'), 413},
};

TEST_F(RequestBoundsTest, FloodsAreCutOffAtTheirBoundWithoutTheServerKeepingThem) {
  StartServer();
  ASSERT_EQ(Client()->Get("/api/health").status, 200);
  const long before = ResidentKiB(server_.pid());
  ASSERT_GT(before, 0);
  for (const Flood& flood : kFloods) {
    // Three at once, as an attacker would.
    std::vector<std::unique_ptr<RawConnection>> connections;
    for (int i = 0; i < 3; ++i) {
      connections.push_back(std::make_unique<RawConnection>(server_.port()));
      ASSERT_TRUE(connections.back()->Send(flood.start)) << flood.what;
    }
    size_t sent = 0;
    bool open = true;
    while (open && sent < kFloodBytes) {
      for (auto& connection : connections) open = connection->Send(flood.repeated) && open;
      sent += flood.repeated.size();
    }
    EXPECT_LT(sent, kFloodBytes) << flood.what << ": the server kept reading";
    for (auto& connection : connections) {
      const std::vector<int> codes = StatusCodes(connection->ReadReplies(1));
      if (flood.status != 0 && !codes.empty()) {
        EXPECT_EQ(codes, std::vector<int>{flood.status}) << flood.what;
      }
      EXPECT_TRUE(connection->ClosedByServerWithin(std::chrono::seconds(30))) << flood.what;
    }
    EXPECT_EQ(Client()->Get("/api/health").status, 200) << flood.what;
  }
  const long after = ResidentKiB(server_.pid());
  EXPECT_LT(after - before, kMemoryAllowanceKiB) << before << " KiB before, " << after << " after";
}

TEST_F(RequestBoundsTest, EachBoundRefusesInJsonJustPastIt) {
  StartServer();
  auto request = [](const std::string& target, size_t headers, size_t headerBytes) {
    std::string text = "GET " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\n";
    for (size_t i = 0; i < headers; ++i) {
      text += "X-" + std::to_string(i) + ": " + std::string(headerBytes, 'v') + "\r\n";
    }
    return text + "\r\n";
  };
  const std::string longPath = "/api/health?" + std::string(8 * 1024, 'q');
  const struct {
    const char* what;
    std::string text;
    int status;
  } cases[] = {
      {"a request line of 8 KiB", request("/api/health?" + std::string(8150, 'q'), 0, 0), 200},
      {"a request line over 8 KiB", request(longPath, 0, 0), 414},
      {"99 header lines", request("/api/health", 98, 10), 200},
      {"101 header lines", request("/api/health", 100, 10), 431},
      {"headers of 15 KiB", request("/api/health", 3, 5000), 200},
      {"headers over 16 KiB", request("/api/health", 3, 5500), 431},
      {"a POST that states no length",
       "POST /api/login HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: application/json\r\n\r\n", 411},
      {"a stated length over 64 KiB, the body held back",
       "POST /api/login HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: 65537\r\n"
       "Expect: 100-continue\r\n\r\n", 413},
      {"a stated length of 300 MB",
       "POST /api/login HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: 300000000\r\n\r\n", 413},
  };
  for (const auto& c : cases) {
    RawConnection connection(server_.port());
    ASSERT_TRUE(connection.Send(c.text)) << c.what;
    const std::string reply = connection.ReadReplies(1);
    EXPECT_EQ(StatusCodes(reply), std::vector<int>{c.status}) << c.what << ": " << reply.substr(0, 200);
    EXPECT_NE(reply.find("application/json"), std::string::npos) << c.what;
  }
}

// Framing as RFC 9112 asks of a server: a body is framed by its
// Content-Length alone. Any transfer coding is refused, beside a length
// too (where a request could hide inside the body), and so are two Host
// headers; the connection closes, so what follows is never read as a
// request of its own.
TEST_F(RequestBoundsTest, OnlyAContentLengthFramesABodyAndOneHostNamesTheServer) {
  StartServer();
  const std::string hidden = "GET /api/health HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
  const std::string chunkedHiding = "0\r\n\r\n" + hidden;
  const struct {
    const char* what;
    std::string head;
    std::string rest;  // sent right after the head
    int status;
  } cases[] = {
      {"a length and a chunked coding",
       "POST /api/login HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: application/json\r\n"
       "Content-Length: " + std::to_string(chunkedHiding.size()) +
           "\r\nTransfer-Encoding: chunked\r\n\r\n",
       chunkedHiding, 400},
      {"a chunked coding alone", "POST /api/login HTTP/1.1\r\nHost: 127.0.0.1\r\n"
                                 "Transfer-Encoding: chunked\r\n\r\n",
       chunkedHiding, 411},
      {"the identity coding", "POST /api/login HTTP/1.1\r\nHost: 127.0.0.1\r\n"
                              "Transfer-Encoding: identity\r\n\r\n",
       "{}" + hidden, 411},
      {"the gzip coding", "POST /api/login HTTP/1.1\r\nHost: 127.0.0.1\r\n"
                          "Transfer-Encoding: gzip\r\n\r\n",
       "xx" + hidden, 411},
      {"a coding on a GET", "GET /api/health HTTP/1.1\r\nHost: 127.0.0.1\r\n"
                            "Transfer-Encoding: chunked\r\n\r\n",
       chunkedHiding, 411},
      {"two Host headers", "GET /api/health HTTP/1.1\r\nHost: 127.0.0.1\r\nHost: other.example\r\n\r\n",
       hidden, 400},
  };
  for (const auto& c : cases) {
    RawConnection connection(server_.port());
    ASSERT_TRUE(connection.Send(c.head + c.rest)) << c.what;
    const std::string reply = connection.ReadReplies(2, std::chrono::seconds(30));
    EXPECT_EQ(StatusCodes(reply), std::vector<int>{c.status}) << c.what << ": " << reply;
    EXPECT_NE(reply.find("application/json"), std::string::npos) << c.what;
    EXPECT_TRUE(connection.ClosedByServerWithin(std::chrono::seconds(30))) << c.what;
  }
}

TEST_F(RequestBoundsTest, PipelinedRequestsAreAnsweredInOrder) {
  StartServer();
  RawConnection connection(server_.port());
  std::string pipeline;
  std::vector<int> expected;
  for (int i = 0; i < 200; ++i) {
    const bool missing = i % 3 == 1;
    pipeline += std::string("GET ") + (missing ? "/api/nothing" : "/api/health") +
                " HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
    expected.push_back(missing ? 404 : 200);
  }
  ASSERT_TRUE(connection.Send(pipeline));
  EXPECT_EQ(StatusCodes(connection.ReadReplies(expected.size())), expected);
}

TEST_F(RequestBoundsTest, ARangeRequestGetsTheWholeFileNeverManyParts) {
  const std::string page = tree_ + ".page";
  std::filesystem::create_directories(page);
  std::ofstream(page + "/index.html") << std::string(1000, 'x');
  StartServer();
  std::string ranges = "bytes=0-0";
  for (int i = 1; i < 500; ++i) ranges += "," + std::to_string(i) + "-" + std::to_string(i);
  RawConnection connection(server_.port());
  ASSERT_TRUE(connection.Send("GET / HTTP/1.1\r\nHost: 127.0.0.1\r\nRange: " + ranges + "\r\n\r\n"));
  const std::string reply = connection.ReadReplies(1);
  EXPECT_EQ(StatusCodes(reply), std::vector<int>{200});
  EXPECT_EQ(reply.find("multipart"), std::string::npos);
  EXPECT_NE(reply.find("\r\nContent-Length: 1000\r\n"), std::string::npos) << reply.substr(0, 400);
  std::filesystem::remove_all(page);
}

TEST_F(RequestBoundsTest, OnlyTheServersOwnNamesAreAnswered) {
  StartServer(kSmbModule, {}, {"--server-name", "admin.example", "--server-name", "nas.local"});
  const std::string port = std::to_string(server_.port());
  const struct {
    std::string host;
    int status;
  } cases[] = {
      {"127.0.0.1", 200},         {"127.0.0.1:" + port, 200}, {"localhost", 200},
      {"LocalHost:" + port, 200}, {"admin.example", 200},     {"nas.local:" + port, 200},
      {"evil.example", 421},      {"evil.example:" + port, 421}, {"127.0.0.2", 421},
      {"admin.example.evil", 421}, {"", 421},
  };
  for (const auto& c : cases) {
    RawConnection connection(server_.port());
    ASSERT_TRUE(connection.Send("GET / HTTP/1.1\r\nHost: " + c.host + "\r\n\r\n"));
    const std::string reply = connection.ReadReplies(1);
    EXPECT_EQ(StatusCodes(reply), std::vector<int>{c.status}) << c.host << ": " << reply;
    if (c.status == 421) {
      EXPECT_NE(reply.find("\"success\":false"), std::string::npos) << c.host;
    }
  }
}

TEST_F(RequestBoundsTest, APostFromAnotherSitesPageIsRefused) {
  StartServer();
  const std::string self = "127.0.0.1:" + std::to_string(server_.port());
  const std::string login = R"({"user":"admin","password":"admin-password"})";
  const struct {
    const char* origin;  // "" sends none
    int status;
  } cases[] = {
      {"", 200},
      {"http://127.0.0.1:PORT", 200},
      {"http://evil.example", 403},
      {"http://127.0.0.1:1", 403},
      {"https://127.0.0.1:PORT", 403},
      {"null", 403},
  };
  for (const auto& c : cases) {
    std::string origin = c.origin;
    if (origin.find("PORT") != std::string::npos) {
      origin.replace(origin.find("PORT"), 4, std::to_string(server_.port()));
    }
    RawConnection connection(server_.port());
    ASSERT_TRUE(connection.Send("POST /api/login HTTP/1.1\r\nHost: " + self +
                                "\r\nContent-Type: application/json\r\n" +
                                (origin.empty() ? "" : "Origin: " + origin + "\r\n") +
                                "Content-Length: " + std::to_string(login.size()) + "\r\n\r\n" +
                                login));
    const std::string reply = connection.ReadReplies(1);
    EXPECT_EQ(StatusCodes(reply), std::vector<int>{c.status}) << origin << ": " << reply;
  }
  EXPECT_EQ(LogLinesWith("login of admin from 127.0.0.1: accepted").size(), 2u) << server_.Log();
}

}  // namespace
}  // namespace zevo::test
