/*
 * Splits a whitespace-separated list into words, then either looks for one word or rebuilds the
 * list with that word added or removed; a null list counts as empty.
 */
#include "advanced/vfs_objects.h"

#include <sstream>
#include <vector>

namespace smb {
namespace {

std::vector<std::string> Words(const char* list) {
  std::vector<std::string> words;
  std::istringstream in(list == nullptr ? "" : list);
  for (std::string word; in >> word;) words.push_back(word);
  return words;
}

}  // namespace

bool HasVfsModule(const char* list, const char* module) {
  for (const std::string& word : Words(list)) {
    if (word == module) return true;
  }
  return false;
}

std::string WithVfsModule(const char* list, const char* module, bool on) {
  std::string joined;
  bool present = false;
  for (const std::string& word : Words(list)) {
    if (word == module) {
      if (present || !on) continue;  // a repeated word goes too
      present = true;
    }
    joined += (joined.empty() ? "" : " ") + word;
  }
  // A word already there keeps its place: adding "a" to "b a c a" gives "b a c".
  if (on && !present) joined += (joined.empty() ? "" : " ") + std::string(module);
  return joined;
}

}  // namespace smb
