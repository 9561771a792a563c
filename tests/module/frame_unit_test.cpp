// The frame on its own: the real table, entry functions and handler, with
// the operations behind them replaced by stand-ins that each test scripts.
// Reaches what no real operation does: two different codes in one call, a
// failure that records none, and exceptions before and after the answer.
#include <gtest/gtest.h>
#include <json/value.h>
#include <stdarg.h>
#include <stdio.h>

#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "module/smb_service_handler.h"

namespace {

// The system-log lines of the call, kept here instead of the machine's log.
std::vector<std::string> gLog;

// What the scripted operation does, and the version it was called with.
std::function<bool(SMBServiceHandler&)> gOperation;
int gVersion = 0;
std::string gCalled;

// Name and version are stored before the script runs, so they stay readable when it returns false
// or throws. Each call overwrites the last: a full set leaves "SetData", not "CheckData". Without
// a script the operation succeeds.
bool Scripted(SMBServiceHandler& handler, const char* name, int version) {
  gCalled = name;
  gVersion = version;
  return gOperation ? gOperation(handler) : true;
}

}  // namespace

// Being defined in the test executable, this takes the place of the C library's function. Text
// beyond 2047 characters is cut off by vsnprintf. A line at a priority other than 3 (LOG_ERR)
// fails the test but is still kept in gLog.
extern "C" void syslog(int priority, const char* format, ...) {
  char text[2048];
  va_list arguments;
  va_start(arguments, format);
  vsnprintf(text, sizeof text, format, arguments);
  va_end(arguments);
  EXPECT_EQ(priority, 3) << text;
  gLog.push_back(text);
}

bool SMBServiceHandler::GetData(Json::Value& document, const smb::VersionRow& version) {
  document["read"] = version.version;
  return Scripted(*this, "GetData", version.version);
}
bool SMBServiceHandler::CheckData(const Json::Value&, const smb::VersionRow& version) {
  return Scripted(*this, "CheckData", version.version);
}
bool SMBServiceHandler::SetData(const Json::Value&, const smb::VersionRow& version) {
  return Scripted(*this, "SetData", version.version);
}
void SMBServiceHandler::CleanCache() {
  if (Scripted(*this, "CleanCache", 0)) ReportSuccess();
}

namespace {

struct Outcome {
  // A count and not a flag, so a test can tell one answer from none and from two.
  int answers;
  bool success;
  int code;
  Json::Value data;
};

class FrameUnit : public ::testing::Test {
 protected:
  // Tests that loop over cases also call this by hand, since the globals would otherwise carry one
  // case's script and log lines into the next.
  void SetUp() override {
    gLog.clear();
    gOperation = nullptr;
    gVersion = 0;
    gCalled.clear();
  }

