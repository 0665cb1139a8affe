// Message catalogs compiled by ylgmkcat against glibc's catgets over gencat's compilation of
// the same sources, the search list, and refused files.
#include <nl_types.h>

#include <filesystem>
#include <string>
#include <vector>

#include "nls/testing/nls_iconv.h"
#include "nls/testing/nls_testing.h"
#include "tests/support/files.h"
#include "tests/support/scoped.h"
#include "tests/support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using nlstest::Bytes;
using nlstest::Iconv;
using nlstest::LibraryTest;

// Option words passed to TCOpenCatalog: kWhole is used wherever a case is traced as "whole", and
// kOnePass where the search list must be tried only once, as the SearchList test shows when
// byLanguage is no longer found with it.
constexpr uint32_t kWhole = 0x80000061u, kOnePass = 0x80000060u;

// Gives an empty string when YLG_CATALOG_DIR is unset, and SetUp asserts against that, so no test
// quietly looks for files under "/".
std::string CatalogDir() {
  const char* d = std::getenv("YLG_CATALOG_DIR");
  return d ? d : "";
}
std::string Catalog(const std::string& name) { return CatalogDir() + "/" + name; }

std::string ReadAll(const std::string& path) { return vxtest::ReadFile(path); }
// Creates the parent directories first, because the SearchList test writes into directories that
// do not exist yet.
void WriteAll(const fs::path& path, const std::string& bytes) {
  fs::create_directories(path.parent_path());
  vxtest::WriteFile(path, bytes);
}

// Each test gets three locales: English, Japanese and Japanese.UTF-8. Which one opens a catalog
// decides the code page of the texts read from it, and it is also where errors are stored.
class Catalogs : public LibraryTest {
 protected:
  void SetUp() override {
    LibraryTest::SetUp();
    ASSERT_FALSE(CatalogDir().empty());
    en = TCGetLocale("English", 0, nullptr);
    ja = TCGetLocale("Japanese", 0, nullptr);
    u8 = TCGetLocale("Japanese.UTF-8", 0, nullptr);
    ASSERT_TRUE(en && ja && u8);
  }
  void TearDown() override {
    TCReleaseLocale(en, 0);
    TCReleaseLocale(ja, 0);
    TCReleaseLocale(u8, 0);
    LibraryTest::TearDown();
  }
  // Each of these comes from TCGetLocale in SetUp and is released in TearDown.
  TCLocale *en = nullptr, *ja = nullptr, *u8 = nullptr;
  // Holds TC_NLSPATH as nullptr for the fixture's life, so a value in the caller's environment
  // cannot change which file a name resolves to.
  vxtest::ScopedEnv noPath{"TC_NLSPATH", nullptr};
};

