// A test on a fresh copy of the sample tree whose services run the
// placeholder daemons, for tests that start zevo-api (or a server) on it as
// a process. The copy is removed when the test ends.
#pragma once

#include <gtest/gtest.h>

#include <string>

namespace zevo::test {

class SampleTreeTest : public ::testing::Test {
 protected:
  // Subclasses that prepare more call these first (SetUp) and last
  // (TearDown).
  void SetUp() override;
  void TearDown() override;

  std::string tree_;  // the copy, "" until SetUp made it
};

}  // namespace zevo::test
