// Library start and stop, locale names and ids, the global locale and the object listing.
#include <string>
#include <vector>

#include "nls/testing/nls_testing.h"

namespace {

using nlstest::CountingHooks;
using nlstest::LibraryTest;

// Item 88 read as UCS-2, so that the name reads the same in every code page.
std::string FullName(TCLocale* loc) {
  // The buffer of 140 units fits the longest full name. Each unit is narrowed to a char, which
  // keeps the name as written only for names in the ASCII range.
  char16_t buf[140];
  TCGetLocaleTextInfoU(loc, 88, buf, 140, 0);
  std::string out;
  for (char16_t* p = buf; *p; ++p) out += char(*p);
  return out;
}

struct NameRow {
  const char* name;
  int flags;
  int rc;
  const char* full;  // item 88 of the handle
};

TEST_F(LibraryTest, LocaleNamesAndIds) {
  // Lowercase names match. Flag 4 replaces any part that is not found with the default: English
  // for the language, and otherwise the language's default ids. Flags 1 and 8 fail because only 2
  // and 4 are accepted.
  const NameRow rows[] = {
      {"", 0, 0, "English_UnitedStates.MS1252@General"},
      {"English", 0, 0, "English_UnitedStates.MS1252@General"},
      {"_UnitedStates", 0, 0, "English_UnitedStates.MS1252@General"},
      {"english_unitedstates.ms1252", 0, 0, "English_UnitedStates.MS1252@General"},
      {"English@Binary", 0, 0, "English_UnitedStates.MS1252@Binary"},
      {"English@binary", 0, 0, "English_UnitedStates.MS1252@Binary"},
      {"English.UTF-8", 0, 0, "English_UnitedStates.UTF-8@General"},
      {"Japanese", 0, 0, "Japanese_Japan.MS932@Binary"},
      {"Japanese.IBM930", 0, 0, "Japanese_Japan.IBM930@Binary"},
      {"Spanish", 0, 0, "Spanish_Spain.MS1252@Spanish"},
      {"Spanish_Spain.MS1252@TraditionalSpanish", 0, 0, "Spanish_Spain.MS1252@TraditionalSpanish"},
      {"spanish_spain.ms1252@spanish", 0, 0, "Spanish_Spain.MS1252@Spanish"},
      {"Klingon", 0, TCE_NOLANGUAGE, nullptr},
      {"Klingon", 4, 0, "English_UnitedStates.MS1252@General"},
      {"English_Atlantis", 0, TCE_NOTERRITORY, nullptr},
      {"English_Atlantis", 4, 0, "English_UnitedStates.MS1252@General"},
      {"English.EBCDIC-X", 0, TCE_NOCODEPAGE, nullptr},
      {"English.EBCDIC-X", 4, 0, "English_UnitedStates.MS1252@General"},
      {"Spanish@Klingon", 0, TCE_NOSORT, nullptr},
      {"Spanish@Klingon", 4, 0, "Spanish_Spain.MS1252@Spanish"},
      {"English", 1, TCE_BADARG, nullptr},
      {"English", 8, TCE_BADARG, nullptr},
  };
  for (const NameRow& r : rows) {
    SCOPED_TRACE(std::string(r.name) + " flags " + std::to_string(r.flags));
    // rc starts at -1 so that a call that never writes it is caught.
    int rc = -1;
    TCLocale* loc = TCGetLocale(r.name, r.flags, &rc);
    EXPECT_EQ(r.rc, rc);
    if (!r.full) {
      EXPECT_EQ(nullptr, loc);
      continue;
    }
    ASSERT_NE(nullptr, loc);
    EXPECT_EQ(r.full, FullName(loc));
    // The cached flag bits must agree with the objects the handle holds.
    EXPECT_EQ(loc->sort == nullptr, (loc->flags & TCLF_NO_SORT) != 0);
    EXPECT_EQ(TCCpMaxWidth(loc->codePage) == 1, (loc->flags & TCLF_SINGLE_BYTE) != 0);
    EXPECT_EQ(TCCpShift(loc->codePage), (loc->flags & TCLF_SHIFT) != 0);
    EXPECT_EQ(0, TCReleaseLocale(loc, 0));
  }
  // The ids behind the names.
  TCLocale* es = TCGetLocale("Spanish_Spain.MS1252@TraditionalSpanish", 0, nullptr);
  // Items 1, 5, 9 and 11 are the language, territory, code page and sort ids. The ids
  // {4,724,1252,3} are the exact kNative row that gives 1034.
  EXPECT_EQ(4, TCGetLocaleNumInfo(es, 1, 0));
  EXPECT_EQ(724, TCGetLocaleNumInfo(es, 5, 0));
  EXPECT_EQ(1252, TCGetLocaleNumInfo(es, 9, 0));
  EXPECT_EQ(3, TCGetLocaleNumInfo(es, 11, 0));
  uint32_t lcid = 0;
  EXPECT_EQ(1, TCConvertLocale(es, &lcid, 0));
  EXPECT_EQ(1034u, lcid);
  TCReleaseLocale(es, 0);
  // The U and W forms carry the same names.
  const char16_t u[] = u"japanese_japan.ms932";
  // The U name is lowercase and goes through the 8-bit path. The W name leaves out the territory
  // and code page, so Spanish's defaults fill them.
  const uint32_t w[] = {'S', 'p', 'a', 'n', 'i', 's', 'h', '@', 'T', 'r', 'a', 'd', 'i', 't', 'i', 'o', 'n',
                        'a', 'l', 'S', 'p', 'a', 'n', 'i', 's', 'h', 0};
  int rc;
  TCLocale* ja = TCGetLocaleU(u, 0, &rc);
  ASSERT_NE(nullptr, ja);
  EXPECT_EQ("Japanese_Japan.MS932@Binary", FullName(ja));
  TCReleaseLocale(ja, 0);
  TCLocale* tr = TCGetLocaleW(w, 0, &rc);
  ASSERT_NE(nullptr, tr);
  EXPECT_EQ("Spanish_Spain.MS1252@TraditionalSpanish", FullName(tr));
  TCReleaseLocale(tr, 0);
}

TEST_F(LibraryTest, UserLocaleComesFromTcLang) {
  // Flag 2 takes the name from TC_LANG and ignores the one passed in.
  setenv("TC_LANG", "Japanese.IBM930", 1);
  TCLocale* loc = TCGetLocale("English", 2, nullptr);  // the name is ignored
  unsetenv("TC_LANG");
  ASSERT_NE(nullptr, loc);
  EXPECT_EQ("Japanese_Japan.IBM930@Binary", FullName(loc));
  TCReleaseLocale(loc, 0);
}

TEST_F(LibraryTest, WindowsLocaleIds) {
  // In each row, flags goes to TCConvertLocale, not to TCGetLocale. "Spanish@Binary" only matches
  // up to the code page, so it fails without flag 4 and takes the first Spanish-Spain row with it.
  // "English.UTF-8" matches up to the territory and so needs flag 4.
  struct Row {
    const char* name;
    int flags;
    int result;
    uint32_t lcid;
  } rows[] = {
      {"English", 0, 1, 1033},
      {"Spanish@Spanish", 0, 1, 3082},
      {"Spanish@TraditionalSpanish", 0, 1, 1034},
      {"Spanish@Binary", 0, 0, 0},  // no row of sort 0 for Spain
      {"Spanish@Binary", 4, 1, 3082},
      {"English.UTF-8", 4, 1, 1033},
      {"Japanese", 0, 1, 1041},
  };
  for (auto& r : rows) {
    SCOPED_TRACE(r.name);
    TCLocale* loc = TCGetLocale(r.name, 0, nullptr);
    ASSERT_NE(nullptr, loc);
    uint32_t lcid = 0;
    EXPECT_EQ(r.result, TCConvertLocale(loc, &lcid, r.flags));
    EXPECT_EQ(r.lcid, lcid);
    EXPECT_EQ(r.result ? 0 : TCE_NOLCID, TCGetError(loc));
    // Flag 2 is not accepted by TCConvertLocale, and the resulting TCE_BADARG is stored on the
    // handle.
    EXPECT_EQ(0, TCConvertLocale(loc, &lcid, 2));
    EXPECT_EQ(TCE_BADARG, TCGetError(loc));
    TCReleaseLocale(loc, 0);
  }
}

TEST_F(LibraryTest, GlobalLocaleStandsForNullHandles) {
  ASSERT_EQ(0, TCSetLocale("Spanish", 0));
  TCLocale* first = tcGlobalLocale;
  // A null handle reads the global locale, here Spanish with territory 724.
  EXPECT_EQ(724, TCGetLocaleNumInfo(nullptr, 5, 0));
  EXPECT_EQ(TCE_NOLANGUAGE, TCSetLocale("Klingon", 0));
  EXPECT_EQ(first, tcGlobalLocale);  // a failed set keeps the old one
  // Item 2 is a text item, so the number reader fails and stores TCE_BADITEM on the global locale.
  // TCInitState then clears both that error and the state.
  TCGetLocaleNumInfo(nullptr, 2, 0);
  EXPECT_EQ(TCE_BADITEM, TCGetError(nullptr));
  TCState state = 5;
  TCInitState(nullptr, &state);
  EXPECT_EQ(0, state);
  EXPECT_EQ(0, TCGetError(nullptr));
  // Setting a new global locale releases the Spanish one.
  ASSERT_EQ(0, TCSetLocale("Japanese", 0));
  EXPECT_EQ(392, TCGetLocaleNumInfo(nullptr, 5, 0));
}

TEST_F(LibraryTest, EnumeratesTheDirectoryInOrder) {
  std::vector<std::pair<int, std::string>> seen;
  auto all = [](void* data, int type, const char* name) {
    static_cast<std::vector<std::pair<int, std::string>>*>(data)->push_back({type, name});
    return 1;
  };
  TCEnumLocales(all, &seen);
  // The counts are those of the test locale directory.
  ASSERT_EQ(20u, seen.size());  // 4 languages, 5 territories, 6 code pages, 5 sorts
  EXPECT_EQ((std::pair<int, std::string>{0, "English"}), seen.front());
  EXPECT_EQ((std::pair<int, std::string>{3, "CanadianFrench"}), seen.back());
  // Entry types never go down along the listing.
  for (size_t i = 1; i < seen.size(); ++i) EXPECT_LE(seen[i - 1].first, seen[i].first);
  int calls = 0;
  // A callback that returns 0 stops the listing after the first entry.
  TCEnumLocales([](void* data, int, const char*) { return ++*static_cast<int*>(data), 0; }, &calls);
  EXPECT_EQ(1, calls);
  std::u16string firstU;
  // The U listing gives the first name in UTF-16.
  TCEnumLocalesU([](void* data, int, const char16_t* name) { *static_cast<std::u16string*>(data) = name; return 0; },
                 &firstU);
  EXPECT_EQ(u"English", firstU);
}

TEST(LibraryLifetime, InitCountsHooksAndShutdown) {
  vxtest::TestRoot root;
  unsetenv("TC_LOCALEDIR");
  CountingHooks::Reset();
  ASSERT_EQ(0, TCInit(nlstest::LocaleDir().c_str(), CountingHooks::Alloc, CountingHooks::Free,
                      CountingHooks::ObjAlloc, CountingHooks::ObjFree, 0, 0));
  // A second start with other hooks only counts; the first hooks stay.
  ASSERT_EQ(0, TCInit(nullptr, nullptr, nullptr, nullptr, nullptr, 0, 0));
  // The count is 2 and the first start's allocation hook is still installed.
  EXPECT_EQ(2, tcGlobals->initCount);
  EXPECT_EQ(CountingHooks::Alloc, tcAllocFn);
  // The global locale is left set on purpose: the last TCTerm must release it.
  ASSERT_EQ(0, TCSetLocale("Japanese.IBM930", 0));
  TCLocale* mine = TCGetLocale("Spanish", 0, nullptr);
  EXPECT_GT(CountingHooks::Live(), 0u);
  EXPECT_EQ(0, TCReleaseLocale(mine, 0));
  // The first stop only lowers the count, so the global area stays.
  EXPECT_EQ(0, TCTerm());
  EXPECT_NE(nullptr, tcGlobals);  // still running
  EXPECT_EQ(0, TCTerm());
  EXPECT_EQ(nullptr, tcGlobals);
  EXPECT_EQ(nullptr, tcGlobalLocale);
  // After the last stop the counting hooks must report nothing live on either pair and no block
  // freed through the wrong hook.
  EXPECT_EQ(0u, CountingHooks::Live());
  EXPECT_EQ(0u, CountingHooks::ObjLive());
  EXPECT_EQ(0, CountingHooks::wrongPair);
  // A stop after the global area is gone fails with TCE_OBJMGR.
  EXPECT_EQ(TCE_OBJMGR, TCTerm());  // not running
}

TEST(LibraryLifetime, NoMemoryForTheGlobalArea) {
  auto none = [](uintptr_t, size_t) -> void* { return nullptr; };
  // Only the object hook fails, and the global area is allocated through it, so TCInit fails
  // before anything exists and no TCTerm is needed.
  EXPECT_EQ(TCE_NOMEM, TCInit(nlstest::LocaleDir().c_str(), nullptr, nullptr, none, nullptr, 0, 0));
  EXPECT_EQ(nullptr, tcGlobals);
}

TEST(LibraryLifetime, NoMemoryWhileBuildingAHandle) {
  vxtest::TestRoot root;
  CountingHooks::Reset();
  ASSERT_EQ(0, TCInit(nlstest::LocaleDir().c_str(), CountingHooks::Alloc, CountingHooks::Free,
                      CountingHooks::ObjAlloc, CountingHooks::ObjFree, 0, 0));
  TCLocale* warm = TCGetLocale("Japanese", 0, nullptr);  // load the objects first
  TCReleaseLocale(warm, 0);
  size_t base = CountingHooks::Live();
  // Round n fails the n-th allocation of one build, raising n until a build succeeds. Every failed
  // round must report TCE_NOMEM and leave the live count at its base, so each partial build must
  // free all it took.
  for (long n = 1;; ++n) {
    long start = CountingHooks::allocations;
    CountingHooks::failAt = start + n;
    int rc;
    TCLocale* loc = TCGetLocale("Japanese", 0, &rc);
    // The failure point is cleared before the handle is released or checked, so those steps are
    // not affected.
    CountingHooks::failAt = 0;
    if (loc) {
      TCReleaseLocale(loc, 0);
      break;
    }
    EXPECT_EQ(TCE_NOMEM, rc);
    EXPECT_EQ(base, CountingHooks::Live()) << "allocation " << n;
  }
  EXPECT_EQ(0, TCTerm());
  EXPECT_EQ(0u, CountingHooks::Live());
}

}  // namespace