// Every message number of interest, present or not, reads as catgets reads it.
TEST_F(Catalogs, EveryMessageEqualsCatgets) {
  // Pairs a catalog file with the gencat file compiled from the same sources. sparse_unsorted.cat
  // is checked on disk only, because the whole load finds numbers by probing an ascending table,
  // while the on-disk path scans the index entry by entry.
  struct Case {
    const char* catalog;
    const char* gencat;
    uint32_t options;
  } cases[] = {
      {"dense.cat", "dense.gencat", 0},         {"dense.cat", "dense.gencat", kWhole},
      {"sparse.cat", "sparse.gencat", 0},       {"sparse.cat", "sparse.gencat", kWhole},
      {"sparse_unsorted.cat", "sparse.gencat", 0}, {"sparse_en.cat", "sparse_en.gencat", 0},
      {"sparse_en.cat", "sparse_en.gencat", kWhole},
  };
  // Sets 1000 and 1001 and messages 0, 65535 and 65536 lie outside what the catalogs hold, so the
  // missing path is exercised as well as the found one.
  std::vector<int> sets = {1, 2, 3, 4, 5, 6, 7, 8, 9, 1000, 1001};
  std::vector<int> messages;
  for (int m = 0; m <= 101; ++m) messages.push_back(m);
  for (int m : {499, 500, 501, 65535, 65536}) messages.push_back(m);
  // catgets returns this sentinel for a missing message; its leading control byte keeps it from
  // matching any real text.
  const char* kMissing = "\x01missing";
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.catalog) + (c.options ? " whole" : " on disk"));
    nl_catd ref = catopen(Catalog(c.gencat).c_str(), 0);
    ASSERT_NE(nl_catd(-1), ref);
    TCCatalog* cat = TCOpenCatalog(u8, nullptr, Catalog(c.catalog).c_str(), c.options);
    ASSERT_NE(nullptr, cat) << TCGetError(u8);
    int found = 0;
    for (int s : sets)
      for (int m : messages) {
        std::string expect = catgets(ref, s, m, kMissing);
        // The 8192-byte buffer is large enough that no text is cut, so the comparison is of whole
        // messages.
        std::vector<char> out(8192);
        int rc = TCGetMessage(cat, s, m, out.data(), int(out.size()), nullptr);
        // A missing message must give 72 as the result, leave 72 as the locale's last error, and
        // leave an empty string in the buffer.
        if (expect == kMissing) {
          ASSERT_EQ(72, rc) << s << "/" << m;
          ASSERT_EQ(72, TCGetError(u8));
          ASSERT_EQ(0, out[0]);
        } else {
          ASSERT_EQ(0, rc) << s << "/" << m;
          ASSERT_EQ(expect, std::string(out.data())) << s << "/" << m;
          ++found;
        }
      }
    // Requires at least two found messages, so the case cannot pass by every look-up being
    // missing.
    EXPECT_GT(found, 1);
    catclose(ref);
    EXPECT_EQ(0, TCCloseCatalog(cat));
  }
}

// The catalog is opened through the Japanese locale, so its texts come out in CP932. The gencat
// reference is UTF-8, so iconv converts that reference into each expected form.
TEST_F(Catalogs, MessagesInTheCallersCodePageAndForms) {
  TCCatalog* cat = TCOpenCatalog(ja, nullptr, Catalog("sparse.cat").c_str(), kWhole);
  ASSERT_NE(nullptr, cat);
  nl_catd ref = catopen(Catalog("sparse.gencat").c_str(), 0);
  const std::string utf8 = catgets(ref, 7, 5, "");
  Bytes units, sjis;
  ASSERT_TRUE(Iconv("UCS-2LE", "UTF-8", Bytes(utf8.begin(), utf8.end()), units));
  ASSERT_TRUE(Iconv("CP932", "UTF-8", Bytes(utf8.begin(), utf8.end()), sjis));
  char out[64];
  ASSERT_EQ(0, TCGetMessage(cat, 7, 5, out, sizeof out, nullptr));
  EXPECT_EQ(std::string(sjis.begin(), sjis.end()), std::string(out));
  char16_t u[64];
  ASSERT_EQ(0, TCGetMessageU(cat, 7, 5, u, 64, nullptr));
  // units.size() counts bytes, two per UCS-2 unit, so the terminator sits at index units.size() /
  // 2.
  EXPECT_EQ(0, std::memcmp(units.data(), u, units.size()));
  EXPECT_EQ(0, u[units.size() / 2]);
  uint32_t w[64];
  ASSERT_EQ(0, TCGetMessageW(cat, 7, 5, w, 64, nullptr));
  // In the packed form, the first double-byte character is one value: its lead byte in bits 8 to
  // 15 and its trail byte in the low 8 bits.
  EXPECT_EQ((uint32_t(sjis[0]) << 8) | sjis[1], w[0]);
  // Cut at a whole character, always terminated.
  ASSERT_EQ(0, TCGetMessage(cat, 7, 5, out, 5, nullptr));
  // A 5-byte buffer leaves room for 4 text bytes and the NUL.
  EXPECT_EQ(4u, std::strlen(out));
  ASSERT_EQ(0, TCGetMessageU(cat, 7, 5, u, 3, nullptr));
  // With room for 3 units, two hold text and the third holds the terminator.
  EXPECT_EQ(0, u[2]);
  // Missing: the default text, or 72 and an empty string.
  EXPECT_EQ(0, TCGetMessage(cat, 7, 99, out, sizeof out, "default"));
  EXPECT_STREQ("default", out);
  // The default text is cut to the buffer as well: with 4 bytes of room, "def" plus the NUL.
  EXPECT_EQ(0, TCGetMessage(cat, 7, 99, out, 4, "default"));
  EXPECT_STREQ("def", out);
  EXPECT_EQ(72, TCGetMessage(cat, 7, 99, out, sizeof out, nullptr));
  EXPECT_STREQ("", out);
  EXPECT_EQ(0, TCGetMessageU(cat, 2, 7, u, 64, u"seven"));
  EXPECT_EQ(std::u16string(u"seven"), std::u16string(u));
  // The packed default is copied value for value, so the double-byte value 0x93FA comes back
  // unchanged in w[1].
  const uint32_t wd[] = {'x', 0x93FA, 0};
  EXPECT_EQ(0, TCGetMessageW(cat, 2, 7, w, 64, wd));
  EXPECT_EQ(0x93FAu, w[1]);
  EXPECT_EQ(72, TCGetMessageW(cat, 2, 7, w, 64, nullptr));
  // With a size of 0, nothing may be written, not even a NUL; the 'Z' shows that the buffer is
  // untouched.
  out[0] = 'Z';
  EXPECT_EQ(0, TCGetMessage(cat, 2, 1, out, 0, nullptr));
  EXPECT_EQ('Z', out[0]);
  catclose(ref);
  EXPECT_EQ(0, TCCloseCatalog(cat));
  // A null catalog is answered with 70 rather than a crash.
  EXPECT_EQ(70, TCCloseCatalog(nullptr));
}