  Outcome Call(int version, const std::string& method, const Json::Value& params) {
    // The table ends at a row whose api is null. Each call gets its own request and response, so
    // answers are counted per call.
    for (const ZEVO::APITableRow* row = GetAPITable(); row->api != nullptr; ++row) {
      if (row->version == version && method == row->method) {
        ZEVO::APIRequest request(params);
        ZEVO::APIResponse response;
        row->entry(&request, &response);
        return {response.AnswerCount(), response.Succeeded(), response.ErrorCode(),
                response.Data()};
      }
    }
    ADD_FAILURE() << "no row for " << method << " " << version;
    // Holds zero answers, which also fails a caller's check for exactly one.
    return {};
  }
};

std::string Line(int number, const std::string& message) {
  return "ZEVO.Core.FileServ.SMB:" + std::to_string(number) + " " + message;
}

TEST_F(FrameUnit, EveryRowRunsItsOperationWithItsVersion) {
  struct Case {
    int version;
    const char* method;
    // For set this is SetData, which runs only after CheckData has returned true.
    const char* lastOperation;
    int operationVersion;
  };
  const Case kCases[] = {
      {1, "get", "GetData", 1},       {2, "get", "GetData", 2},
      {3, "get", "GetData", 3},       {1, "set", "SetData", 1},
      {2, "set", "SetData", 2},       {3, "set", "SetData", 3},
      {1, "clean_cache", "CleanCache", 0}, {2, "clean_cache", "CleanCache", 0},
      {3, "clean_cache", "CleanCache", 0},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(std::string(c.method) + " " + std::to_string(c.version));
    SetUp();
    const Outcome outcome = Call(c.version, c.method, Json::Value(Json::objectValue));
    EXPECT_EQ(outcome.answers, 1);
    EXPECT_TRUE(outcome.success);
    EXPECT_EQ(gCalled, c.lastOperation);
    EXPECT_EQ(gVersion, c.operationVersion);
    if (std::string(c.method) == "get") {
      EXPECT_EQ(outcome.data["read"], c.version);  // the document is the result
    } else {
      EXPECT_TRUE(outcome.data.isNull());
    }
    EXPECT_TRUE(gLog.empty());
  }
}

// A version that the table could offer but no settings row describes (a
// row added to the table alone) is refused before any operation runs,
// never answered with a success that read or wrote nothing.
TEST_F(FrameUnit, VersionWithoutRowIsRefused) {
  struct Case {
    int version;
    bool set;
  };
  const Case kCases[] = {{4, false}, {4, true}, {0, false}, {0, true}, {-1, true}};
  for (const Case& c : kCases) {
    SCOPED_TRACE((c.set ? "set " : "get ") + std::to_string(c.version));
    SetUp();
    Json::Value params;
    params["enable_samba"] = true;
    ZEVO::APIRequest request(params);
    ZEVO::APIResponse response;
    {
      SMBServiceHandler handler(&request, &response);
      c.set ? handler.Set(c.version) : handler.Get(c.version);
    }
    EXPECT_EQ(response.AnswerCount(), 1);
    EXPECT_FALSE(response.Succeeded());
    EXPECT_EQ(response.ErrorCode(), 2002);
    EXPECT_EQ(gCalled, "");  // no operation ran
    const std::string version = std::to_string(c.version);
    EXPECT_EQ(gLog, (std::vector<std::string>{
                        Line(1125, "Version " + version + " has no settings row"),
                        Line(c.set ? 1160 : 1145, "Request: {\"enable_samba\":true}\n")}));
  }
}

TEST_F(FrameUnit, FirstRecordedCodeWins) {
  // The same script would serve CheckData and SetData; returning false from the first ends the
  // call.
  gOperation = [](SMBServiceHandler& handler) {
    handler.SetError(2001);
    handler.SetError(2002);
    return false;
  };
  const Outcome outcome = Call(3, "set", Json::Value(Json::objectValue));
  EXPECT_EQ(outcome.answers, 1);
  EXPECT_EQ(outcome.code, 2001);
  EXPECT_EQ(gCalled, "CheckData");  // SetData is never reached
  // With a code recorded there is no 1119 line, only the request.
  EXPECT_EQ(gLog, (std::vector<std::string>{Line(1160, "Request: {}\n")}));
}

TEST_F(FrameUnit, FailureWithoutCodeAnswers2002AfterTheFallbackLine) {
  gOperation = [](SMBServiceHandler&) { return false; };
  Json::Value params;
  params["k"] = "v";
  const Outcome outcome = Call(2, "get", params);
  EXPECT_EQ(outcome.answers, 1);
  EXPECT_FALSE(outcome.success);
  EXPECT_EQ(outcome.code, 2002);
  EXPECT_EQ(gLog, (std::vector<std::string>{Line(1119, "There is no error setup"),
                                            Line(1145, "Request: {\"k\":\"v\"}\n")}));
}

// An exception out of an operation is answered once, at the entry function.
TEST_F(FrameUnit, ExceptionBeforeTheAnswerIsAnsweredOnce) {
  struct Case {
    int version;
    const char* method;
    // A failed get logs its request at 1145 and a failed set at 1160; clean_cache logs the
    // fallback line alone.
    std::vector<std::string> log;
  };
  const Case kCases[] = {
      {1, "get", {Line(1119, "There is no error setup"), Line(1145, "Request: [1]\n")}},
      {2, "set", {Line(1119, "There is no error setup"), Line(1160, "Request: [1]\n")}},
      {3, "clean_cache", {Line(1119, "There is no error setup")}},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.method);
    SetUp();
    gOperation = [](SMBServiceHandler&) -> bool {
      // What JsonCpp throws when a member is asked of an array.
      Json::Value array(Json::arrayValue);
      return array["member"].asBool();
    };
    Json::Value params(Json::arrayValue);
    params.append(1);
    // Declared outside the macro so that it can be checked afterwards; should the call throw, it
    // keeps zero answers.
    Outcome outcome{};
    EXPECT_NO_THROW(outcome = Call(c.version, c.method, params));
    EXPECT_EQ(outcome.answers, 1);
    EXPECT_FALSE(outcome.success);
    EXPECT_EQ(outcome.code, 2002);
    EXPECT_EQ(gLog, c.log);
  }
}

TEST_F(FrameUnit, ExceptionAfterTheAnswerAddsNothing) {
  gOperation = [](SMBServiceHandler& handler) -> bool {
    handler.SetError(2001);
    // The answer goes out with 2001 here. The exception that follows must neither cause a second
    // answer nor log the fallback line, so the count stays 1.
    handler.ReportError();
    throw std::runtime_error("late");
  };
  Outcome outcome{};
  EXPECT_NO_THROW(outcome = Call(1, "clean_cache", Json::Value()));
  EXPECT_EQ(outcome.answers, 1);
  EXPECT_EQ(outcome.code, 2001);
  EXPECT_TRUE(gLog.empty());
}

}  // namespace
