// Running one preview in a child process (`zevo-api preview`), so that its
// mount namespace and its recording of service actions stay in that child
// and never reach the server's own calls.
#pragma once

#include <json/value.h>

#include <chrono>

#include <string>
#include <vector>

namespace zevo::preview {

struct PreviewRequest {
  std::string program;     // the server's own executable
  std::vector<std::string> modulePaths;  // the modules the server loaded
  std::string api;
  int version = 0;
  std::string method;
  bool hasParams = false;  // false: a call without parameters
  Json::Value params;
};

struct PreviewAnswer {
  bool ran = false;   // the preview ran: `line` is its answer
  std::string line;   // {"success":true,"data":{...}}, without the line end
  std::string reason; // otherwise: why not (the child's message, or what failed)
};

// Runs the preview with its parameters on the child's stdin and waits for it
// at most `limit`, after which the child is killed. Safe from many threads.
PreviewAnswer RunPreviewChild(const PreviewRequest& request, std::chrono::seconds limit);

}  // namespace zevo::preview
