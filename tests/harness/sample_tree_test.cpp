/*
 * Gives each test its own copy of the sample tree with placeholder daemons, and removes it
 * afterwards if one was made.
 */
#include "tests/harness/sample_tree_test.h"

#include "tests/support/sample_tree.h"

namespace zevo::test {

void SampleTreeTest::SetUp() {
  std::string error;
  tree_ = CopySampleTree(&error);
  ASSERT_FALSE(tree_.empty()) << error;
  ASSERT_TRUE(UsePlaceholderDaemons(tree_, &error)) << error;
}

void SampleTreeTest::TearDown() {
  if (tree_.empty()) return;
  std::string error;
  EXPECT_TRUE(RemoveTree(tree_, &error)) << error;
}

}  // namespace zevo::test
