/*
 * Collects one time per benchmark case while the run reports its results, then prints three tables
 * from those times. ReportRuns fills the store, and PrintSummary reads it back through
 * SecondsPerCall, so it has figures only once the cases have been reported. The ratio and bound
 * tables come from constant arrays that name cases by string. A name with no stored time raises no
 * error: its ratio or bound row is left out, while the growth table shows "-" and drops a row only
 * when its three times are all missing.
 */
#include "bench/summary.h"

#include <unistd.h>

#include <cstdio>
#include <string>

namespace zevo::bench {
namespace {

// A kNone row is printed for information: its goal and verdict columns stay empty and its bound is
// not read.
enum class Goal { kNone, kAtMost, kAtLeast };

// One ratio of the summary: numerator's time over denominator's, the
// latter taken `times` times (0 counts as once).
struct Ratio {
  const char* label;
  const char* numerator;
  const char* denominator;
  Goal goal;
  double bound;
  // Scales the denominator for cases that do the work several times over. With 16, a p99 of 200 ms
  // against one set of 10 ms gives 200 / (10 x 16) = 1.25, within a bound of 1.5.
  double times = 0;
};

// Rows print in this order, and the loop stops at the null label, so that row must stay last. Both
// names must match the registered case names exactly, or the row silently disappears.
const Ratio kRatios[] = {
    {"get v3, files rewritten / floor", "get/v3/rewritten", "floor/rewritten", Goal::kAtMost,
     1.5},
    {"testparm / get v3, files unchanged", "peer/testparm", "get/v3", Goal::kAtLeast, 1000},
    {"testparm / whole zevo-api --root get process", "peer/testparm", "peer/zevo_api_get",
     Goal::kAtLeast, 8},
    {"status, 30,000 shares / 10 shares, files unchanged", "status/shares:30000",
     "status/shares:10", Goal::kAtMost, 2},
    {"set kept in the history / the module's set, 30,000 shares", "history/set/shares:30000",
     "growth/set/shares:30000", Goal::kAtMost, 2},
    {"history page 100 ids above the oldest / the newest page",
     "history/page/before:100/rows:100000", "history/page/newest/rows:100000", Goal::kNone, 0},
    {"smbstatus answer, 10,000 sessions / 1,000 (linear: 10)", "clients/sessions:10000",
     "clients/sessions:1000", Goal::kNone, 0},
    {"get, 16 MiB smb.conf / sample's, files unchanged", "growth/get_unchanged/shares:135636",
     "growth/get_unchanged/shares:10", Goal::kAtMost, 2},
    {"get, 4 MiB smb.conf / sample's, files unchanged", "growth/get_unchanged/shares:33909",
     "growth/get_unchanged/shares:10", Goal::kNone, 0},
    {"get / floor, 10,000 shares, files rewritten", "growth/get/shares:10000",
     "growth/floor/shares:10000", Goal::kAtMost, 2},
    {"testparm / get v3, files rewritten", "peer/testparm", "get/v3/rewritten", Goal::kNone, 0},
    {"get v1, files rewritten / floor", "get/v1/rewritten", "floor/rewritten", Goal::kNone, 0},
    {"get v2, files rewritten / floor", "get/v2/rewritten", "floor/rewritten", Goal::kNone, 0},
    {"get v3, files unchanged / floor", "get/v3", "floor/rewritten", Goal::kNone, 0},
    {"testparm / zevo-api get process in the tree's namespace", "peer/testparm",
     "peer/zevo_api_get/in_namespace", Goal::kNone, 0},
    {"set, nothing changed / get v3", "set/unchanged", "get/v3", Goal::kNone, 0},
    {"get, 10,000 shares / 10 shares", "growth/get/shares:10000", "growth/get/shares:10",
     Goal::kNone, 0},
    {"set, 10,000 shares / 10 shares", "growth/set/shares:10000", "growth/set/shares:10",
     Goal::kNone, 0},
    {"16 clients' sets at once: p99 / (16 x one set)", "set/16_clients", "set/workgroup",
     Goal::kAtMost, 1.5, 16},
    {"the same with the service off (short sets)", "set/16_clients/service_off",
     "set/workgroup/service_off", Goal::kNone, 0, 16},
    {"zevo-api list process / empty program with JsonCpp", "process/start/zevo_api_list",
     "process/start/empty_jsoncpp", Goal::kNone, 0},
    {"whole zevo-api --root get process / empty program", "peer/zevo_api_get",
     "process/start/empty_jsoncpp", Goal::kNone, 0},
    {"preview / set process, service off", "process/preview/service_off",
     "process/set/service_off", Goal::kNone, 0},
    {"preview / set process, service on (set restarts samba)", "process/preview/service_on",
     "process/set/service_on", Goal::kNone, 0},
    {nullptr, nullptr, nullptr, Goal::kNone, 0},
};

// One case's own time against a bound.
struct Bound {
  const char* label;
  const char* name;
  // In seconds, the unit SecondsPerCall returns: 0.050 is shown as 50.00 ms.
  double seconds;  // at most
};

const Bound kBounds[] = {
    {"smbstatus answer of 10,000 sessions as the reply's text", "clients/sessions:10000", 0.050},
    {nullptr, nullptr, 0},
};

// Share counts of the growth table, ended by null.
const char* const kShareCounts[] = {"10", "1000", "10000", "30000", nullptr};

// Microseconds below one millisecond, milliseconds from there on: 0.00025 gives "250.0 us" and 2
// gives "2000.00 ms". The negative value SecondsPerCall returns for a missing case becomes "-".
std::string Duration(double seconds) {
  char text[32];
  if (seconds < 0) return "-";
  if (seconds < 1e-3) {
    std::snprintf(text, sizeof text, "%.1f us", seconds * 1e6);
  } else {
    std::snprintf(text, sizeof text, "%.2f ms", seconds * 1e3);
  }
  return text;
}

// The result points either into the caller's buffer or at a literal, so it must not outlive the
// buffer.
const char* GoalText(const Ratio& ratio, char* buffer, size_t size) {
  switch (ratio.goal) {
    case Goal::kAtMost:
      std::snprintf(buffer, size, "<= %g", ratio.bound);
      return buffer;
    case Goal::kAtLeast:
      std::snprintf(buffer, size, ">= %g", ratio.bound);
      return buffer;
    case Goal::kNone:
      return "";
  }
  // Reached only by a value outside the enum; with no default case above, compilers can warn when
  // a new goal is left unhandled.
  return "";
}

// Judges the exact value, not the rounded one in the table: 1.504 against "at most 1.5" prints as
// 1.50 and is still MISSED.
const char* Verdict(const Ratio& ratio, double value) {
  switch (ratio.goal) {
    case Goal::kAtMost:
      return value <= ratio.bound ? "met" : "MISSED";
    case Goal::kAtLeast:
      return value >= ratio.bound ? "met" : "MISSED";
    case Goal::kNone:
      return "";
  }
  return "";
}

void PrintRatios(const SummaryReporter& results) {
  std::printf("\n%-58s %10s %9s  %s\n", "Ratio (time over time)", "value", "goal", "");
  for (const Ratio* ratio = kRatios; ratio->label != nullptr; ++ratio) {
    const double over = results.SecondsPerCall(ratio->numerator);
    const double under = results.SecondsPerCall(ratio->denominator);
    // A missing case gives -1, and a zero denominator would divide by zero; either way there is no
    // ratio to show.
    if (over <= 0 || under <= 0) continue;
    const double value = over / (under * (ratio->times > 0 ? ratio->times : 1));
    char goal[32];
    // Two decimals below 10, none from there on: 1.254 prints as 1.25 and 1234.6 as 1235.
    std::printf("%-58s %10.*f %9s  %s\n", ratio->label, value < 10 ? 2 : 0, value,
                GoalText(*ratio, goal, sizeof goal), Verdict(*ratio, value));
  }
}

void PrintBounds(const SummaryReporter& results) {
  std::printf("\n%-58s %10s %9s\n", "Time", "value", "goal");
  for (const Bound* bound = kBounds; bound->label != nullptr; ++bound) {
    const double seconds = results.SecondsPerCall(bound->name);
    if (seconds <= 0) continue;
    // The comparison below is strict, like the "<" shown here, so a time equal to the bound counts
    // as MISSED.
    const std::string goal = "< " + Duration(bound->seconds);
    std::printf("%-58s %10s %9s  %s\n", bound->label, Duration(seconds).c_str(), goal.c_str(),
                seconds < bound->seconds ? "met" : "MISSED");
  }
}

void PrintGrowth(const SummaryReporter& results) {
  std::printf("\n%-8s %12s %12s %10s %12s\n", "shares", "get", "floor", "get/floor", "set");
  for (const char* const* shares = kShareCounts; *shares != nullptr; ++shares) {
    const std::string suffix = std::string("/shares:") + *shares;
    // The suffix completes the registered name, for example "growth/get/shares:1000", so the share
    // counts must be spelled as they are in the case names.
    const double get = results.SecondsPerCall("growth/get" + suffix);
    const double floor = results.SecondsPerCall("growth/floor" + suffix);
    const double set = results.SecondsPerCall("growth/set" + suffix);
    // The row stays while at least one of the three cases ran; the others then show "-".
    if (get < 0 && floor < 0 && set < 0) continue;
    // Stays "-" unless both times are there to divide.
    char ratio[16] = "-";
    if (get > 0 && floor > 0) std::snprintf(ratio, sizeof ratio, "%.2f", get / floor);
    std::printf("%-8s %12s %12s %10s %12s\n", *shares, Duration(get).c_str(),
                Duration(floor).c_str(), ratio, Duration(set).c_str());
  }
}

}  // namespace

// Both choices keep the counters in columns; the plain one keeps colour codes out of redirected
// output.
SummaryReporter::SummaryReporter()
    : ConsoleReporter(isatty(STDOUT_FILENO) ? OO_ColorTabular : OO_Tabular) {}

// Stores at most one time per case name. Single runs overwrite each other until a "min" aggregate
// arrives, which then holds against later single runs.
void SummaryReporter::ReportRuns(const std::vector<Run>& runs) {
  for (const Run& run : runs) {
    // A failed run has no usable time, and zero iterations would divide by zero below.
    if (run.error_occurred || run.iterations <= 0) continue;
    const bool aggregate = run.run_type == Run::RT_Aggregate;
    // Other aggregates, such as the mean or median, would otherwise replace the fastest time.
    if (aggregate && run.aggregate_name != "min") continue;
    // The library keeps the suffixes it adds, such as those for repetitions or manual time, in
    // other fields, so this key matches the plain names used in the tables.
    const std::string& name = run.run_name.function_name;
    if (!aggregate && fromAggregate_[name]) continue;
    // The accumulated time covers all iterations; 2 s over 1000 iterations is stored as 0.002.
    seconds_[name] = run.real_accumulated_time / static_cast<double>(run.iterations);
    fromAggregate_[name] = aggregate;
  }
  // The console table still gets every run, including those skipped above.
  ConsoleReporter::ReportRuns(runs);
}

// Uses find rather than operator[], which would insert a zero for an unknown name and could not be
// called on a const map.
double SummaryReporter::SecondsPerCall(const std::string& name) const {
  const auto found = seconds_.find(name);
  return found == seconds_.end() ? -1 : found->second;
}

void PrintSummary(const SummaryReporter& results) {
  PrintRatios(results);
  PrintBounds(results);
  PrintGrowth(results);
}

}  // namespace zevo::bench
