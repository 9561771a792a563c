// The refusals of a share's fields, before anything is read or written:
// each names the field and the reason, for the caller to log and answer
// with 2001.
#pragma once

#include <json/value.h>

#include <string>

namespace shares {

struct Refusal {
  std::string field;   // "" while the request is acceptable
  std::string reason;
  explicit operator bool() const { return !field.empty(); }
};

// The share name: 1 to 80 characters, no blanks at either end, none of
// [ ] \ / : ; | = , + * ? < > " nor a control character, not reserved.
Refusal CheckShareName(const Json::Value& name);

// A set request: an object with a name, only the modelled fields, each of
// its type and acceptable (path, users and groups looked up now).
Refusal CheckSetRequest(const Json::Value& request);

// A remove request: an object with a name and nothing else.
Refusal CheckRemoveRequest(const Json::Value& request);

}  // namespace shares
