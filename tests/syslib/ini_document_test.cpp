// The INI reader and editor: what edits keep and change, how keys match,
// what is refused, and the file-level calls built on them.
#include "syslib/config/ini_document.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>

#include "syslib/common/last_error.h"
#include "tests/syslib/test_files.h"
#include "platform/zevo_system_library.h"

namespace zevo::syslib {
namespace {

using test::FileText;
using test::TempFolder;
using test::WriteText;

// Exercises the INI code at two levels. The first tests build an IniDocument from a string, read
// or edit it and compare the resulting text byte for byte, so that a lost comment or changed
// indent shows up. The later ones go through the public calls on files in a temporary folder,
// where file mode, leftover files, error codes and buffer sizes matter as well. Both levels rely
// on the same matching rules: case and blanks in a key do not count, and the last occurrence in a
// section wins.
struct ReadCase {
  const char* text;
  const char* section;
  const char* key;
  const char* expected;  // null: no value
};

TEST(IniDocumentTest, ReadsValuesAsSambaDoes) {
  // Inner blanks and case are ignored in keys, so vfsobjects answers to VFS Objects. A section
  // that is opened twice reads as one, which is why k in [g] and later in [G] gives 2. A # or ;
  // starts a comment at the head of a line but is part of the value after the equals sign. Outer
  // quotes are stripped from entries outside a section and kept inside one.
  const ReadCase cases[] = {
      {"[global]\n  Vfs   Objects =  dirsort  \n", "global", "vfs objects", "dirsort"},
      {"[global]\nvfsobjects=x\n", "GLOBAL", "VFS Objects", "x"},
      {"[ global ]\nk = a ; b # c\n", "global", "k", "a ; b # c"},
      {"[global]\nvfs objects = a \\\n   b\nnext = 1\n", "global", "vfs objects", "a b"},
      {"[global]\nk =\n", "global", "k", ""},
      {"[g]\nk=1\nk=2\n", "g", "k", "2"},
      {"[g]\nk=1\n[h]\n[G]\nk=2\n", "g", "k", "2"},
      {"[a]\nk=1\n[b]\nother=1\n", "b", "k", nullptr},
      {"[g]\n# k = 1\n; k = 2\n  k\n", "g", "k", nullptr},
      {"oplock_disabled=\"yes\"\n", "", "oplock_disabled", "yes"},
      {"k = \"\"\n", "", "k", ""},
      {"k=\"a\"b\"\n", "", "k", "a\"b"},
      {"[g]\nk = \"v\"\n", "g", "k", "\"v\""},
      {"[g]\r\nk = v\r\n", "g", "k", "v"},
  };
  for (const ReadCase& c : cases) {
    const std::optional<std::string> value = IniDocument(c.text).Value(c.section, c.key);
    if (c.expected == nullptr) {
      EXPECT_FALSE(value) << c.text;
    } else {
      // The placeholder keeps a missing value from passing as an empty one, which the table also
      // expects in places.
      EXPECT_EQ(value.value_or("<none>"), c.expected) << c.text;
    }
  }
}

// One edit with the exact text before and after it. An empty section name addresses entries that
// stand before any header, as in a flat key="value" file.
struct EditCase {
  const char* name;
  const char* before;
  const char* section;
  const char* key;
  const char* value;  // null: remove the key
  ValueStyle style;
  const char* after;
};

TEST(IniDocumentTest, EditsChangeOnlyTheirLines) {
  // An edit rewrites the last occurrence under its existing spelling and drops earlier ones: with
  // a = 1, b = x, A = 2, setting a to 3 leaves b = x, A = 3. A new key copies the indent and the
  // spacing around the equals sign from entries already there, and falls back to a tab and " = "
  // when the file has none. It goes after the section's last entry, ahead of blank lines and
  // comments that lead to the next header.
  const EditCase cases[] = {
      {"replaced in place, comments kept",
       "# head\n[global]\n   workgroup = W ; x\n\t; note\n   Local Master = no\n\n[s]\n   path = /\n",
       "global", "local  master", "yes", ValueStyle::kPlain,
       "# head\n[global]\n   workgroup = W ; x\n\t; note\n   Local Master = yes\n\n[s]\n   path = /\n"},
      {"added after the section's last entry",
       "[global]\n\tworkgroup = W\n\n# shares\n[s]\n\tpath = /\n", "global", "wins server",
       "1.2.3.4", ValueStyle::kPlain,
       "[global]\n\tworkgroup = W\n\twins server = 1.2.3.4\n\n# shares\n[s]\n\tpath = /\n"},
      {"added in the neighbours' style", "[Global]\n    a=1\n", "global", "b", "2",
       ValueStyle::kPlain, "[Global]\n    a=1\n    b=2\n"},
      {"added right after an empty section's header", "[global]\n[s]\n  p = 1\n", "global", "k",
       "v", ValueStyle::kPlain, "[global]\n  k = v\n[s]\n  p = 1\n"},
      {"section created at the end", "[global]\n\tworkgroup = W\n", "extra", "k", "v",
       ValueStyle::kPlain, "[global]\n\tworkgroup = W\n\n[extra]\n\tk = v\n"},
      {"empty file", "", "global", "a", "b", ValueStyle::kPlain, "[global]\n\ta = b\n"},
      {"missing final newline stays missing", "[global]\n a = 1", "global", "a", "2",
       ValueStyle::kPlain, "[global]\n a = 2"},
      {"earlier duplicates go", "[global]\na = 1\nb = x\nA = 2\n", "global", "a", "3",
       ValueStyle::kPlain, "[global]\nb = x\nA = 3\n"},
      {"continued value replaced whole", "[g]\nvfs objects = a \\\n   b\nx = y\n", "g",
       "vfs objects", "c", ValueStyle::kPlain, "[g]\nvfs objects = c\nx = y\n"},
      {"CRLF line end kept", "[g]\r\na = 1\r\n", "g", "a", "2", ValueStyle::kPlain,
       "[g]\r\na = 2\r\n"},
      {"removed, other lines kept", "[g]\n a = 1\n wins server = x\n b = 2\n", "g", "WINS Server",
       nullptr, ValueStyle::kPlain, "[g]\n a = 1\n b = 2\n"},
      {"removed from every occurrence", "[g]\nk=1\n[h]\nk=9\n[g]\nk=2\n", "g", "k", nullptr,
       ValueStyle::kPlain, "[g]\n[h]\nk=9\n[g]\n"},
      {"absent key removed: no change", "[g]\n a = 1\n", "g", "b", nullptr, ValueStyle::kPlain,
       "[g]\n a = 1\n"},
      {"flat file value replaced", "# info\na=\"1\"\nb=\"2\"\n", "", "b", "3",
       ValueStyle::kQuoted, "# info\na=\"1\"\nb=\"3\"\n"},
      {"flat file key added at the end", "a=\"1\"\nb=\"2\"", "", "c", "", ValueStyle::kQuoted,
       "a=\"1\"\nb=\"2\"\nc=\"\"\n"},
  };
  for (const EditCase& c : cases) {
    IniDocument document(c.before);
    // A null value selects removal. Remove takes out the key wherever the section occurs, and does
    // nothing when it is absent.
    if (c.value == nullptr) {
      document.Remove(c.section, c.key);
    } else {
      EXPECT_TRUE(document.Set(c.section, c.key, c.value, c.style)) << c.name;
    }
    EXPECT_EQ(document.Text(), c.after) << c.name;
    if (c.value != nullptr) {
      // Reading back through the same document shows that the edited text is also what the reader
      // finds, not just what the table expects.
      EXPECT_EQ(document.Value(c.section, c.key).value_or("<none>"), c.value) << c.name;
    }
  }
}

TEST(IniDocumentTest, RefusesWhatCouldNotBeReadBackAsOneEntry) {
  struct Refusal {
    // std::string and not const char*, because two rows carry a NUL byte that a C string would cut
    // off. Their explicit lengths keep it in.
    std::string section, key, value;
    ValueStyle style;
  };
  // Each row would read back as something else. A line end starts a second entry, a=b splits at
  // its first equals sign, [k looks like a header, and #k or ;k becomes a comment. A value ending
  // in a backslash, even with blanks after it, would join the next line to itself.
  const Refusal refusals[] = {
      {"g", "a\nb", "v", ValueStyle::kPlain},
      {"g", "k", "x\ny", ValueStyle::kPlain},
      {"g", "k", "x\r", ValueStyle::kPlain},
      {"g", "k", std::string("x\0y", 3), ValueStyle::kPlain},
      {"g", std::string("k\0", 2), "v", ValueStyle::kPlain},
      {"g\n", "k", "v", ValueStyle::kPlain},
      {"g]", "k", "v", ValueStyle::kPlain},
      {"g", "", "v", ValueStyle::kPlain},
      {"g", "  ", "v", ValueStyle::kPlain},
      {"g", "a=b", "v", ValueStyle::kPlain},
      {"g", "[k", "v", ValueStyle::kPlain},
      {"g", "#k", "v", ValueStyle::kPlain},
      {"g", ";k", "v", ValueStyle::kPlain},
      {"g", "k", "ends in \\  ", ValueStyle::kPlain},
      {"", "k", "say \"hi\"", ValueStyle::kQuoted},
  };
  const std::string before = "[g]\nk = old\n";
  for (const Refusal& r : refusals) {
    IniDocument document(before);
    // Wipes the code left by the previous row, so that kErrInvalid below must come from this call.
    RecordError(0, "", 0);
    EXPECT_FALSE(document.Set(r.section, r.key, r.value, r.style)) << r.key << "=" << r.value;
    EXPECT_EQ(VLIBCErrGet(), kErrInvalid) << r.key << "=" << r.value;
    EXPECT_EQ(document.Text(), before);
  }
}

// The two helpers differ in how they treat blanks. CanonicalKey trims the ends, lowers the case
// and shrinks inner runs to one space, while SameName ignores blanks altogether. So wins server
// and WinsServer are the same name, but their canonical forms differ.
TEST(IniDocumentTest, CanonicalKeys) {
  EXPECT_EQ(CanonicalKey("  VFS  \t Objects "), "vfs objects");
  EXPECT_EQ(CanonicalKey("log level"), "log level");
  EXPECT_TRUE(SameName("wins server", "WinsServer"));
  EXPECT_FALSE(SameName("wins server", "wins servers"));
  EXPECT_TRUE(SameName("", "  "));
}

// The public calls on real files.
class ConfigFileTest : public ::testing::Test {
 protected:
  void SetUp() override { RecordError(0, "", 0); }
  // Must stay ahead of path_, whose initialiser uses it.
  TempFolder dir_;
  const std::string path_ = dir_.File("smb.conf");
};

TEST_F(ConfigFileTest, SetReplacesTheFileAtomicallyKeepingItsMode) {
  const std::string before = "# kept\n[global]\n   workgroup = W\n";
  WriteText(path_, before);
  // An unusual mode on purpose: a newly created file would hardly get 0604 by default, so finding
  // it afterwards means it was carried over.
  ASSERT_EQ(chmod(path_.c_str(), 0604), 0);
  struct stat old {};
  ASSERT_EQ(stat(path_.c_str(), &old), 0);

  ASSERT_EQ(VLIBCFileSetSectionValue(path_.c_str(), "global", "min protocol", "NT1"), 0);

  // The added line takes the three-space indent of the workgroup entry above it.
  EXPECT_EQ(FileText(path_), before + "   min protocol = NT1\n");
  struct stat now {};
  ASSERT_EQ(stat(path_.c_str(), &now), 0);
  EXPECT_EQ(now.st_mode & 07777, 0604u);
  // A rename puts a new inode under the old name, so a reader sees either the old content or the
  // new, never a half-written file.
  EXPECT_NE(now.st_ino, old.st_ino) << "written in place instead of renamed over";
  // The listing would also show a temporary file left behind after the rename.
  EXPECT_EQ(test::FolderListing(dir_.path()), "smb.conf ");
}

TEST_F(ConfigFileTest, RefusedWriteLeavesTheFileAlone) {
  const std::string before = "[global]\n   workgroup = W\n";
  WriteText(path_, before);
  // Written as given, this value would end its own line and open a section named evil.
  EXPECT_LT(VLIBCFileSetSectionValue(path_.c_str(), "global", "workgroup", "W\n[evil]"), 0);
  EXPECT_EQ(VLIBCErrGet(), kErrInvalid);
  // The recorded place is the document code that refused the value, not the public call that
  // passed it on.
  EXPECT_STREQ(VLIBCErrorGetFile(), "ini_document.cpp");
  EXPECT_GT(VLIBCErrorGetLine(), 0);
  EXPECT_LT(VLIBCFileSetSectionValue(path_.c_str(), "global", "local master\r", "yes"), 0);
  EXPECT_EQ(FileText(path_), before);
  EXPECT_EQ(test::FolderListing(dir_.path()), "smb.conf ");
}

TEST_F(ConfigFileTest, SetCreatesAMissingFileButNotAMissingFolder) {
  ASSERT_EQ(VLIBCFileSetSectionValue(path_.c_str(), "global", "a", "1"), 0);
  EXPECT_EQ(FileText(path_), "[global]\n\ta = 1\n");
  // The file may be missing, its folder may not: no folder is created, and the failure is reported
  // as not found.
  EXPECT_LT(VLIBCFileSetSectionValue(dir_.File("no/such.conf").c_str(), "g", "a", "1"), 0);
  EXPECT_EQ(VLIBCErrGet(), kErrNotFound);
}

TEST_F(ConfigFileTest, GetSectionValue) {
  WriteText(path_, "[global]\n\tmax protocol = SMB3\n");
  // Five bytes are exactly SMB3 plus its terminating NUL. The same lookup with a size of 4 must
  // fail with kErrTooSmall instead of returning a cut value.
  char buffer[5] = "";
  EXPECT_EQ(VLIBCFileGetSectionValue(path_.c_str(), "global", "Max Protocol", buffer, 5), 0);
  EXPECT_STREQ(buffer, "SMB3");
  EXPECT_LT(VLIBCFileGetSectionValue(path_.c_str(), "global", "max protocol", buffer, 4), 0);
  EXPECT_EQ(VLIBCErrGet(), kErrTooSmall);
  EXPECT_LT(VLIBCFileGetSectionValue(path_.c_str(), "global", "min protocol", buffer, 5), 0);
  EXPECT_EQ(VLIBCErrGet(), kErrNotFound);
  // A missing file gives the same code as a missing key, so the code alone does not tell a caller
  // which it was.
  EXPECT_LT(VLIBCFileGetSectionValue(dir_.File("none").c_str(), "global", "k", buffer, 5), 0);
  EXPECT_EQ(VLIBCErrGet(), kErrNotFound);
}

TEST_F(ConfigFileTest, CheckKeyValueLooksAtEverySection) {
  // The two [a] parts count as one section, in which maybe replaces no. [b] keeps its own yes, and
  // lead stands before any header. The values found are thus yes for lead, maybe in [a] and yes in
  // [b].
  WriteText(path_, "lead = yes\n[a]\nlocal master = no\n[b]\n Local Master = yes\n[a]\nlocal master = maybe\n");
  EXPECT_EQ(VLIBCFileCheckKeyValue(path_.c_str(), "local master", "yes", 0), 1);
  EXPECT_EQ(VLIBCFileCheckKeyValue(path_.c_str(), "local master", "maybe", 0), 1);
  EXPECT_EQ(VLIBCFileCheckKeyValue(path_.c_str(), "local master", "no", 0), 0)
      << "a later occurrence in [a] replaces it";
  EXPECT_EQ(VLIBCFileCheckKeyValue(path_.c_str(), "lead", "yes", 0), 1);
  // Case is ignored in keys but not in values.
  EXPECT_EQ(VLIBCFileCheckKeyValue(path_.c_str(), "local master", "YES", 0), 0);
  EXPECT_EQ(VLIBCFileCheckKeyValue(dir_.File("none").c_str(), "k", "v", 0), 0);
}

TEST_F(ConfigFileTest, GetSectionReadsBackWhatAddSectionWrote) {
  VLIBSZHASH* written = VLIBCSzHashAlloc(1024);
  // The value a = b ; c checks that reading splits at the first equals sign and leaves the
  // semicolon alone. The null pair ends the loop below.
  const char* const entries[][2] = {
      {"vfs objects", "dirsort"}, {"veto files", "/*.tmp/.DS_Store/"}, {"log level", "3"},
      {"unknown key", "a = b ; c"}, {"empty", ""}, {nullptr, nullptr},
  };
  for (auto entry = entries; (*entry)[0] != nullptr; ++entry) {
    ASSERT_EQ(VLIBCSzHashSetValue(&written, (*entry)[0], (*entry)[1]), 0);
  }
  // Returns 1 on success and 0 on failure, unlike the neighbouring calls, which return 0 on
  // success and a negative number on failure.
  ASSERT_EQ(VLIBCFileAddSection(path_.c_str(), "global", written, "    %s=%s\n"), 1);
  EXPECT_EQ(FileText(path_),
            "[global]\n    vfs objects=dirsort\n    veto files=/*.tmp/.DS_Store/\n"
            "    log level=3\n    unknown key=a = b ; c\n    empty=\n");

  VLIBSZHASH* read = VLIBCSzHashAlloc(1024);
  ASSERT_EQ(VLIBCFileGetSection(path_.c_str(), "global", &read), 0);
  ASSERT_EQ(read->nItems, written->nItems);
  // Comparing entry by entry at the same index also checks that order survives: the hash lists
  // keys as they were set, and reading sets them in file order.
  for (int i = 0; i < written->nItems; ++i) {
    const char* key[2];
    const char* value[2];
    ASSERT_EQ(VLIBCSzHashGetEntry(written, i, &key[0], &value[0]), 0);
    ASSERT_EQ(VLIBCSzHashGetEntry(read, i, &key[1], &value[1]), 0);
    EXPECT_STREQ(key[1], key[0]);
    EXPECT_STREQ(value[1], value[0]);
  }
  VLIBCSzHashFree(read);
  VLIBCSzHashFree(written);
}

TEST_F(ConfigFileTest, AddSectionReplacesTheSectionAndKeepsTheRest) {
  // The new section takes the place of the first [global], and the later [GLOBAL] goes too. The
  // comment between old entries disappears with them, but the one after the last entry stays, as
  // it belongs to what follows.
  WriteText(path_, "[a]\nx = 1\n\n[global]\nold = 1\n; inside\nolder = 2\n# about b\n[b]\ny = 2\n"
                   "[GLOBAL]\nagain = 1\n");
  VLIBSZHASH* hash = VLIBCSzHashAlloc(4);
  ASSERT_EQ(VLIBCSzHashSetValue(&hash, "k", "v"), 0);
  // The format has no line end here, and the expected text shows that one is added.
  ASSERT_EQ(VLIBCFileAddSection(path_.c_str(), "global", hash, "\t%s = %s"), 1);
  EXPECT_EQ(FileText(path_), "[a]\nx = 1\n\n[global]\n\tk = v\n# about b\n[b]\ny = 2\n");
  VLIBCSzHashFree(hash);
}

TEST_F(ConfigFileTest, AddSectionRefusesBadFormatsAndEntries) {
  VLIBSZHASH* hash = VLIBCSzHashAlloc(4);
  ASSERT_EQ(VLIBCSzHashSetValue(&hash, "k", "v"), 0);
  // A usable format has two %s with an equals sign between them and at most one line end, at the
  // very end. Anything else could write lines that do not read back as the same entry, and %n
  // would make a printf-style call write to memory.
  const char* const badFormats[] = {"%s %s\n", "%d=%s\n", "%s=%s%s\n", "%s=\n%s", "x%s=%s",
                                    "%s=%s\n\n", "%s=%n", nullptr};
  for (const char* const* format = badFormats; *format != nullptr; ++format) {
    EXPECT_EQ(VLIBCFileAddSection(path_.c_str(), "global", hash, *format), 0) << *format;
  }
  EXPECT_EQ(VLIBCFileAddSection(path_.c_str(), "", hash, "%s=%s\n"), 0);
  // The good entry k is still in the hash, so this shows that one bad entry stops the whole
  // section from being written.
  ASSERT_EQ(VLIBCSzHashSetValue(&hash, "bad", "two\nlines"), 0);
  EXPECT_EQ(VLIBCFileAddSection(path_.c_str(), "global", hash, "%s=%s\n"), 0);
  EXPECT_EQ(VLIBCErrGet(), kErrInvalid);
  EXPECT_EQ(VLIBCFileExist(path_.c_str()), 0) << "nothing may be written";
  VLIBCSzHashFree(hash);
}

TEST_F(ConfigFileTest, GetSectionStoresCanonicalKeysLaterOnesWinning) {
  // Three entries become two items: both spellings of vfs objects share one canonical key, and b,
  // the later value, replaces a.
  WriteText(path_, "[Global]\n  VFS  Objects = a\n\tvfs objects = b\n Log Level=1\n[other]\nx=1\n");
  VLIBSZHASH* hash = VLIBCSzHashAlloc(1024);
  ASSERT_EQ(VLIBCFileGetSection(path_.c_str(), "global", &hash), 0);
  ASSERT_EQ(hash->nItems, 2);
  EXPECT_STREQ(VLIBCSzHashGetValue(hash, "vfs objects"), "b");
  EXPECT_STREQ(VLIBCSzHashGetValue(hash, "log level"), "1");
  EXPECT_LT(VLIBCFileGetSection(path_.c_str(), "missing", &hash), 0);
  EXPECT_EQ(VLIBCErrGet(), kErrNotFound);
  VLIBCSzHashFree(hash);
}

}  // namespace
}  // namespace zevo::syslib
