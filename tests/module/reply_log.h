// The system-log lines of a reply, as plain texts, and the text a line with
// a given fixed number has.
#pragma once

#include <string>
#include <vector>

#include "tests/harness/harness.h"

namespace zevo::test {

// "ZEVO.Core.FileServ.SMB:<number> <message>", the message without "%s:%d ".
inline std::string ModuleLine(int number, const std::string& message) {
  return "ZEVO.Core.FileServ.SMB:" + std::to_string(number) + " " + message;
}

// Every line's text; fails the test when a line is not at priority error.
inline std::vector<std::string> LogTexts(const Reply& reply) {
  std::vector<std::string> texts;
  for (const LogLine& line : reply.log) {
    EXPECT_EQ(line.priority, 3) << line.text;
    texts.push_back(line.text);
  }
  return texts;
}

}  // namespace zevo::test
