// Samples as the page draws them: one array a figure, null where a figure
// was not told, the times as seconds since the epoch (the chart's own unit).
#pragma once

#include <json/value.h>

#include <vector>

#include "samples/sample.h"

namespace zevo::samples {

// {"every":60,"time":[...],"sessions":[...],"open_files":[...],
//  "services":{"samba":[1,0,...],...},"calls":[...],"refusals":[...]}
Json::Value SamplesJson(const std::vector<Sample>& samples);

}  // namespace zevo::samples
