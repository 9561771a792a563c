/*
 * Turns a list of samples into columns, appending one value per sample to each array, so that one
 * index means the same sample in all of them. The arrays are made first, so no samples gives empty
 * arrays.
 */
#include "samples/samples_json.h"

namespace zevo::samples {
namespace {

Json::Value Figure(std::int64_t value) {
  return value == kUnknown ? Json::Value() : Json::Value(static_cast<Json::Int64>(value));
}

}  // namespace

Json::Value SamplesJson(const std::vector<Sample>& samples) {
  Json::Value data(Json::objectValue);
  // A minute without a sample gets no entry, so neighbouring times can lie further apart than
  // this.
  data["every"] = 60;
  for (const char* column : {"time", "sessions", "open_files", "calls", "refusals"}) {
    data[column] = Json::Value(Json::arrayValue);
  }
  Json::Value& services = data["services"] = Json::Value(Json::objectValue);
  for (const char* name : kSampledServices) services[name] = Json::Value(Json::arrayValue);
  for (const Sample& sample : samples) {
    data["time"].append(static_cast<Json::Int64>(sample.time));
    data["sessions"].append(Figure(sample.sessions));
    data["open_files"].append(Figure(sample.openFiles));
    data["calls"].append(static_cast<Json::Int64>(sample.calls));
    data["refusals"].append(static_cast<Json::Int64>(sample.refusals));
    for (int i = 0; i < kServiceCount; ++i) {
      services[kSampledServices[i]].append(Figure(sample.services[i]));
    }
  }
  return data;
}

}  // namespace zevo::samples
