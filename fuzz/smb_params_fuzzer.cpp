// libFuzzer target: arbitrary bytes as the parameter object of `set` and
// `get`, in every version, through the module's API table, against the
// system library on a throw-away appliance tree.
//
// The input's form is in fuzz_input.h: the version, the method, the state of
// service "samba" and the parameter text. Text that is not JSON never reaches
// the module (zevo-api refuses it) and is dropped. Half of the mutations are
// libFuzzer's own on the bytes, half change one key of the settings document
// (json_mutator.h).
//
// Every input starts from the same tree and must leave:
//   - exactly one answer, and no crash or sanitizer report;
//   - nothing changed at all after a `get` or a refused `set` (2001);
//   - every change of any other call one the module may make, each file it
//     wrote whole (tree_rules.h): smbinfo.conf only "[global]" and entry
//     lines, smb.conf and zevoinfo.conf edited in place, no temporary file;
//   - a tree that `get` still reads, in the same version, after any `set`;
//   - system-log lines of one line each.
// A broken property aborts with the reason, and libFuzzer keeps the input.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "fuzz/fuzz_input.h"
#include "fuzz/fuzz_tree.h"
#include "fuzz/json_mutator.h"
#include "tests/tree_checks/tree_rules.h"
#include "platform/zevo_web_api.h"
#include "tests/support/syslog_capture.h"

namespace {

using zevo::fuzz::FuzzInput;
using zevo::reliability::TreeDifferences;
using zevo::reliability::TreeSnapshot;

constexpr char kApi[] = "ZEVO.Core.FileServ.SMB";

ZEVO::APIEntry FindEntry(int version, const char* method) {
  for (const ZEVO::APITableRow* row = GetAPITable(); row->api != nullptr; ++row) {
    if (std::strcmp(row->api, kApi) == 0 && row->version == version &&
        std::strcmp(row->method, method) == 0) {
      return row->entry;
    }
  }
  return nullptr;
}

zevo::fuzz::FuzzTree* gTree = nullptr;

// The system-log lines since the capture began that hold a line break before
// their last character (the request line ends in one by design), or that
// are empty.
std::vector<std::string> BrokenLogLines() {
  std::vector<std::string> broken;
  for (const zevo::test::LogLine& line : zevo::test::TakeLogCapture()) {
    const size_t lineBreak = line.text.find_first_of("\r\n");
    if (line.text.empty()) {
      broken.emplace_back("(an empty line)");
    } else if (lineBreak != std::string::npos && lineBreak + 1 < line.text.size()) {
      broken.push_back(line.text.substr(0, 200));
    }
  }
  return broken;
}

[[noreturn]] void Broken(const std::string& property, const std::vector<std::string>& details) {
  std::fprintf(stderr, "\n*** property broken: %s\n", property.c_str());
  for (const std::string& detail : details) std::fprintf(stderr, "    %s\n", detail.c_str());
  if (gTree != nullptr) gTree->Discard();
  std::abort();
}

struct Answer {
  int count = 0;
  bool success = false;
  int code = 0;
  Json::Value data;
};

Answer Call(int version, const char* method, const Json::Value& params) {
  const ZEVO::APIEntry entry = FindEntry(version, method);
  if (entry == nullptr) Broken("the table serves every version's get and set", {method});
  ZEVO::APIRequest request(params);
  ZEVO::APIResponse response;
  zevo::test::BeginLogCapture();
  entry(&request, &response);
  const std::vector<std::string> bad = BrokenLogLines();
  if (!bad.empty()) Broken("every system-log line is one line", bad);
  if (response.AnswerCount() != 1) {
    Broken("exactly one answer per call",
           {std::string(method) + " answered " + std::to_string(response.AnswerCount()) + " times"});
  }
  return {response.AnswerCount(), response.Succeeded(), response.ErrorCode(), response.Data()};
}

// The appliance's cache folder holds what the installed Samba answered
// about itself, which any call may write the first time it asks: it is not
// the appliance's settings.
TreeSnapshot WithoutCache(TreeSnapshot tree) {
  for (auto entry = tree.begin(); entry != tree.end();) {
    entry = entry->first.rfind("var/cache", 0) == 0 ? tree.erase(entry) : std::next(entry);
  }
  return tree;
}

void ExpectUnchanged(const std::string& what, const TreeSnapshot& before,
                     const TreeSnapshot& after) {
  const std::vector<std::string> changes =
      TreeDifferences(WithoutCache(before), WithoutCache(after));
  if (!changes.empty()) Broken(what, changes);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  static zevo::fuzz::FuzzTree tree;  // unmounted and removed at exit
  gTree = &tree;
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzInput input;
  if (!zevo::fuzz::DecodeInput(data, size, &input)) return 0;
  const TreeSnapshot& before = gTree->Start(input.sambaEnabled);

  const Answer answer = Call(input.version, input.set ? "set" : "get", input.params);
  const TreeSnapshot after = gTree->Read();
  if (!input.set) {
    ExpectUnchanged("get changes nothing", before, after);
    if (answer.success && !answer.data.isObject()) Broken("get answers an object", {});
  } else if (!answer.success && answer.code == 2001) {
    ExpectUnchanged("a refused set (2001) changes nothing", before, after);
  } else {
    const std::vector<std::string> faults = zevo::reliability::ChangeFaults(before, after);
    if (!faults.empty()) Broken("every change a set makes is whole and allowed", faults);
  }
  if (!answer.success && answer.code != 2001 && answer.code != 2002) {
    Broken("errors are 2001 or 2002", {std::to_string(answer.code)});
  }
  if (!input.set) {
    gTree->Restore(after);
    return 0;
  }

  const Answer reread = Call(input.version, "get", Json::Value());
  if (!reread.success) {
    Broken("get still reads the tree after any set",
           {"get answered " + std::to_string(reread.code)});
  }
  const TreeSnapshot afterGet = gTree->Read();
  ExpectUnchanged("get changes nothing", after, afterGet);
  gTree->Restore(afterGet);
  return 0;
}

extern "C" size_t LLVMFuzzerMutate(uint8_t* data, size_t size, size_t maxSize);

extern "C" size_t LLVMFuzzerCustomMutator(uint8_t* data, size_t size, size_t maxSize,
                                          unsigned int seed) {
  std::minstd_rand random(seed);
  FuzzInput input;
  if (random() % 2 == 0 || !zevo::fuzz::DecodeInput(data, size, &input)) {
    return LLVMFuzzerMutate(data, size, maxSize);
  }
  zevo::fuzz::MutateSettings(&input, random);
  const std::string bytes = zevo::fuzz::EncodeInput(input);
  if (bytes.size() > maxSize) return LLVMFuzzerMutate(data, size, maxSize);
  std::memcpy(data, bytes.data(), bytes.size());
  return bytes.size();
}