TEST_F(Catalogs, RefusedFiles) {
  // The other byte order: refused whole, and on disk at the first look-up.
  EXPECT_EQ(nullptr, TCOpenCatalog(ja, nullptr, Catalog("sparse_be.cat").c_str(), kWhole));
  // The whole load reads the header at once, so the foreign byte order is refused at open and 71
  // is left on the locale.
  EXPECT_EQ(71, TCGetError(ja));
  // On disk, opening reads nothing, so the same file opens. The header check runs at the first
  // look-up, which falls back to the default text while still setting 71.
  TCCatalog* cat = TCOpenCatalog(ja, nullptr, Catalog("sparse_be.cat").c_str(), 0);
  ASSERT_NE(nullptr, cat);
  char out[16];
  EXPECT_EQ(0, TCGetMessage(cat, 2, 1, out, sizeof out, "dflt"));
  EXPECT_STREQ("dflt", out);
  EXPECT_EQ(71, TCGetError(ja));
  EXPECT_EQ(72, TCGetMessage(cat, 2, 1, out, sizeof out, nullptr));
  EXPECT_EQ(0, TCCloseCatalog(cat));
  // A file that cannot be found is reported with the same 71 as a damaged one.
  EXPECT_EQ(nullptr, TCOpenCatalog(ja, nullptr, Catalog("nothing-here.cat").c_str(), 0));
  EXPECT_EQ(71, TCGetError(ja));
  // An option word of 0x2, and an empty catalog name, are refused with code 2 instead of 71.
  EXPECT_EQ(nullptr, TCOpenCatalog(ja, nullptr, Catalog("sparse.cat").c_str(), 0x2));
  EXPECT_EQ(2, TCGetError(ja));
  EXPECT_EQ(nullptr, TCOpenCatalog(ja, nullptr, "", 0));
  EXPECT_EQ(2, TCGetError(ja));
  cat = TCOpenCatalog(ja, nullptr, Catalog("sparse.cat").c_str(), 0x80000001);  // valid: on demand
  ASSERT_NE(nullptr, cat);
  EXPECT_EQ(0, TCCloseCatalog(cat));

  // Damaged copies: a text length beyond its area, an offset outside the file, a set count
  // no file can hold, a chain that loops.
  const std::string good = ReadAll(Catalog("sparse.cat"));
  vxtest::TempDir dir;
  // Writes a 32-bit field in host byte order, which is the file's own order since sparse.cat loads
  // on this machine.
  auto put32 = [](std::string& s, size_t at, uint32_t v) { std::memcpy(&s[at], &v, 4); };
  uint32_t firstSet, index;
  // Header offset 16 holds the first set record's offset, and that record's offset 12 holds where
  // its message index begins.
  std::memcpy(&firstSet, &good[16], 4);
  std::memcpy(&index, &good[firstSet + 12], 4);
  // Each entry overwrites one 32-bit field. A set count of 0x10000000 times the set record size
  // exceeds any file TCLoadCatalog accepts; a text length of 0x7FFFFFF0 must be refused before
  // allocating; a next link that points to the first set must still end after as many records as
  // the header counts.
  struct Damage {
    const char* name;
    size_t at;
    uint32_t value;
  } damages[] = {{"text length", index + 4, 0x7FFFFFF0u},  {"text offset", index + 8, 0x00FFFFFFu},
                 {"set count", 12, 0x10000000u},           {"index offset", firstSet + 12, 0xFFFFFFF0u},
                 {"area size", firstSet + 20, 0xFFFFFFFFu}, {"chain loop", firstSet + 4, firstSet}};
  for (const Damage& d : damages) {
    SCOPED_TRACE(d.name);
    std::string bad = good;
    put32(bad, d.at, d.value);
    fs::path file = dir.path() / (std::string(d.name) + ".cat");
    WriteAll(file, bad);
    TCCatalog* whole = TCOpenCatalog(ja, nullptr, file.c_str(), kWhole);
    // Some damages touch fields the whole load does not check, so the open may succeed; when it is
    // refused, the code must be 71.
    if (!whole) {
      EXPECT_EQ(71, TCGetError(ja));
    }
    TCCloseCatalog(whole);
    TCCatalog* disk = TCOpenCatalog(ja, nullptr, file.c_str(), 0);
    // Opening on disk reads nothing, so every damaged file opens, and the damage shows up only at
    // the look-ups below.
    ASSERT_NE(nullptr, disk);
    // Each look-up must end in a found message, a missing one (72) or a refused file (71), reading
    // only inside the file.
    for (int s : {1, 2, 7, 1000})
      for (int m : {1, 2, 5})
        EXPECT_TRUE(TCGetMessage(disk, s, m, out, sizeof out, nullptr) == 0 || TCGetError(ja) == 72 ||
                    TCGetError(ja) == 71);
    TCCloseCatalog(disk);
  }
}

