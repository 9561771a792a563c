/*
 * Walks a route's pattern once, writing {} for each outermost group and copying the text between
 * groups.
 */
#include "server/metrics/route_label.h"

namespace zevo::server::metrics {

std::string RouteLabel(const std::string* pattern) {
  if (pattern == nullptr) return "unmatched";
  // The page's catch-all ("/.*") and any other wildcard read as "*".
  std::string label;
  int depth = 0;
  for (size_t i = 0; i < pattern->size(); ++i) {
    const char c = (*pattern)[i];
    if (c == '(') {
      // Only the outermost parenthesis writes {}: "/a/((x|y)+)" gives "/a/{}", as the inner one
      // finds depth at 1.
      if (depth++ == 0) label += "{}";
    } else if (c == ')') {
      --depth;
    } else if (depth == 0) {
      if (c == '.' && i + 1 < pattern->size() && (*pattern)[i + 1] == '*') {
        label += '*';
        ++i;
      } else {
        label += c;
      }
    }
  }
  return label;
}

}  // namespace zevo::server::metrics
