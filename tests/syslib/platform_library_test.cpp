// The host's request/response classes and the string table.
#include <gtest/gtest.h>
#include <json/reader.h>

#include "platform/string_bundle.h"
#include "platform/zevo_web_api.h"

namespace {

// Covers the host's request and response objects and the string table, all without a running host.
// Parse turns the tables' JSON text into values, for the parameters as well as for the expected
// results; the default reader accepts bare numbers and strings as a root, which the odd parameter
// shapes need.
Json::Value Parse(const char* text) {
  Json::Value value;
  Json::Reader().parse(text, value);
  return value;
}

TEST(APIRequestTest, GetParamNeverThrowsWhateverTheParameters) {
  const struct {
    const char* params;  // null: a call without parameters
    const char* key;
    const char* expected;
  } cases[] = {
      {nullptr, "", "\"default\""},  {"{\"a\":1}", "", "{\"a\":1}"},
      {"[1,2]", "", "[1,2]"},        {"\"text\"", "", "\"text\""},
      {"{\"a\":1}", "a", "1"},       {"{\"a\":null}", "a", "null"},
      {"{\"a\":1}", "b", "\"default\""}, {"[1,2]", "a", "\"default\""},
      {"\"text\"", "a", "\"default\""},  {"7", "a", "\"default\""},
      {nullptr, "a", "\"default\""},
  };
  for (const auto& c : cases) {
    // A null Json::Value stands for a call without parameters. An empty key asks for the
    // parameters as a whole.
    const ZEVO::APIRequest request(c.params ? Parse(c.params) : Json::Value());
    // A key that is present with the value null returns null; the default is for a key that is
    // absent or for parameters that are not an object.
    EXPECT_EQ(request.GetParam(c.key, Json::Value("default")), Parse(c.expected))
        << (c.params ? c.params : "(none)") << " [" << c.key << "]";
  }
}

TEST(APIResponseTest, CountsAnswersAndKeepsTheLast) {
  ZEVO::APIResponse response;
  EXPECT_EQ(response.AnswerCount(), 0);
  EXPECT_FALSE(response.Succeeded());
  response.SetSuccess(Json::Value(1));
  EXPECT_TRUE(response.Succeeded());
  response.SetError(2002, Json::Value());
  // A second answer replaces the first but is still counted, so a handler that answers twice can
  // be noticed.
  EXPECT_EQ(response.AnswerCount(), 2);
  EXPECT_FALSE(response.Succeeded());
  EXPECT_EQ(response.ErrorCode(), 2002);
  EXPECT_TRUE(response.Data().isNull());
}

TEST(StringBundleTest, TextsBySectionAndKey) {
  StringBundle network("network", nullptr, nullptr, nullptr, nullptr, nullptr);
  EXPECT_STREQ(network.Text("cifs_oplock", "fallback"), "Opportunistic locking");
  EXPECT_STREQ(network.Text("unknown", "fallback"), "fallback");
  EXPECT_STREQ(network.Text(nullptr, "fallback"), "fallback");
  // The key exists under network, so getting the fallback shows that the section name takes part
  // in the lookup.
  StringBundle other("other", nullptr, nullptr, nullptr, nullptr, nullptr);
  EXPECT_STREQ(other.Text("cifs_oplock", "fallback"), "fallback");
  StringBundle none(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
  EXPECT_STREQ(none.Text("cifs_oplock", "fallback"), "fallback");
}

}  // namespace
