// The samples of the last week in one SQLite file of the server's own: one
// row a minute, the oldest dropped as each new one comes, so the file never
// holds more than a week (about 10,000 rows, well under a megabyte).
#pragma once

#include <sqlite3.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "samples/sample.h"

namespace zevo::samples {

// Where the ring lives on the appliance (inside the tree under --root): a
// folder of its own, whose files change each minute whatever the calls do.
constexpr const char* kRingFolder = "/var/lib/zevo/samples";
constexpr const char* kRingPath = "/var/lib/zevo/samples/status.sqlite";

// Makes kRingFolder (mode 0700) unless it is there. False with `*error`.
bool MakeRingFolder(std::string* error);
// How long a sample is kept. With one row a minute and nothing kept from
// after the newest sample, that bounds the rows to a week's minutes,
// however the clock moves.
constexpr std::int64_t kKeptSeconds = 7 * 24 * 60 * 60;
constexpr std::int64_t kKeptRows = kKeptSeconds / 60 + 1;

class SampleRing {
 public:
  // Opens the ring at `path`, making it when missing. Null with `*error`
  // set when it cannot be opened or is not such a file.
  static std::unique_ptr<SampleRing> Open(const std::string& path, std::string* error);
  ~SampleRing();
  SampleRing(const SampleRing&) = delete;
  SampleRing& operator=(const SampleRing&) = delete;

  // Adds `sample` at the start of its minute (replacing one of the same
  // minute) and drops the rows older than kKeptSeconds before it and those
  // after it (left by a clock since set back), in one transaction.
  bool Add(const Sample& sample, std::string* error);

  // The samples taken at `from` or later, oldest first.
  bool Since(std::int64_t from, std::vector<Sample>* samples, std::string* error);

 private:
  explicit SampleRing(sqlite3* db) : db_(db) {}
  sqlite3* db_;
};

}  // namespace zevo::samples
