// The fuzz target's input: three header bytes and a parameter text.
//   byte 0  the version: '1', '2' or '3' (any other byte: its value mod 3, plus 1)
//   byte 1  the method: 's' set, 'g' get (any other byte: odd set, even get)
//   byte 2  service "samba" before the call: 'e' enabled, 'd' disabled (odd/even)
//   rest    the parameters, read as zevo-api reads them (strict JSON, any
//           value). No text at all is a call without parameters.
#pragma once

#include <json/value.h>

#include <cstddef>
#include <cstdint>
#include <string>

namespace zevo::fuzz {

struct FuzzInput {
  int version = 3;
  bool set = false;
  bool sambaEnabled = true;
  Json::Value params;  // null: a call without parameters
};

// False when the text is not JSON that zevo-api would pass on to the module.
bool DecodeInput(const uint8_t* data, size_t size, FuzzInput* input);

// The bytes that decode to `input` (compact JSON).
std::string EncodeInput(const FuzzInput& input);

}  // namespace zevo::fuzz