TEST_F(Catalogs, SearchList) {
  vxtest::TempDir dir;
  const std::string cat = ReadAll(Catalog("dense.cat"));
  char lang[32], terr[32];
  // A result above 1 means a non-empty value. These two values name the directories that the %l
  // and %t templates must expand to.
  ASSERT_GT(TCGetLocaleTextInfo(en, 3, lang, sizeof lang, 0), 1);
  ASSERT_GT(TCGetLocaleTextInfo(en, 7, terr, sizeof terr, 0), 1);
  const std::string d = dir.path().string();
  const std::string lt = std::string(lang) + "_" + terr;
  // Four copies of dense.cat: msgs.cat under language_territory, msgs with no extension under
  // plain, a file literally named %N under pct, and byLanguage under the language directory only.
  WriteAll(dir.path() / lt / "msgs.cat", cat);
  WriteAll(dir.path() / "plain" / "msgs", cat);
  WriteAll(dir.path() / "pct" / "%N", cat);
  WriteAll(dir.path() / lang / "byLanguage", cat);
  // list is passed as the caller's search list (nullptr when empty), env becomes TC_NLSPATH, and
  // found says whether the open should succeed.
  struct Row {
    const char* name;
    std::string list, env;
    const char* catalog;
    uint32_t options;
    bool found;
  } rows[] = {
      {"first template, written with backslashes", "", d + "\\%L\\%N.cat;" + d + "/plain/%N", "msgs", 0, true},
      {"second template", "", d + "/none/%N.cat;" + d + "/plain/%N", "msgs", 0, true},
      {"the caller's list first", d + "/plain/%N", d + "/none/%N", "msgs", 0, true},
      {"%% gives %", "", d + "/pct/%%N", "anything", 0, true},
      {"%l and %t", "", d + "/%l_%t/%N.cat", "msgs", 0, true},
      {"unknown %x kept", "", d + "/%x/%N", "msgs", 0, false},
      {"nothing", "", d + "/none/%N", "msgs", 0, false},
      {"a path over 255 bytes is skipped", "", d + "/" + std::string(300, 'x') + "/../plain/%N;" + d + "/none", "msgs",
       0, false},
      {"long path skipped, the next one used", "", d + "/" + std::string(300, 'x') + "/%N;" + d + "/plain/%N", "msgs",
       0, true},
  };
  // The rows with a 300-byte component show the skipping: the first would reach plain/msgs through
  // "..", if it were used.
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    vxtest::ScopedEnv path("TC_NLSPATH", r.env.c_str());
    TCCatalog* c = TCOpenCatalog(en, r.list.empty() ? nullptr : r.list.c_str(), r.catalog, r.options);
    EXPECT_EQ(r.found, c != nullptr) << TCGetError(en);
    if (!c) {
      EXPECT_EQ(71, TCGetError(en));
    }
    TCCloseCatalog(c);
  }
  // The second pass uses the default locale's abbreviations; one pass does not.
  vxtest::ScopedEnv path("TC_NLSPATH", (d + "/%l/%N").c_str());
  // byLanguage exists only under the English language directory, so the Japanese locale can reach
  // it only through the second pass, which kOnePass turns off.
  TCCatalog* c = TCOpenCatalog(ja, nullptr, "byLanguage", 0);
  EXPECT_NE(nullptr, c);
  TCCloseCatalog(c);
  EXPECT_EQ(nullptr, TCOpenCatalog(ja, nullptr, "byLanguage", kOnePass));
  // A value beyond 511 bytes: the entry that the limit cuts is left out, those before it stay.
  std::string longValue = d + "/none/%N;" + std::string(480, 'y') + ";" + d + "/plain/%N";
  vxtest::ScopedEnv longPath("TC_NLSPATH", longValue.c_str());
  EXPECT_EQ(nullptr, TCOpenCatalog(en, nullptr, "msgs", kOnePass));
  // Here plain/%N comes first, so cutting the 600-byte tail still leaves it to be found.
  std::string fitting = d + "/plain/%N;" + std::string(600, 'y');
  vxtest::ScopedEnv fits("TC_NLSPATH", fitting.c_str());
  c = TCOpenCatalog(en, nullptr, "msgs", kOnePass);
  EXPECT_NE(nullptr, c);
  TCCloseCatalog(c);
  // The UCS-2 and packed forms convert the list and the name first.
  std::u16string ulist(d.begin(), d.end());
  ulist += u"/plain/%N";
  c = TCOpenCatalogU(en, ulist.c_str(), u"msgs", kWhole);
  ASSERT_NE(nullptr, c);
  char out[32];
  EXPECT_EQ(0, TCGetMessage(c, 3, 40, out, sizeof out, nullptr));
  EXPECT_STREQ("Set 3, message 40.", out);
  TCCloseCatalog(c);
  // The vector copy stops before the string's terminator, so a 0 is appended to end the packed
  // list.
  std::vector<uint32_t> wlist(ulist.begin(), ulist.end());
  wlist.push_back(0);
  const uint32_t wname[] = {'m', 's', 'g', 's', 0};
  c = TCOpenCatalogW(en, wlist.data(), wname, 0);
  EXPECT_NE(nullptr, c);
  TCCloseCatalog(c);
}

}  // namespace
