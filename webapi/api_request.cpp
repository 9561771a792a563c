// A call's parameters. GetParam never throws, whatever JSON value the call
// carries: the module may be handed an array, a string or a number.
#include "platform/zevo_web_api.h"

namespace ZEVO {

struct APIRequest::Impl {
  Json::Value params;  // null for a call without parameters
};

APIRequest::APIRequest(const Json::Value& params) : impl_(new Impl{params}) {}

APIRequest::~APIRequest() { delete impl_; }

Json::Value APIRequest::GetParam(const std::string& key, const Json::Value& defaultValue) const {
  const Json::Value& params = impl_->params;
  if (key.empty()) return params.isNull() ? defaultValue : params;
  // Only an object has members; asking anything else for one would throw.
  if (!params.isObject()) return defaultValue;
  const Json::Value* member = params.find(key.data(), key.data() + key.size());
  return member != nullptr ? *member : defaultValue;
}

}  // namespace ZEVO
