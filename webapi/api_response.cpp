// A call's outcome. Every answer is counted so that the host can tell a
// module that answered twice, or not at all.
#include "platform/zevo_web_api.h"

namespace ZEVO {

struct APIResponse::Impl {
  int answers = 0;
  bool success = false;
  int code = 0;
  Json::Value data;
};

APIResponse::APIResponse() : impl_(new Impl) {}

APIResponse::~APIResponse() { delete impl_; }

void APIResponse::SetSuccess(const Json::Value& data) {
  ++impl_->answers;
  impl_->success = true;
  impl_->code = 0;
  impl_->data = data;
}

void APIResponse::SetError(int code, const Json::Value& data) {
  ++impl_->answers;
  impl_->success = false;
  impl_->code = code;
  impl_->data = data;
}

int APIResponse::AnswerCount() const { return impl_->answers; }

bool APIResponse::Succeeded() const { return impl_->answers > 0 && impl_->success; }

int APIResponse::ErrorCode() const { return impl_->code; }

const Json::Value& APIResponse::Data() const { return impl_->data; }

}  // namespace ZEVO
