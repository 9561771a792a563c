// The handler's frame: the error state, the one answer of a call, and the
// get and set flows.
#include "module/smb_service_handler.h"

#include <json/writer.h>

#include <exception>
#include <string>

#include "common/log.h"

namespace {

// The parameters as one compact line, exactly as the JSON library's
// FastWriter renders them (trailing line feed included).
std::string RenderCompact(const Json::Value& value) {
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
  Json::FastWriter writer;
#pragma GCC diagnostic pop
  return writer.write(value);
}

}  // namespace

SMBServiceHandler::SMBServiceHandler(ZEVO::APIRequest* request, ZEVO::APIResponse* response)
    : request_(request), response_(response), errorCode_(0), answered_(false) {}

SMBServiceHandler::~SMBServiceHandler() = default;

void SMBServiceHandler::SetError(int code) {
  if (errorCode_ == 0) errorCode_ = code;
}

void SMBServiceHandler::ReportSuccess() { ReportSuccess(Json::Value()); }

void SMBServiceHandler::ReportSuccess(const Json::Value& data) {
  answered_ = true;
  response_->SetSuccess(data);
}

void SMBServiceHandler::ReportError() {
  if (errorCode_ == 0) {
    SMB_LOG(smb::line::kNoErrorSetup, "%s:%d There is no error setup");
    errorCode_ = smb::kErrorSystem;
  }
  answered_ = true;
  response_->SetError(errorCode_, Json::Value());
}

void SMBServiceHandler::ReportInterruption(int requestLine) {
  if (answered_) return;
  try {
    ReportError();
    if (requestLine != 0) LogRequest(requestLine);
  } catch (const std::exception&) {
    // Nothing more can be said to the host; the call ends here.
  }
}

void SMBServiceHandler::LogRequest(int line) {
  const std::string text = RenderCompact(request_->GetParam("", Json::Value()));
  SMB_LOG(line, "%s:%d Request: %s", text.c_str());
}

const smb::VersionRow* SMBServiceHandler::FindRow(int version) {
  const smb::VersionRow* row = smb::FindVersionRow(version);
  if (row == nullptr) {
    SMB_LOG(smb::line::kNoVersionRow, "%s:%d Version %d has no settings row", version);
    SetError(smb::kErrorSystem);
  }
  return row;
}

void SMBServiceHandler::Get(int version) {
  Json::Value document;
  const smb::VersionRow* row = FindRow(version);
  if (row != nullptr && GetData(document, *row)) {
    ReportSuccess(document);
    return;
  }
  ReportError();
  LogRequest(smb::line::kGetRequest);
}

void SMBServiceHandler::Set(int version) {
  const Json::Value input = request_->GetParam("", Json::Value());
  const smb::VersionRow* row = FindRow(version);
  if (row != nullptr && CheckData(input, *row) && SetData(input, *row)) {
    ReportSuccess();
    return;
  }
  ReportError();
  LogRequest(smb::line::kSetRequest);
}
