// Everything of a folder tree that a change would show: each entry's path,
// type, mode, owner, modification time and bytes (a link's target); the
// sandbox's overlay scratch (.sandbox) aside.
#pragma once

#include <map>
#include <string>

namespace zevo::test {

// Path below the root -> a description of the entry.
using TreeState = std::map<std::string, std::string>;

TreeState ReadTreeState(const std::string& root);

// The entries that differ, one per line ("" when the states are equal).
std::string DescribeDifferences(const TreeState& before, const TreeState& after);

}  // namespace zevo::test
