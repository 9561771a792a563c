/*
 * Maps fuzzer bytes to a call and back: three header bytes give version, set or get, and Samba's
 * state, and the rest is the parameters' JSON.
 */
#include "fuzz/fuzz_input.h"

#include <json/writer.h>

#include "dispatch/strict_json.h"

namespace zevo::fuzz {
namespace {

// '2' gives 2; a byte outside '1' to '3' is folded into range, so 10 gives 10 % 3 + 1 = 2.
int HeaderVersion(uint8_t byte) { return byte >= '1' && byte <= '3' ? byte - '0' : byte % 3 + 1; }

bool HeaderFlag(uint8_t byte, char on, char off) {
  // `off` needs its own test because 'g' (103) is odd and would otherwise read as on.
  return byte == on || (byte != off && (byte & 1) != 0);
}

}  // namespace

bool DecodeInput(const uint8_t* data, size_t size, FuzzInput* input) {
  input->version = HeaderVersion(size > 0 ? data[0] : '3');
  input->set = HeaderFlag(size > 1 ? data[1] : 'g', 's', 'g');
  input->sambaEnabled = HeaderFlag(size > 2 ? data[2] : 'e', 'e', 'd');
  input->params = Json::Value();
  if (size <= 3) return true;
  // zevo-api's reading: its own strict reader.
  const std::string text(reinterpret_cast<const char*>(data + 3), size - 3);
  std::string error;
  return dispatch::ParseStrictJson(text, &input->params, &error);
}

std::string EncodeInput(const FuzzInput& input) {
  std::string bytes;
  bytes += static_cast<char>('0' + input.version);
  bytes += input.set ? 's' : 'g';
  bytes += input.sambaEnabled ? 'e' : 'd';
  // Null parameters add no bytes, and DecodeInput reads a bare header back as null.
  if (!input.params.isNull()) {
    Json::StreamWriterBuilder compact;
    compact["indentation"] = "";
    bytes += Json::writeString(compact, input.params);
  }
  return bytes;
}

}  // namespace zevo::fuzz
