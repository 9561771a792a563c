// The clients' text written straight from their records is byte for byte
// what the reply's writer makes of the same clients as a JSON value, and so
// is the whole status with the clients among its members.
#include <gtest/gtest.h>

#include <string>

#include "dispatch/reply_line.h"
#include "status/appliance_status.h"
#include "status/clients_json.h"
#include "status/clients_tree.h"
#include "status/connected_clients.h"

namespace zevo::status {
namespace {

// Every ASCII byte but NUL through an escape, NUL itself, and UTF-8 of two,
// three and four bytes.
std::string EveryByteEscaped() {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string text;
  for (int byte = 1; byte < 0x80; ++byte) {
    text += "\\u00";
    text += kHex[byte >> 4];
    text += kHex[byte & 0xF];
  }
  return text + "\\u0000 \\\"\\\\\\/ jos\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80";
}

// A session with two shares and one of no session, a file held twice by
// one session and once by a holder no session has, and the address forms.
std::string Crowded() {
  const std::string odd = EveryByteEscaped();
  return R"({"sessions": {
    "2": {"username": ")" + odd + R"(", "groupname": "g\"q", "uid": 7,
          "server_id": {"pid": "30"}, "hostname": "ipv6:fe80::1:445",
          "remote_machine": ")" + odd + R"(", "session_dialect": "SMB2_10",
          "encryption": {"degree": "partial", "cipher": "-"},
          "signing": {"degree": "full", "cipher": ""}},
    "10": {"username": "u", "uid": 8, "server_id": {"pid": 31},
           "hostname": "unix:/run/x", "encryption": {"degree": "", "cipher": "AES"}},
    "1": {"username": "w", "hostname": "ipv4:10.0.0.1"}},
  "tcons": {
    "5": {"service": ")" + odd + R"(", "session_id": "2", "machine": "m",
          "connected_at": "t"},
    "3": {"service": "IPC$", "session_id": "2"},
    "4": {"service": "lost", "session_id": "99"}},
  "open_files": {
    "/b": {"service_path": "/", "filename": ")" + odd + R"(", "opens": {
      "30/7": {"server_id": {"pid": "30"}, "uid": 7},
      "30/8": {"server_id": {"pid": "30"}, "uid": 7},
      "31/8": {"server_id": {"pid": "31"}, "uid": 8},
      "40/1": {"server_id": {"pid": "40"}, "uid": 1}}},
    "/a": {"opens": {}}}})";
}

// `count` sessions, each with a share and a file of its own.
std::string Many(int count) {
  std::string sessions, tcons, files;
  for (int i = 0; i < count; ++i) {
    const std::string n = std::to_string(i);
    const char* comma = i == 0 ? "" : ",";
    sessions += comma + ("\"" + n + R"(":{"username":"user)" + n + R"(","server_id":{"pid":")" +
                         n + R"("},"uid":1,"hostname":"ipv4:192.0.2.1:4)" + n + "\"}");
    tcons += comma + ("\"" + n + R"(":{"service":"s)" + n + R"(","session_id":")" + n + "\"}");
    files += comma + ("\"/f" + n + R"(":{"opens":{"x":{"server_id":{"pid":")" + n +
                      R"("},"uid":1}}})");
  }
  return "{\"sessions\":{" + sessions + "},\"tcons\":{" + tcons + "},\"open_files\":{" + files +
         "}}";
}

TEST(ClientsJsonTest, TheTextIsWhatTheWriterMakesOfTheTree) {
  const struct {
    const char* name;
    std::string text;
  } cases[] = {
      {"nobody", R"({"sessions": {}, "tcons": {}, "open_files": {}})"},
      {"escapes, UTF-8 and odd records", Crowded()},
      {"many", Many(300)},
  };
  for (const auto& c : cases) {
    ConnectedClients clients;
    std::string error;
    ASSERT_TRUE(ReadConnectedClients(c.text, &clients, &error)) << c.name << ": " << error;
    EXPECT_EQ(ClientsJson(clients), dispatch::CompactJson(ClientsTree(clients))) << c.name;
  }
  // What the crowded answer says, checked once by hand: the shares and
  // files find their sessions, each file counted once per session.
  ConnectedClients clients;
  std::string error;
  ASSERT_TRUE(ReadConnectedClients(Crowded(), &clients, &error)) << error;
  const Json::Value tree = ClientsTree(clients);
  const Json::Value& two = tree["sessions"][2];  // ids byte by byte: "1", "10", "2"
  EXPECT_EQ(two["id"], "2");
  EXPECT_EQ(dispatch::CompactJson(two["shares"]).substr(0, 9), R"(["IPC$",")");
  EXPECT_EQ(two["open_files"], 1);
  EXPECT_EQ(two["address"], "fe80::1");
  EXPECT_EQ(two["encryption"], "partial");
  EXPECT_EQ(two["signing"], "full");
  EXPECT_EQ(tree["sessions"][1]["encryption"], "none");
  EXPECT_EQ(dispatch::CompactJson(tree["open_files"][1]["sessions"]), R"(["2","10"])");
}

TEST(ClientsJsonTest, TheStatusKeepsItsMembersAroundTheClients) {
  Json::Value others(Json::objectValue);
  others["a"] = 1;
  others["services"] = Json::Value(Json::arrayValue);
  others["services"].append("smbd \xFF");  // mended alike either way
  others["settings_change"] = Json::Value();
  ConnectedClients known;
  std::string error;
  ASSERT_TRUE(ReadConnectedClients(Crowded(), &known, &error)) << error;
  const ConnectedClients unknown = UnknownConnectedClients("smbd \"is\" not running");
  for (const ConnectedClients* clients : {static_cast<const ConnectedClients*>(&known), &unknown}) {
    for (const Json::Value& members : {others, Json::Value(Json::objectValue)}) {
      Json::Value whole = members;
      whole["clients"] = ClientsTree(*clients);
      EXPECT_EQ(StatusJson(members, *clients), dispatch::CompactJson(whole));
    }
  }
  EXPECT_EQ(dispatch::SuccessLine(StatusJson(others, unknown)),
            dispatch::ReplyLine([&] {
              Json::Value reply(Json::objectValue);
              reply["success"] = true;
              reply["data"] = others;
              reply["data"]["clients"] = ClientsTree(unknown);
              return reply;
            }()));
}

// A refused answer leaves the clients unknown, whatever was read before.
TEST(ClientsJsonTest, ARefusedAnswerLeavesTheClientsUnknown) {
  ConnectedClients clients;
  std::string error;
  ASSERT_TRUE(ReadConnectedClients(Many(3), &clients, &error)) << error;
  EXPECT_FALSE(ReadConnectedClients(R"({"sessions": {"1": {}, "1": {}}, "tcons": {},
    "open_files": {}})", &clients, &error));
  EXPECT_FALSE(clients.known);
  EXPECT_EQ(clients.reason, error);
  EXPECT_EQ(ClientsJson(clients), dispatch::CompactJson(ClientsTree(clients)));
}

}  // namespace
}  // namespace zevo::status
