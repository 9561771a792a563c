/*
 * Maps each place in an object's sorted order to the caller's name index: the constructor records
 * this once, and Make relies on every copy iterating in the prototype's order.
 */
#include "status/fixed_members.h"

#include <string>

namespace zevo::status {

FixedMembers::FixedMembers(std::initializer_list<const char*> names)
    : prototype_(Json::objectValue) {
  for (const char* name : names) prototype_[Json::StaticString(name)] = Json::Value();
  // Where each name landed in the object's own order.
  for (auto member = prototype_.begin(); member != prototype_.end(); ++member) {
    const std::string placed = member.name();
    size_t index = 0;
    for (const char* name : names) {
      if (placed == name) break;
      ++index;
    }
    // Names {"share", "session", "address", "connected_at"} sort as address, connected_at,
    // session, share, giving 2, 3, 1, 0.
    nameOfPlace_.push_back(index);
  }
}

Json::Value FixedMembers::Make(Json::Value** members) const {
  Json::Value object(prototype_);
  size_t place = 0;
  for (auto member = object.begin(); member != object.end(); ++member, ++place) {
    members[nameOfPlace_[place]] = &*member;
  }
  return object;
}

}  // namespace zevo::status
