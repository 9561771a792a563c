// Many JSON objects of the same member names, made fast: each is a copy of
// one prototype, which clones the members' tree without comparing a single
// name, and its values are set through the members' places, found once.
// Inserting the members one by one instead costs a search of the names and
// a rebalancing each, most of the time of an answer of 10,000 sessions.
#pragma once

#include <json/value.h>

#include <cstddef>
#include <initializer_list>
#include <vector>

namespace zevo::status {

class FixedMembers {
 public:
  // The member names, each a literal that outlives every object made.
  explicit FixedMembers(std::initializer_list<const char*> names);

  // A new object with each member null; members[i] is then its member
  // names[i] (valid while the object lives, and through a move of it).
  Json::Value Make(Json::Value** members) const;

  size_t size() const { return nameOfPlace_.size(); }

 private:
  Json::Value prototype_;
  std::vector<size_t> nameOfPlace_;  // the index in `names` of each member in the object's order
};

}  // namespace zevo::status
