// The module frame through its real table: the rows, the exported symbols,
// one clean answer whatever the parameter object is, and how failures are
// reported and logged.
#include <dlfcn.h>
#include <stdio.h>

#include <set>
#include <string>

#include "tests/harness/harness.h"
#include "tests/module/reply_log.h"

namespace zevo::test {
namespace {

// The API name that each filled row of the table must carry. The table tests read the loaded
// module directly, while the Frame tests send requests through the harness and judge the answer
// count, the code and the log lines.
constexpr char kApi[] = "ZEVO.Core.FileServ.SMB";

// The path of the loaded module, found from its table.
std::string ModulePath() {
  // dladdr maps an address to the loaded object that contains it, so the table's own address leads
  // to the module's file. An empty result means the lookup failed, and callers assert against it
  // before using the path.
  Dl_info info{};
  if (dladdr(ModuleTable(), &info) == 0 || info.dli_fname == nullptr) return std::string();
  return info.dli_fname;
}

TEST(ApiTable, NineRowsInOrderThenTheZeroRow) {
  struct Row {
    int version;
    const char* method;
  };
  const Row kRows[] = {{1, "get"}, {1, "set"}, {2, "get"}, {2, "set"}, {3, "get"},
                       {3, "set"}, {1, "clean_cache"}, {2, "clean_cache"},
                       {3, "clean_cache"}, {0, nullptr}};
  const ZEVO::APITableRow* table = ModuleTable();
  ASSERT_NE(table, nullptr);
  int index = 0;
  // The loop ends at the expected list's null method, leaving index at 9, the row checked for
  // zeros below.
  for (; kRows[index].method != nullptr; ++index) {
    SCOPED_TRACE("row " + std::to_string(index + 1));
    // A table that ends too early stops the test here, before the comparison could walk past its
    // zero row.
    ASSERT_NE(table[index].api, nullptr);
    EXPECT_STREQ(table[index].api, kApi);
    EXPECT_EQ(table[index].version, kRows[index].version);
    ASSERT_NE(table[index].method, nullptr);
    EXPECT_STREQ(table[index].method, kRows[index].method);
    EXPECT_NE(table[index].entry, nullptr);
  }
  EXPECT_EQ(table[index].api, nullptr);
  EXPECT_EQ(table[index].version, 0);
  EXPECT_EQ(table[index].method, nullptr);
  EXPECT_EQ(table[index].entry, nullptr);
}

TEST(ApiTable, GetAndSetRowsHaveTheirOwnFunctionsAndCleanCacheShareOne) {
  const ZEVO::APITableRow* table = ModuleTable();
  // A set drops duplicates, so six distinct entries remain only if no two get or set rows share a
  // function.
  std::set<ZEVO::APIEntry> getAndSet;
  for (int index = 0; index < 6; ++index) getAndSet.insert(table[index].entry);
  EXPECT_EQ(getAndSet.size(), 6u);
  EXPECT_EQ(table[6].entry, table[7].entry);
  EXPECT_EQ(table[7].entry, table[8].entry);
  EXPECT_EQ(getAndSet.count(table[6].entry), 0u);
}

TEST(ApiTable, GetAPITableGivesGTableOnEveryCall) {
  const std::string path = ModulePath();
  ASSERT_FALSE(path.empty());
  // RTLD_NOLOAD yields a handle only to the copy already in memory. The addresses compared below
  // therefore belong to the same module as ModuleTable, and the dlclose at the end gives back just
  // this extra reference.
  void* module = dlopen(path.c_str(), RTLD_NOW | RTLD_NOLOAD);
  ASSERT_NE(module, nullptr) << dlerror();
  using GetTable = const ZEVO::APITableRow* (*)();
  auto getTable = reinterpret_cast<GetTable>(dlsym(module, "GetAPITable"));
  const void* gTable = dlsym(module, "gTable");
  ASSERT_NE(getTable, nullptr);
  ASSERT_NE(gTable, nullptr);
  const ZEVO::APITableRow* first = getTable();
  // gTable is an array, so its symbol's address is also that of its first row.
  EXPECT_EQ(static_cast<const void*>(first), gTable);
  EXPECT_EQ(getTable(), first);
  EXPECT_EQ(first, ModuleTable());
  dlclose(module);
}

// Only the table and the entry functions are the module's public face.
TEST(ApiTable, ExportsOnlyTheTableAndTheEntryFunctions) {
  const std::string path = ModulePath();
  ASSERT_FALSE(path.empty());
  const std::string command = "nm -D --defined-only -C '" + path + "'";
  FILE* pipe = popen(command.c_str(), "r");
  ASSERT_NE(pipe, nullptr);
  std::set<std::string> exported;
  char line[1024];
  while (fgets(line, sizeof line, pipe) != nullptr) {
    std::string text(line);
    if (!text.empty() && text.back() == '\n') text.pop_back();
    // "ADDRESS TYPE NAME", where a demangled NAME holds blanks.
    const size_t typeEnd = text.find(' ', text.find(' ') + 1);
    // In "0000000000001139 T SMBGet(A*, B*)" the blanks at 16 and 18 end the address and the type,
    // so the name starts at 19 and keeps its inner blank. A line with fewer than two blanks is
    // skipped.
    if (typeEnd != std::string::npos) exported.insert(text.substr(typeEnd + 1));
  }
  // A failed or absent nm gives a nonzero status and stops here, instead of showing up as a list
  // of missing symbols.
  ASSERT_EQ(pclose(pipe), 0);
  const std::set<std::string> expected = {
      "GetAPITable",
      "gTable",
      "SMBGet(ZEVO::APIRequest*, ZEVO::APIResponse*)",
      "SMBGet2(ZEVO::APIRequest*, ZEVO::APIResponse*)",
      "SMBGet3(ZEVO::APIRequest*, ZEVO::APIResponse*)",
      "SMBSet(ZEVO::APIRequest*, ZEVO::APIResponse*)",
      "SMBSet2(ZEVO::APIRequest*, ZEVO::APIResponse*)",
      "SMBSet3(ZEVO::APIRequest*, ZEVO::APIResponse*)",
      "SMBCleanCache(ZEVO::APIRequest*, ZEVO::APIResponse*)",
  };
  // Equality of the sets catches an extra export as well as a missing one.
  EXPECT_EQ(exported, expected);
}

class Frame : public ApplianceTest {};

// Parameter objects that are no JSON object at all.
const char* const kOddParameters[] = {"[1,2]", "\"text\"", "5", "true", "{}", nullptr};

TEST_F(Frame, GetIgnoresWhateverTheParametersAre) {
  for (int version = 1; version <= 3; ++version) {
    for (const char* const* params = kOddParameters; *params != nullptr; ++params) {
      SCOPED_TRACE("get " + std::to_string(version) + " " + *params);
      const Reply reply = CallJson(version, "get", *params);
      EXPECT_EQ(reply.answers, 1);
      EXPECT_TRUE(reply.success);
      EXPECT_TRUE(reply.log.empty());
    }
  }
}

TEST_F(Frame, SetAnswersOnceAndRefusesParametersThatAreNoObject) {
  for (int version = 1; version <= 3; ++version) {
    for (const char* const* params = kOddParameters; *params != nullptr; ++params) {
      SCOPED_TRACE("set " + std::to_string(version) + " " + *params);
      const Reply reply = CallJson(version, "set", *params);
      // The empty object "{}" is refused as well, although get accepts it.
      EXPECT_EQ(reply.answers, 1);
      EXPECT_FALSE(reply.success);
      // Either code will do here; the tests further down pin down which failure gives which.
      EXPECT_TRUE(reply.code == 2001 || reply.code == 2002) << reply.code;
      // back() on an empty log would be undefined, so the test has to stop first.
      ASSERT_FALSE(reply.log.empty());
      EXPECT_EQ(reply.log.back().text,
                ModuleLine(1160, std::string("Request: ") + *params + "\n"));
    }
    SCOPED_TRACE("set " + std::to_string(version) + " without parameters");
    // With no parameters passed, the request line shows the JSON value null.
    const Reply reply = Call(version, "set");
    EXPECT_EQ(reply.answers, 1);
    EXPECT_FALSE(reply.success);
    ASSERT_FALSE(reply.log.empty());
    EXPECT_EQ(reply.log.back().text, ModuleLine(1160, "Request: null\n"));
  }
}

// The validation records 2001 twice (the advanced check, then its caller);
// the first code is the one answered, and no fallback line is written.
TEST_F(Frame, FirstRecordedCodeIsAnswered) {
  const Reply reply = CallJson(3, "set", R"({"enable_samba":true,"enable_mask":1})");
  EXPECT_EQ(reply.answers, 1);
  EXPECT_EQ(reply.code, 2001);
  EXPECT_EQ(LogTexts(reply),
            (std::vector<std::string>{
                ModuleLine(1042, "Invalid type of input of advanced option."),
                ModuleLine(1017, "Invalid input of advanced option."),
                ModuleLine(1160, "Request: {\"enable_mask\":1,\"enable_samba\":true}\n")}));
}

// An unsupported maximum protocol fails without recording a code: the
// answer falls back to 2002 and says so before the request line.
TEST_F(Frame, FailureWithoutCodeIsAnswered2002WithTheFallbackLine) {
  const Reply reply = CallJson(3, "set", R"({"enable_samba":true,"smb_max_protocol":4})");
  EXPECT_EQ(reply.answers, 1);
  EXPECT_EQ(reply.code, 2002);
  const std::vector<std::string> texts = LogTexts(reply);
  // With a single line, size() - 2 would wrap round to a huge index. Only the last two lines are
  // fixed; others may come before them.
  ASSERT_GE(texts.size(), 2u);
  EXPECT_EQ(texts[texts.size() - 2], ModuleLine(1119, "There is no error setup"));
  EXPECT_EQ(texts.back(),
            ModuleLine(1160, "Request: {\"enable_samba\":true,\"smb_max_protocol\":4}\n"));
}

}  // namespace
}  // namespace zevo::test
