// The NLS1_ layer: start-up from each source of the user's locale, thread and process
// locales, locales by ids, and object names and ids both ways. ctest runs every case in a
// process of its own, so each one sees the layer's once-per-process start afresh.
#include "nls/nls1/nls1.h"

#include <string>
#include <thread>

#include "nls/testing/nls_testing.h"
#include "platform/registry.h"
#include "platform/locale.h"

namespace {

using nlstest::CountingHooks;

std::string FullName(TCLocale* loc) {
  // Reads text item 88 into a 140-unit buffer and narrows each UTF-16 unit to its low byte, which
  // is enough for the ASCII names compared here.
  char16_t buf[140] = {};
  TCGetLocaleTextInfoU(loc, 88, buf, 140, 0);
  std::string out;
  for (char16_t* p = buf; *p; ++p) out += char(*p);
  return out;
}

void SetUserLocale(const char* hex) {
  platform::RegKey key;
  // Writes the locale id as a hex string under HKEY_CURRENT_USER, so that
  // platform::GetUserDefaultLCID returns it, as the test checks.
  ASSERT_EQ(ERROR_SUCCESS, key.Create(HKEY_CURRENT_USER, "Control Panel\\International"));
  ASSERT_EQ(ERROR_SUCCESS, key.SetString("Locale", hex));
}

class Nls1Test : public ::testing::Test {
 protected:
  void SetUp() override {
    // Both variables are cleared so that only NLS1_LOCALEDIR, plus whatever a case sets itself,
    // steers the start. This has to happen before any NLS1_ call, because the layer starts once
    // per process.
    unsetenv("TC_LOCALEDIR");
    unsetenv("TC_LANG");
    ASSERT_FALSE(nlstest::LocaleDir().empty());
    setenv("NLS1_LOCALEDIR", nlstest::LocaleDir().c_str(), 1);
  }
  vxtest::TestRoot root;
};

TEST_F(Nls1Test, StartsFromTheLocaleDirectorySetting) {
  // The process locale is the null handle, but the call still starts the library.
  EXPECT_EQ(nullptr, NLS1_PrivateFunction_GetProcessLocale());
  TCLocale* mine = NLS1_PrivateFunction_GetThreadLocale();
  ASSERT_NE(nullptr, mine);
  EXPECT_EQ("English_UnitedStates.MS1252@General", FullName(mine));
  EXPECT_EQ("English_UnitedStates.MS1252@General", FullName(nullptr));
  // A second call returns the same pointer, so the thread locale is built once per thread.
  EXPECT_EQ(mine, NLS1_PrivateFunction_GetThreadLocale());  // built once
  EXPECT_EQ(1252, NLS1_GetLocaleNumInfo(nullptr, NLS1_ITEM_DEFAULT_CODEPAGE, 0));
}

TEST_F(Nls1Test, StartsFromTcLang) {
  // This is set before any NLS1_ call, because the layer starts only once per process.
  setenv("TC_LANG", "Japanese", 1);
  EXPECT_EQ("Japanese_Japan.MS932@Binary", FullName(NLS1_PrivateFunction_GetThreadLocale()));
  EXPECT_EQ("Japanese_Japan.MS932@Binary", FullName(nullptr));
  EXPECT_EQ(932, NLS1_GetLocaleNumInfo(nullptr, NLS1_ITEM_DEFAULT_CODEPAGE, 0));
}

TEST_F(Nls1Test, StartsFromTheUsersWindowsLocale) {
  SetUserLocale("00000411");
  EXPECT_EQ(0x0411u, platform::GetUserDefaultLCID());
  char name[132];
  // The user locale maps to a name with no sort part, while the full name read afterwards ends in
  // @Binary.
  EXPECT_EQ(2, TCGetUserLocale(name, sizeof name));
  EXPECT_STREQ("Japanese_Japan.MS932", name);
  NLS1_PrivateFunction_GetProcessLocale();
  EXPECT_EQ("Japanese_Japan.MS932@Binary", FullName(nullptr));
}

TEST_F(Nls1Test, ThreadLocaleIsBuiltOnFirstUseAndReleasedAtThreadEnd) {
  CountingHooks::Reset();
  // An earlier start with counting hooks: the layer's own start only counts up.
  ASSERT_EQ(0, TCInit(nlstest::LocaleDir().c_str(), CountingHooks::Alloc, CountingHooks::Free,
                      CountingHooks::ObjAlloc, CountingHooks::ObjFree, 0, 0));
  NLS1_PrivateFunction_GetProcessLocale();
  // Measured after the process start, so that only the worker thread's locale is counted.
  size_t before = CountingHooks::Live();
  size_t during = 0;
  std::thread worker([&] {
    ASSERT_NE(nullptr, NLS1_PrivateFunction_GetThreadLocale());
    during = CountingHooks::Live();
  });
  worker.join();
  EXPECT_GT(during, before);
  // After join, TermThread has released the worker's locale, so the live count is back where it
  // was.
  EXPECT_EQ(before, CountingHooks::Live());
  EXPECT_EQ(0, CountingHooks::wrongPair);
}

TEST_F(Nls1Test, ThreadAndProcessLocalesStayApart) {
  TCLocale* mine = NLS1_PrivateFunction_GetThreadLocale();
  ASSERT_NE(nullptr, mine);
  // Thread scope: only this thread changes.
  ASSERT_EQ(0, NLS1_SetLocale(11, 0, NLS1_THREAD_SCOPE));
  EXPECT_EQ("Japanese_Japan.MS932@Binary", FullName(NLS1_PrivateFunction_GetThreadLocale()));
  EXPECT_EQ("English_UnitedStates.MS1252@General", FullName(nullptr));
  std::string other;
  std::thread([&] { other = FullName(NLS1_PrivateFunction_GetThreadLocale()); }).join();
  EXPECT_EQ("English_UnitedStates.MS1252@General", other);
  // No scope bit: the process locale only.
  ASSERT_EQ(0, NLS1_SetLocale(4, 0, 0));
  EXPECT_EQ("Spanish_Spain.MS1252@Spanish", FullName(nullptr));
  EXPECT_EQ("Japanese_Japan.MS932@Binary", FullName(NLS1_PrivateFunction_GetThreadLocale()));
  // Both bits: both from the same ids.
  ASSERT_EQ(0, NLS1_SetLocale(1, 0, NLS1_THREAD_SCOPE | NLS1_PROCESS_SCOPE));
  EXPECT_EQ("English_UnitedStates.MS1252@General", FullName(nullptr));
  EXPECT_EQ("English_UnitedStates.MS1252@General", FullName(NLS1_PrivateFunction_GetThreadLocale()));
  // A failed call leaves both as they were.
  EXPECT_EQ(TCE_NOCODEPAGE, NLS1_SetLocale(11, 9999, NLS1_THREAD_SCOPE | NLS1_PROCESS_SCOPE));
  // The thread part failed in NLS1_GetLocale and the process part in NameFromIds, so neither
  // locale was replaced and the process part's code came back.
  EXPECT_EQ("English_UnitedStates.MS1252@General", FullName(NLS1_PrivateFunction_GetThreadLocale()));
  EXPECT_EQ("English_UnitedStates.MS1252@General", FullName(nullptr));
}

struct IdRow {
  const char* name;
  int combined, codepage, flags, rc;
  const char* full;
};

TEST_F(Nls1Test, LocalesByCombinedIds) {
  // Each row gives the territory in the high 16 bits and the language in the low 16, plus the
  // expected code and, on success, the expected full name. The layer passes flags through
  // unchanged, so the "bad flag" refusal comes from TCGetLocale.
  const IdRow rows[] = {
      {"nothing given", 0, 0, 0, 0, "English_UnitedStates.MS1252@General"},
      {"territory 1 and language 9 (none here)", 0x00010009, 0, 4, TCE_NOLANGUAGE, nullptr},
      {"language only", 11, 0, 0, 0, "Japanese_Japan.MS932@Binary"},
      {"language and code page", 11, 930, 0, 0, "Japanese_Japan.IBM930@Binary"},
      {"territory only", 840 << 16, 0, 0, 0, "English_UnitedStates.MS1252@General"},
      {"language and territory", (724 << 16) | 4, 1252, 0, 0, "Spanish_Spain.MS1252@Spanish"},
      {"unknown language", 999, 0, 0, TCE_NOLANGUAGE, nullptr},
      {"unknown territory", (999 << 16) | 1, 0, 0, TCE_NOTERRITORY, nullptr},
      {"unknown code page", 1, 9999, 0, TCE_NOCODEPAGE, nullptr},
      {"negative id", -1, 0, 0, TCE_NOLANGUAGE, nullptr},
      {"bad flag", 1, 0, 1, TCE_BADARG, nullptr},
  };
  for (const IdRow& r : rows) {
    SCOPED_TRACE(r.name);
    // rc starts at -1, so a call that never writes it fails the check.
    int rc = -1;
    TCLocale* loc = NLS1_GetLocale(r.combined, r.codepage, r.flags, &rc);
    EXPECT_EQ(r.rc, rc);
    if (r.rc == 0) {
      ASSERT_NE(nullptr, loc);
      if (r.full) {
        EXPECT_EQ(r.full, FullName(loc));
      }
      TCReleaseLocale(loc, 0);
    } else {
      EXPECT_EQ(nullptr, loc);
    }
  }
  // 0x00010009 splits as territory 1 and language 9 by the names it asks for.
  char language[34] = "", territory[34] = "";
  // For a positive combined id, the name functions split it the same way LanguagePart and
  // TerritoryPart do.
  EXPECT_EQ(NLS1_GetLanguageName(9, language, 34), NLS1_GetLanguageName(0x00010009, language, 34));
  EXPECT_EQ(NLS1_GetTerritoryName(1, territory, 34), NLS1_GetTerritoryName(0x00010009, territory, 34));
}

TEST_F(Nls1Test, NamesAndIdsBothWaysOverTheDirectory) {
  NLS1_PrivateFunction_GetProcessLocale();
  TCObjManager* mgr = tcGlobals->objManager;
  // Walks every entry of the object manager's directory and checks, for each of the four object
  // types, that name-to-id and id-to-name agree.
  ASSERT_GT(mgr->count, 0);
  for (int i = 0; i < mgr->count; ++i) {
    const TCObject& obj = mgr->entries[i];
    SCOPED_TRACE(obj.name);
    char name[34] = "";
    int rc = -1;
    int id = -1;
    switch (obj.type) {
      case TCT_LANGUAGE: EXPECT_EQ(0, NLS1_GetLanguageName(obj.id, name, 34)); id = NLS1_GetLanguageId(obj.name, &rc); break;
      case TCT_TERRITORY: EXPECT_EQ(0, NLS1_GetTerritoryName(obj.id, name, 34)); id = NLS1_GetTerritoryId(obj.name, &rc); break;
      case TCT_CODEPAGE: EXPECT_EQ(0, NLS1_GetCodepageName(obj.id, name, 34)); id = NLS1_GetCodepageId(obj.name, &rc); break;
      case TCT_SORT: EXPECT_EQ(0, NLS1_GetSortName(obj.id, name, 34)); id = NLS1_GetSortId(obj.name, &rc); break;
    }
    EXPECT_STREQ(obj.name, name);
    EXPECT_EQ(obj.id, id);
    EXPECT_EQ(0, rc);
    // The terminator needs a byte: a buffer of the name's length is too small.
    int length = int(std::strlen(obj.name));
    char tight[34] = "kept";
    // On the TCE_TOOSMALL path, the buffer has to stay as it was.
    EXPECT_EQ(TCE_TOOSMALL, NLS1_GetObjectName(obj.id, tight, length, obj.type));
    EXPECT_STREQ("kept", tight);
  }
  int aliases = 0;
  for (TCAliasRecord* a = mgr->aliases; a; a = a->next, ++aliases) {
    SCOPED_TRACE(a->alias);
    int rc = -1, rc2 = -1;
    // An alias and its code page must give the same id.
    EXPECT_EQ(NLS1_GetCodepageId(a->codePage, &rc), NLS1_GetCodepageId(a->alias, &rc2));
    EXPECT_EQ(0, rc2);
  }
  EXPECT_GT(aliases, 0);
}

TEST_F(Nls1Test, NameAndIdEdgeCases) {
  int rc = -1;
  // "bInArY" is expected to give id 0 with rc 0, and "Klingon" id 0 with TCE_NOTFOUND, so only rc
  // tells success from failure.
  EXPECT_EQ(0, NLS1_GetSortId("bInArY", &rc));
  EXPECT_EQ(0, rc);
  EXPECT_EQ(0, NLS1_GetSortId("Klingon", &rc));
  EXPECT_EQ(TCE_NOTFOUND, rc);
  char buf[34] = "kept";
  // Id 0 is expected to return 0 and leave the buffer untouched, so a return of 0 alone does not
  // mean a name was written.
  EXPECT_EQ(0, NLS1_GetSortName(0, buf, 34));
  EXPECT_STREQ("kept", buf);
  EXPECT_EQ(TCE_NOTFOUND, NLS1_GetCodepageName(9999, buf, 34));
  // The lower-case spelling is expected to give 1252 with rc 0.
  EXPECT_EQ(1252, NLS1_GetCodepageId("ms1252", &rc));
  EXPECT_EQ(0, rc);
}

TEST_F(Nls1Test, CodePageItemStaysReadOnly) {
  // A value of 0 is ignored, an unknown code page is refused, and 932 returns 0. Yet the item
  // still reads back as 1252 afterwards.
  EXPECT_EQ(0, NLS1_SetLocaleNumInfo(nullptr, NLS1_ITEM_DEFAULT_CODEPAGE, 0, 0));
  EXPECT_EQ(TCE_NOTFOUND, NLS1_SetLocaleNumInfo(nullptr, NLS1_ITEM_DEFAULT_CODEPAGE, 9999, 0));
  EXPECT_EQ(0, NLS1_SetLocaleNumInfo(nullptr, NLS1_ITEM_DEFAULT_CODEPAGE, 932, 0));
  EXPECT_EQ(1252, NLS1_GetLocaleNumInfo(nullptr, NLS1_ITEM_DEFAULT_CODEPAGE, 0));
}

struct NativeRow {
  const char* name;
  uint32_t lcid;
  unsigned flags;
  int rc;
  const char* process;  // the process locale afterwards
};

TEST_F(Nls1Test, LocalesFromWindowsLocales) {
  int rc = -1;
  uint32_t lcid = 0x0411;
  TCLocale* jp = NLS1_ConvertNativeLocale(&lcid, 0, &rc);
  ASSERT_NE(nullptr, jp);
  EXPECT_EQ("Japanese_Japan.MS932@Binary", FullName(jp));
  TCReleaseLocale(jp, 0);
  lcid = 0x0437;
  // An id the library has no language for gives null with TCE_NOLANGUAGE.
  EXPECT_EQ(nullptr, NLS1_ConvertNativeLocale(&lcid, 0, &rc));
  EXPECT_EQ(TCE_NOLANGUAGE, rc);

  // Flags 0 build a handle and change nothing; the process scope joins the four names.
  lcid = 0x0411;
  EXPECT_EQ(0, NLS1_SetLocaleFromNative(&lcid, 0));
  EXPECT_EQ("English_UnitedStates.MS1252@General", FullName(nullptr));
  EXPECT_EQ(0, NLS1_SetLocaleFromNative(&lcid, NLS1_PROCESS_SCOPE));
  EXPECT_EQ("Japanese_Japan.MS932@Binary", FullName(nullptr));
  lcid = 0x0409;
  EXPECT_EQ(0, NLS1_SetLocaleFromNative(&lcid, NLS1_THREAD_SCOPE));
  EXPECT_EQ("English_UnitedStates.MS1252@General", FullName(NLS1_PrivateFunction_GetThreadLocale()));
}

// Each call builds a library locale from the ids, converts it with the same flags, and sets the
// Windows thread locale. A refused call leaves the previous Windows locale in place, as the checks
// after it show.
TEST_F(Nls1Test, WindowsThreadLocaleFromLibraryLocales) {
  // Exact match.
  ASSERT_EQ(0, NLS1_SetNativeLocale((392 << 16) | 11, 932, 0, 0));
  EXPECT_EQ(0x0411u, platform::GetThreadLocale());
  // Japanese on the EBCDIC code page has no Windows locale, unless the best match will do.
  EXPECT_EQ(TCE_NOLCID, NLS1_SetNativeLocale(11, 930, 0, 0));
  EXPECT_EQ(0x0411u, platform::GetThreadLocale());
  ASSERT_EQ(0, NLS1_SetNativeLocale(1, 0, 0, 0));
  EXPECT_EQ(0x0409u, platform::GetThreadLocale());
  ASSERT_EQ(0, NLS1_SetNativeLocale(11, 930, 0, 4));
  EXPECT_EQ(0x0411u, platform::GetThreadLocale());
  // Only 0 and 4 pass both callees: 2 is refused by the mapping, 1 by the builder.
  EXPECT_EQ(TCE_NOLCID, NLS1_SetNativeLocale(1, 0, 0, 2));
  EXPECT_EQ(TCE_BADARG, NLS1_SetNativeLocale(1, 0, 0, 1));
}

}  // namespace
