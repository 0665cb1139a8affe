// The locale object store: finding the directory, damaged files, built-in stand-ins,
// loading once, aliases, and the file layer beneath it.
#include <unistd.h>

#include <fstream>
#include <thread>

#include "nls/testing/nls_testing.h"
#include "platform/fault_env.h"
#include "platform/path.h"
#include "tests/support/files.h"

namespace fs = std::filesystem;
using nlstest::CountingHooks;

namespace {

// Each test gets its own copy of the test locale directory in a temporary root, so a test may
// damage or delete files freely; TC_LOCALEDIR is cleared on both ends so no directory leaks in
// from the environment or from an earlier test.
class ObjectStoreTest : public ::testing::Test {
 protected:
  void SetUp() override {
    unsetenv("TC_LOCALEDIR");
    dir = root.path() / "copy";
    fs::copy(nlstest::LocaleDir(), dir);
  }
  void TearDown() override {
    // Terminates only while the library is still initialised: a test that stops early on a failed
    // ASSERT leaves no global state behind, and a test that already called TCTerm is not
    // terminated twice.
    if (tcGlobals && tcGlobals->initCount) TCTerm();
    unsetenv("TC_LOCALEDIR");
  }
  TCObjManager* Mgr() { return tcGlobals->objManager; }
  vxtest::TestRoot root;
  fs::path dir;
};

// With no argument, no TC_LOCALEDIR and no default directory found, TCInit still succeeds with
// TCE_DIRWARN and serves the built-in code page, language and territory. Name lookups ignore case
// and accept a length that counts the NUL (9 for "US-ASCII"); ids and names outside the built-in
// set give null and TCE_NOTFOUND.
TEST_F(ObjectStoreTest, NoDirectoryAnywhereServesTheBuiltInObjects) {
  int err;
  ASSERT_EQ(TCE_DIRWARN, TCInit(nullptr, nullptr, nullptr, nullptr, nullptr, 0, 0));
  TCObject* cp = TCGetObjFromName(Mgr(), TCT_CODEPAGE, "us-ascii", 8, 0, &err);
  ASSERT_NE(nullptr, cp);
  EXPECT_EQ(0, err);
  EXPECT_EQ(1, cp->id);
  EXPECT_TRUE(cp->flags & TCOF_BUILTIN);
  EXPECT_NE(nullptr, TCGetObjFromName(Mgr(), TCT_CODEPAGE, "US-ASCII", 9, 0, &err));  // length with the NUL
  EXPECT_NE(nullptr, TCGetObjFromID(Mgr(), TCT_LANGUAGE, 1, 0, &err));
  EXPECT_NE(nullptr, TCGetObjFromName(Mgr(), TCT_TERRITORY, "unitedstates", 12, 0, &err));
  EXPECT_EQ(nullptr, TCGetObjFromID(Mgr(), TCT_CODEPAGE, 367, 0, &err));
  EXPECT_EQ(TCE_NOTFOUND, err);
  EXPECT_EQ(nullptr, TCGetObjFromName(Mgr(), TCT_LANGUAGE, "Spanish", 7, 0, &err));
  EXPECT_EQ(TCE_NOTFOUND, err);
  // Names through code page 367 fail: the built-in US-ASCII has id 1.
  char16_t u[8];
  EXPECT_EQ(-1, TCNameToUcs2("abc", -1, u));
  // The built-in data: language of 578 bytes, empty thirteenth month.
  TCObject* la = TCGetObjFromID(Mgr(), TCT_LANGUAGE, 1, 0, &err);
  EXPECT_EQ(TC_BUILTIN_LANGUAGE_SIZE, la->partSize[0]);
  const uint8_t* p = la->part[0];
  // Reads the 16-bit offset stored at table entry 42 - 9 = 33 (byte 66 of the part), then the
  // first 16-bit word at that offset; 0 there is the empty text.
  EXPECT_EQ(0, TCGet16(p + TCGet16(p + 2 * (42 - 9))));
  EXPECT_EQ(TC_BUILTIN_TERRITORY_SIZE, TCGetObjFromID(Mgr(), TCT_TERRITORY, 1, 0, &err)->partSize[0]);
}

TEST_F(ObjectStoreTest, DirectoryIsTheArgumentThenTheEnvironmentThenTheDefault) {
  int err;
  // An argument without a control file falls through to TC_LOCALEDIR.
  setenv("TC_LOCALEDIR", dir.c_str(), 1);
  // The argument holds no control file, so the search moves on to TC_LOCALEDIR, and localeDir
  // records the directory actually used.
  ASSERT_EQ(0, TCInit((root.path() / "nothing").c_str(), nullptr, nullptr, nullptr, nullptr, 0, 0));
  EXPECT_STREQ(dir.c_str(), Mgr()->localeDir);
  EXPECT_NE(nullptr, TCGetObjFromID(Mgr(), TCT_CODEPAGE, 932, 0, &err));
  TCTerm();
  unsetenv("TC_LOCALEDIR");
  // The default is "\Marvessa\locale" on the computer's current drive.
  fs::path def = platform::MapPath("\\Marvessa\\locale");
  fs::create_directories(def.parent_path());
  fs::copy(dir, def);
  // With neither an argument nor the variable, the mapped default directory is used and is stored
  // as an absolute path.
  ASSERT_EQ(0, TCInit(nullptr, nullptr, nullptr, nullptr, nullptr, 0, 0));
  EXPECT_STREQ(def.c_str(), Mgr()->localeDir);
  EXPECT_TRUE(fs::path(Mgr()->localeDir).is_absolute());
  TCTerm();
  // A directory too long for a file name stops the search: built-in directory.
  std::string longDir(300, 'x');
  int warn;
  // TCInit's result is not checked here, and TearDown terminates it. TCInitObjManager builds a
  // separate manager beside the global one: the 300-character directory gives TCE_READ in warn and
  // a manager holding the 3 built-in entries.
  TCInit(dir.c_str(), nullptr, nullptr, nullptr, nullptr, 0, 0);
  TCObjManager* m = TCInitObjManager(longDir.c_str(), 0, &warn);
  EXPECT_EQ(TCE_READ, warn);
  EXPECT_EQ(3, m->count);
  TCTermObjManager(m);
}

TEST_F(ObjectStoreTest, DamagedControlFiles) {
  int err;
  struct Row {
    const char* what;
    std::string bytes;
    int warning;
    int count;  // entries afterwards
  };
  // The rows rely on a 76-byte header followed by 38-byte directory records: the short copy keeps
  // 76 + 2 * 38 = 152 bytes, zeroing bytes 10 and 11 of the bare header yields a directory with no
  // records, and swapping the first two records breaks their order.
  std::string good = vxtest::ReadFile(dir / "control.nls");
  std::string badMagic = good;
  badMagic[0] = 'X';
  std::string shortDir = good.substr(0, 76 + 38 * 2);  // directory shorter than the header says
  std::string empty = good.substr(0, 76);
  empty[10] = empty[11] = 0;
  std::string unordered = good;
  std::swap_ranges(unordered.begin() + 76, unordered.begin() + 76 + 38, unordered.begin() + 76 + 38);
  const Row rows[] = {
      {"wrong magic", badMagic, TCE_BADMAGIC, 3},
      {"short directory", shortDir, TCE_READ, 3},
      {"header only", good.substr(0, 40), TCE_READ, 3},
      {"empty directory", empty, 0, 0},
      {"records out of order", unordered, TCE_BADMAGIC, 3},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    vxtest::WriteFile(dir / "control.nls", r.bytes);
    // TCInit folds any control-file warning into TCE_DIRWARN, while TCInitObjManager hands back
    // the specific code; each damaged row falls back to the 3 built-in entries, and the empty
    // directory is accepted with no warning and no entries.
    ASSERT_EQ(r.warning ? TCE_DIRWARN : 0, TCInit(dir.c_str(), nullptr, nullptr, nullptr, nullptr, 0, 0));
    int warn;
    TCObjManager* m = TCInitObjManager(dir.c_str(), 0, &warn);
    EXPECT_EQ(r.warning, warn);
    EXPECT_EQ(r.count, m->count);
    TCTermObjManager(m);
    // With the no-fallback option a damaged directory stays empty.
    m = TCInitObjManager(dir.c_str(), TC_NO_FALLBACK, &warn);
    EXPECT_EQ(0, m->count);
    // Not even the built-in id 1 is served by that manager.
    EXPECT_EQ(nullptr, TCGetObjFromID(m, TCT_CODEPAGE, 1, 0, &err));
    EXPECT_EQ(TCE_NOTFOUND, err);
    TCTermObjManager(m);
    TCTerm();
  }
}

TEST_F(ObjectStoreTest, MissingObjectFileStandsInAsUsAsciiOnce) {
  // The control records of code page 932 and sort 3 stay, so both ids are known while their files
  // are gone.
  fs::remove(dir / "cp_00932.nls");
  fs::remove(dir / "so_00003.nls");
  ASSERT_EQ(0, TCInit(dir.c_str(), nullptr, nullptr, nullptr, nullptr, 0, 0));
  int err;
  TCObject* cp = TCGetObjFromID(Mgr(), TCT_CODEPAGE, 932, 0, &err);
  ASSERT_NE(nullptr, cp);
  EXPECT_EQ(TCE_FILENOTFOUND, err);
  EXPECT_EQ(932, cp->id);
  EXPECT_STREQ("MS932", cp->name);
  EXPECT_EQ(1, TCCpMaxWidth(cp));
  uint8_t out[4];
  EXPECT_EQ(1, TCUcs2ToMbchar(cp, 0x65E5, out));
  EXPECT_EQ('?', out[0]);
  EXPECT_EQ(cp, TCGetObjFromName(Mgr(), TCT_CODEPAGE, "ms932", 5, 0, &err));
  EXPECT_EQ(0, err);  // the stand-in is kept
  // No built-in sort: the lookup fails with the file error.
  EXPECT_EQ(nullptr, TCGetObjFromID(Mgr(), TCT_SORT, 3, 0, &err));
  EXPECT_EQ(TCE_FILENOTFOUND, err);
  // A damaged object file is refused the same way.
  TCTerm();
  vxtest::WriteFile(dir / "cp_01252.nls", std::string(200, '\0'));
  ASSERT_EQ(0, TCInit(dir.c_str(), nullptr, nullptr, nullptr, nullptr, 0, TC_NO_FALLBACK));
  EXPECT_EQ(nullptr, TCGetObjFromID(Mgr(), TCT_CODEPAGE, 1252, 0, &err));
  EXPECT_EQ(TCE_BADMAGIC, err);
}

TEST_F(ObjectStoreTest, CorruptTablesInACodePageAreRefused) {
  // Point the first to-UCS-2 node far outside its part.
  std::string data = vxtest::ReadFile(dir / "cp_00932.nls");
  // The 32-bit word at header byte 20 is part 2's offset in the file; bytes 4 and 5 of that part
  // become 0xF0 0xFF.
  uint32_t part2 = TCGet32(reinterpret_cast<const uint8_t*>(data.data()) + 20);
  data[part2 + 4] = char(0xF0);
  data[part2 + 5] = char(0xFF);
  vxtest::WriteFile(dir / "cp_00932.nls", data);
  ASSERT_EQ(0, TCInit(dir.c_str(), nullptr, nullptr, nullptr, nullptr, 0, 0));
  int err;
  // Without TC_NO_FALLBACK the refused file is reported as TCE_BADMAGIC and a built-in object is
  // returned in its place.
  TCObject* cp = TCGetObjFromID(Mgr(), TCT_CODEPAGE, 932, 0, &err);
  EXPECT_EQ(TCE_BADMAGIC, err);
  ASSERT_NE(nullptr, cp);
  EXPECT_TRUE(cp->flags & TCOF_BUILTIN);
}

TEST_F(ObjectStoreTest, TerritoryTextWithoutItsTerminatorIsRefused) {
  std::string data = vxtest::ReadFile(dir / "te_00840.nls");
  const auto* h = reinterpret_cast<const uint8_t*>(data.data());
  // Part 1's offset is the 32-bit word at header byte 12, and its size the 16-bit word at byte 10.
  uint32_t part1 = TCGet32(h + 12), size1 = TCGet16(h + 10);
  data[part1 + size1 - 2] = 'x';  // the long date format's terminator
  vxtest::WriteFile(dir / "te_00840.nls", data);
  ASSERT_EQ(0, TCInit(dir.c_str(), nullptr, nullptr, nullptr, nullptr, 0, 0));
  int err;
  TCObject* te = TCGetObjFromID(Mgr(), TCT_TERRITORY, 840, 0, &err);
  EXPECT_EQ(TCE_BADMAGIC, err);
  ASSERT_NE(nullptr, te);
  EXPECT_TRUE(te->flags & TCOF_BUILTIN);  // the United States data of the library stands in
}

// Sort and language tables that reach past their object are refused, never read.
TEST_F(ObjectStoreTest, SortAndLanguageTablesPastTheirObjectAreRefused) {
  // Each case damages one 16-bit field of part 1, given as its offset into that part, in an
  // otherwise unchanged file.
  struct Damage {
    const char* name;
    const char* file;
    int type;
    uint16_t id;
    int field;  // offset in the first part
    uint16_t value;
  };
  const Damage cases[] = {
      {"a weight page past the table", "so_00001.nls", TCT_SORT, 1, 6 + 2, 0xFFF0},
      {"too many expansions", "so_00001.nls", TCT_SORT, 1, 2, 0xFFFF},
      {"too many contractions", "so_00002.nls", TCT_SORT, 2, 4, 0xFFFF},
      {"contraction table offset", "so_00003.nls", TCT_SORT, 3, 0x40A, 0xFFFF},
      {"too many special upper-case mappings", "la_00001.nls", TCT_LANGUAGE, 1, 6, 0x7FFF},
  };
  for (const auto& c : cases) {
    // A fresh copy for every case, so damage from an earlier case never adds to the current one.
    fs::remove_all(dir);
    fs::copy(nlstest::LocaleDir(), dir);
    std::string data = vxtest::ReadFile(dir / c.file);
    const uint32_t part1 = TCGet32(reinterpret_cast<const uint8_t*>(data.data()) + 12);
    // The value is stored low byte first: 0xFFF0 becomes 0xF0, then 0xFF.
    data[part1 + uint32_t(c.field)] = char(c.value & 0xFF);
    data[part1 + uint32_t(c.field) + 1] = char(c.value >> 8);
    vxtest::WriteFile(dir / c.file, data);
    ASSERT_EQ(0, TCInit(dir.c_str(), nullptr, nullptr, nullptr, nullptr, 0, TC_NO_FALLBACK));
    int err = 0;
    EXPECT_EQ(nullptr, TCGetObjFromID(Mgr(), c.type, c.id, 0, &err)) << c.name;
    EXPECT_EQ(TCE_BADMAGIC, err) << c.name;
    TCTerm();
  }
}

// Twenty rounds give the race more chances to appear; the counting hooks count live blocks, so a
// second load would show as an extra block or as two different objects.
TEST_F(ObjectStoreTest, TwoThreadsAskingForOneObjectLoadItOnce) {
  for (int round = 0; round < 20; ++round) {
    CountingHooks::Reset();
    ASSERT_EQ(0, TCInit(dir.c_str(), CountingHooks::Alloc, CountingHooks::Free, CountingHooks::ObjAlloc,
                        CountingHooks::ObjFree, 0, 0));
    size_t before = CountingHooks::Live();
    std::atomic<int> ready{0};
    TCObject* got[2] = {};
    // Each thread bumps ready and spins until both have arrived, so the two lookups start as close
    // together as possible.
    auto ask = [&](int i) {
      ready.fetch_add(1);
      while (ready.load() < 2) {
      }
      int err;
      got[i] = TCGetObjFromID(Mgr(), TCT_CODEPAGE, 932, 0, &err);
    };
    std::thread a(ask, 0), b(ask, 1);
    a.join();
    b.join();
    ASSERT_NE(nullptr, got[0]);
    EXPECT_EQ(got[0], got[1]);
    EXPECT_FALSE(got[0]->flags & TCOF_BUILTIN);
    // One file record stays open for the one load.
    EXPECT_EQ(before + 1, CountingHooks::Live());
    // After TCTerm every block of both hook pairs must be freed.
    ASSERT_EQ(0, TCTerm());
    EXPECT_EQ(0u, CountingHooks::Live());
    EXPECT_EQ(0u, CountingHooks::ObjLive());
    EXPECT_EQ(0, CountingHooks::wrongPair);
  }
}

// Alias lookups ignore case but need the whole alias: "windows-125" finds nothing.
TEST_F(ObjectStoreTest, AliasesOfCodePages) {
  ASSERT_EQ(0, TCInit(dir.c_str(), nullptr, nullptr, nullptr, nullptr, 0, 0));
  const char* cp = TCGetCodepageFromAlias(Mgr(), "windows-1252");
  ASSERT_NE(nullptr, cp);
  EXPECT_STREQ("MS1252", cp);
  EXPECT_STREQ("MS1252", TCGetCodepageFromAlias(Mgr(), "WINDOWS-1252"));
  EXPECT_EQ(nullptr, TCGetCodepageFromAlias(Mgr(), "windows-125"));
  TCTerm();
  // In the alias file, # comments and blank lines are skipped, a line names a code page and then
  // its aliases separated by spaces, a CR before the LF is tolerated, and a line starting with
  // blanks adds aliases to the code page of the line before it (latin-z to MS1252).
  vxtest::WriteFile(dir / "alias.txt", "# comment\n\nMS1252 latin-x  latin-y\r\n   latin-z\nMS932 sjis-x\n");
  ASSERT_EQ(0, TCInit(dir.c_str(), nullptr, nullptr, nullptr, nullptr, 0, 0));
  EXPECT_STREQ("MS1252", TCGetCodepageFromAlias(Mgr(), "Latin-Z"));
  EXPECT_STREQ("MS1252", TCGetCodepageFromAlias(Mgr(), "latin-y"));
  EXPECT_STREQ("MS932", TCGetCodepageFromAlias(Mgr(), "SJIS-X"));
  TCTerm();
  // Any one bad line rejects the whole file, even a valid first line: a leading-blank line with no
  // code page before it, a 65-character alias, or a 33-character code-page name. Then aliases
  // stays null.
  for (const std::string& bad : {std::string("  MS1252 latin-x\n"),
                                "MS1252 latin-x\nMS932 " + std::string(65, 'a') + "\n",
                                std::string(33, 'C') + " x\n"}) {
    vxtest::WriteFile(dir / "alias.txt", bad);
    ASSERT_EQ(0, TCInit(dir.c_str(), nullptr, nullptr, nullptr, nullptr, 0, 0));
    EXPECT_EQ(nullptr, Mgr()->aliases);
    EXPECT_EQ(nullptr, TCGetCodepageFromAlias(Mgr(), "latin-x"));
    TCTerm();
  }
}

TEST_F(ObjectStoreTest, FileLayer) {
  ASSERT_EQ(0, TCInit(dir.c_str(), nullptr, nullptr, nullptr, nullptr, 0, 0));
  int err;
  // Opening a missing file for reading fails with TCE_FILENOTFOUND.
  EXPECT_EQ(nullptr, TCOpenFile((dir / "none").c_str(), 0, 0, &err));
  EXPECT_EQ(TCE_FILENOTFOUND, err);
  // A view at an offset off the allocation granularity points at exactly that offset.
  std::string bytes(70000, '\0');
  // Byte i holds i * 7 modulo 256, so v[0] shows which offset the view starts at: 4099 * 7 =
  // 28693, and 28693 - 112 * 256 = 21.
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = char(i * 7);
  vxtest::WriteFile(dir / "blob", bytes);
  TCFile* f = TCOpenFile((dir / "blob").c_str(), 0, 0, &err);
  ASSERT_NE(nullptr, f);
  const uint8_t* v = TCLoadFile(f, 4099, 100, &err);
  ASSERT_NE(nullptr, v);
  EXPECT_EQ(uint8_t(4099 * 7), v[0]);
  EXPECT_EQ(0, TCUnloadFile(v));
  // A view can be unmapped once; a second TCUnloadFile on it returns TCE_UNMAP.
  EXPECT_EQ(TCE_UNMAP, TCUnloadFile(v));
  // A zero-length view gives null with no error, while 69990 + 100 = 70090 runs past the
  // 70000-byte file and gives TCE_READ.
  EXPECT_EQ(nullptr, TCLoadFile(f, 0, 0, &err));
  EXPECT_EQ(0, err);
  EXPECT_EQ(nullptr, TCLoadFile(f, 69990, 100, &err));  // past the end
  EXPECT_EQ(TCE_READ, err);
  EXPECT_EQ(0, TCCloseFile(f, 0));
  // Writing an existing target goes through a temporary copy.
  vxtest::WriteFile(dir / "target.dat", "old");
  // Mode 1 writes into target.tmp beside the target and refuses reads with TCE_WRITEMODE; closing
  // with discard 1 drops the copy and keeps "old", discard 0 puts "new" in place, and either way
  // the copy is gone afterwards.
  for (int discard : {1, 0}) {
    TCFile* w = TCOpenFile((dir / "target.dat").c_str(), 1, 0, &err);
    ASSERT_NE(nullptr, w);
    EXPECT_TRUE(fs::exists(dir / "target.tmp"));
    EXPECT_EQ(3u, TCWriteFile(w, "new", 3, &err));
    uint8_t buf[4];
    EXPECT_EQ(0u, TCReadFile(w, buf, 4, &err));
    EXPECT_EQ(TCE_WRITEMODE, err);
    EXPECT_EQ(0, TCCloseFile(w, discard));
    EXPECT_FALSE(fs::exists(dir / "target.tmp"));
    std::string now = vxtest::ReadFile(dir / "target.dat");
    EXPECT_EQ(discard ? "old" : "new", now);
  }
  // Environment copies: the needed size, the buffer untouched when too small.
  setenv("YLG_TEST_VALUE", "abcd", 1);
  char buf[8] = "zzzzzzz";
  // TCGetEnv returns the size the value needs with its NUL, 4 + 1 = 5, copies only when the buffer
  // holds all of it, and returns 0 for an unset variable.
  EXPECT_EQ(5, TCGetEnv("YLG_TEST_VALUE", buf, 4));
  EXPECT_STREQ("zzzzzzz", buf);
  EXPECT_EQ(5, TCGetEnv("YLG_TEST_VALUE", buf, 5));
  EXPECT_STREQ("abcd", buf);
  EXPECT_EQ(0, TCGetEnv("YLG_TEST_UNSET_VALUE", buf, 8));
  EXPECT_EQ(2, TCByteOrder());
  // Object file names.
  char name[64];
  // The name is the directory, a slash, the type prefix and the id in five digits;
  // "/d/cp_00367.nls" has 15 characters and needs 16 bytes with the NUL, so a 15-byte buffer gives
  // null.
  EXPECT_STREQ("/d/cp_00367.nls", TCObjectFileName("/d", TCT_CODEPAGE, 367, name, 64));
  EXPECT_EQ(nullptr, TCObjectFileName("/d", TCT_CODEPAGE, 367, name, 15));
}

// The wide lookup builds its byte name in a block of the allocate hook; a negative length
// finds nothing, as the byte form, and touches no block (under the address sanitizer a
// write before the block would end the test).
TEST_F(ObjectStoreTest, WideNameLookupAndNegativeLengths) {
  CountingHooks::Reset();
  ASSERT_EQ(0, TCInit(dir.c_str(), CountingHooks::Alloc, CountingHooks::Free, CountingHooks::ObjAlloc,
                      CountingHooks::ObjFree, 0, 0));
  // The wide name is in 32-bit units; length 8 leaves out the NUL and length 9 takes it.
  const uint32_t wide[] = {'u', 's', '-', 'a', 's', 'c', 'i', 'i', 0};
  int err = -1;
  EXPECT_NE(nullptr, TCGetObjFromNameW(Mgr(), TCT_CODEPAGE, wide, 8, 0, &err));
  EXPECT_EQ(0, err);
  EXPECT_NE(nullptr, TCGetObjFromNameW(Mgr(), TCT_CODEPAGE, wide, 9, 0, &err));  // with the NUL
  // Negative lengths fail with TCE_NOTFOUND before any block is allocated, and the byte form fails
  // the same way.
  for (int length : {-1, -2, -100}) {
    long allocations = CountingHooks::allocations;
    err = 0;
    EXPECT_EQ(nullptr, TCGetObjFromNameW(Mgr(), TCT_CODEPAGE, wide, length, 0, &err)) << length;
    EXPECT_EQ(TCE_NOTFOUND, err) << length;
    EXPECT_EQ(allocations, CountingHooks::allocations) << length;
    EXPECT_EQ(nullptr, TCGetObjFromName(Mgr(), TCT_CODEPAGE, "us-ascii", length, 0, &err)) << length;
    EXPECT_EQ(TCE_NOTFOUND, err) << length;
  }
  ASSERT_EQ(0, TCTerm());
  EXPECT_EQ(0, CountingHooks::wrongPair);
}

// Replacing a file of the locale directory through its temporary copy: a crash at any step
// leaves the old or the new file, whole.
TEST_F(ObjectStoreTest, InterruptedReplacementLeavesOldOrNewFile) {
  ASSERT_EQ(0, TCInit(dir.c_str(), nullptr, nullptr, nullptr, nullptr, 0, 0));
  const std::string before(5000, 'o'), after(9000, 'n');
  // The fault environment wraps the current one; CrashAtWrite(step) crashes the step-th write, and
  // the loop raises step until a whole replacement runs without reaching it.
  platform::FaultEnv faults(platform::CurrentEnv());
  for (long step = 1;; ++step) {
    // A crashed run can leave target.tmp behind; removing it and rewriting the target gives each
    // step the same start.
    fs::remove(dir / "target.tmp");
    vxtest::WriteFile(dir / "target.dat", before);
    faults.CrashAtWrite(step);
    int closed = -1;
    {
      // The fault environment applies only inside this block, so the read-back below sees the real
      // files.
      platform::UseEnv use(faults);
      int err;
      if (TCFile* w = TCOpenFile((dir / "target.dat").c_str(), 1, 0, &err)) {
        // Nine writes of 1000 bytes make up the 9000-byte new content.
        for (size_t at = 0; at < after.size(); at += 1000) TCWriteFile(w, after.data() + at, 1000, &err);
        closed = TCCloseFile(w, 0);
      }
    }
    std::string now = vxtest::ReadFile(dir / "target.dat");
    // The first run without a crash must close cleanly with the new content and must have needed
    // more than 5 writes, so several crash points were tried before it.
    if (!faults.Crashed()) {
      EXPECT_EQ(closed, 0);
      EXPECT_EQ(now, after);
      EXPECT_GT(step, 5);
      break;
    }
    // Every crashed run must report a failed close or none, and must leave the old 5000 bytes
    // whole.
    EXPECT_NE(closed, 0) << step;
    EXPECT_EQ(now, before) << "crash at step " << step;
  }
}

}  // namespace
