// Helpers for the locale library's tests: the generated locale directories, a private
// computer root, and counting memory hooks that can be told to fail.
#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <set>
#include <string>

#include "nls/core/tcint.h"
#include "tests/support/test_root.h"

namespace nlstest {

inline std::string LocaleDir() {
  const char* d = std::getenv("YLG_LOCALEDIR");
  return d ? d : "";
}
inline std::string FirstGenerationDir() {
  const char* d = std::getenv("YLG_LOCALEDIR_G1");
  return d ? d : "";
}

// Counts live blocks of every hook pair and fails the allocation numbered failAt (1-based).
struct CountingHooks {
  static inline std::mutex lock;
  static inline std::set<void*> live;
  static inline long allocations = 0;
  static inline long failAt = 0;
  static inline long wrongPair = 0;
  static inline std::set<void*> objLive;

  static void Reset() {
    std::lock_guard<std::mutex> g(lock);
    live.clear();
    objLive.clear();
    allocations = 0;
    failAt = 0;
    wrongPair = 0;
  }
  static void* Alloc(uintptr_t, size_t size) {
    std::lock_guard<std::mutex> g(lock);
    if (++allocations == failAt) return nullptr;
    void* p = std::malloc(size ? size : 1);
    live.insert(p);
    return p;
  }
  static int Free(uintptr_t, void* p) {
    std::lock_guard<std::mutex> g(lock);
    if (!live.erase(p)) ++wrongPair;
    std::free(p);
    return 1;
  }
  static void* ObjAlloc(uintptr_t, size_t size) {
    std::lock_guard<std::mutex> g(lock);
    void* p = std::malloc(size ? size : 1);
    objLive.insert(p);
    return p;
  }
  static int ObjFree(uintptr_t, void* p) {
    std::lock_guard<std::mutex> g(lock);
    if (!objLive.erase(p)) ++wrongPair;
    std::free(p);
    return 1;
  }
  static size_t Live() {
    std::lock_guard<std::mutex> g(lock);
    return live.size();
  }
  static size_t ObjLive() {
    std::lock_guard<std::mutex> g(lock);
    return objLive.size();
  }
};

// A running library on the generated directory, with a private computer root and no
// TC_LOCALEDIR; stops the library afterwards.
class LibraryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    unsetenv("TC_LOCALEDIR");
    ASSERT_FALSE(LocaleDir().empty()) << "YLG_LOCALEDIR is not set";
    ASSERT_EQ(0, TCInit(LocaleDir().c_str(), nullptr, nullptr, nullptr, nullptr, 0, 0));
  }
  void TearDown() override { EXPECT_EQ(0, TCTerm()); }
  TCObject* CodePage(uint16_t id) {
    int err;
    return TCGetObjFromID(tcGlobals->objManager, TCT_CODEPAGE, id, 0, &err);
  }
  vxtest::TestRoot root;
};

// A running library with a locale of each kind of code page: single-byte (English, MS1252),
// double-byte (Japanese, MS932) and shift-state (the EBCDIC double-byte IBM930).
class CodePageLocales : public LibraryTest {
 protected:
  void SetUp() override {
    LibraryTest::SetUp();
    en = TCGetLocale("English", 0, nullptr);
    ja = TCGetLocale("Japanese", 0, nullptr);
    eb = TCGetLocale("Japanese.IBM930", 0, nullptr);
    ASSERT_TRUE(en && ja && eb);
  }
  void TearDown() override {
    TCReleaseLocale(en, 0);
    TCReleaseLocale(ja, 0);
    TCReleaseLocale(eb, 0);
    LibraryTest::TearDown();
  }
  TCLocale *en = nullptr, *ja = nullptr, *eb = nullptr;
};

}  // namespace nlstest
