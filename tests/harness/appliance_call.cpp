// Calls through the module's table, with their system-log lines, and the
// system library's fault injection.
#include <json/reader.h>
#include <json/writer.h>

#include <memory>

#include "syslib/common/fault_injection.h"
#include "tests/harness/harness.h"
#include "tests/harness/harness_internal.h"
#include "tests/support/syslog_capture.h"

namespace zevo::test {

std::ostream& operator<<(std::ostream& out, const LogLine& line) {
  return out << "<" << line.priority << "> " << line.text;
}

std::ostream& operator<<(std::ostream& out, const Reply& reply) {
  // An empty indentation makes jsoncpp write the data on a single line. A refused call, which
  // returns a default Reply, prints as "reply: answers 0, error 0, data null".
  Json::StreamWriterBuilder compact;
  compact["indentation"] = "";
  out << "reply: answers " << reply.answers << ", "
      << (reply.success ? "success" : "error " + std::to_string(reply.code)) << ", data "
      << Json::writeString(compact, reply.data);
  for (const LogLine& line : reply.log) out << "\n  log " << line;
  return out;
}

namespace {

// Shared end of Call and CallApi. A refused call records a non-fatal failure and returns a default
// Reply with answers 0, so the test goes on running and must not take that reply for the module's
// answer.
Reply CallEntry(const std::string& root, ZEVO::APIEntry entry, const std::string& what,
                const Json::Value& params) {
  Reply reply;
  // The mount check has to come before the null check: both callers pass a null entry when no tree
  // is mounted, and that must be reported as a missing tree, not as a missing table row.
  if (!TreeMounted(root)) {
    ADD_FAILURE() << "Call: no tree mounted, the module would reach the machine's own files";
    return reply;
  }
  if (entry == nullptr) {
    ADD_FAILURE() << "the module's table has no row for " << what;
    return reply;
  }

  ZEVO::APIRequest request(params);
  ZEVO::APIResponse response;
  // The capture is opened right before the entry runs and taken right after it, so reply.log holds
  // only what this call logged.
  BeginLogCapture();
  entry(&request, &response);
  reply.log = TakeLogCapture();

  reply.answers = response.AnswerCount();
  reply.success = response.Succeeded();
  reply.code = response.ErrorCode();
  reply.data = response.Data();
  EXPECT_EQ(reply.answers, 1) << "the module must answer exactly once per call";
  return reply;
}

}  // namespace

Reply ApplianceTest::Call(int version, const std::string& method, const Json::Value& params) {
  // Without a tree the table is not searched at all. The null entry is never called, because
  // CallEntry stops at its own mount check.
  if (!TreeMounted(root_)) return CallEntry(root_, nullptr, "", params);
  return CallEntry(root_, FindEntry(version, method),
                   "version " + std::to_string(version) + " method " + method, params);
}

Reply ApplianceTest::CallApi(const std::string& modulePath, const std::string& api,
                             int version, const std::string& method,
                             const Json::Value& params) {
  if (!TreeMounted(root_)) return CallEntry(root_, nullptr, "", params);
  return CallEntry(root_, FindEntryIn(modulePath, api, version, method),
                   api + " version " + std::to_string(version) + " method " + method, params);
}

Reply ApplianceTest::CallJson(int version, const std::string& method, const std::string& json) {
  Json::CharReaderBuilder builder;
  // strictMode overwrites the settings, so the strictRoot override has to follow it. With
  // strictRoot off, a bare value such as null or 5 is accepted at the top level, while duplicate
  // keys and trailing text are still rejected.
  Json::CharReaderBuilder::strictMode(&builder.settings_);
  builder["strictRoot"] = false;
  std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
  Json::Value params;
  std::string error;
  if (!reader->parse(json.data(), json.data() + json.size(), &params, &error)) {
    ADD_FAILURE() << "CallJson: not valid JSON: " << json << "\n" << error;
    return Reply();
  }
  return Call(version, method, params);
}

void ApplianceTest::FailCall(const std::string& function, const std::string& argument,
                             int times, int code) {
  // An empty argument is handed on as a null pointer, so this helper cannot ask for a fault on an
  // argument that is itself the empty string.
  ZevoFaultInject(function.c_str(), argument.empty() ? nullptr : argument.c_str(), times, code);
}

int ApplianceTest::CallCount(const std::string& function) const {
  return ZevoFaultCallCount(function.c_str());
}

}  // namespace zevo::test
