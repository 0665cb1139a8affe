// A process C locale that writes a decimal comma (glibc's de_DE.UTF-8, compiled into the build
// tree and reached through LOCPATH), for the tests that show a routine's text does not depend on
// it. The earlier locale comes back when the guard ends.
//
//   nlstest::DecimalCommaLocale comma(LC_NUMERIC, YLG_GLIBC_LOCPATH);
//   ASSERT_TRUE(comma.Active());        // snprintf("%.1f", 0.5) now writes "0,5"
#pragma once

#include <clocale>
#include <cstdio>
#include <cstring>
#include <string>

#include "tests/support/scoped.h"

namespace nlstest {

class DecimalCommaLocale {
 public:
  DecimalCommaLocale(int category, const char* locpath) : m_category(category), m_locpath("LOCPATH", locpath) {
    const char* old = std::setlocale(category, nullptr);
    m_saved = old ? old : "C";
    m_active = std::setlocale(category, "de_DE.UTF-8") != nullptr;
  }
  ~DecimalCommaLocale() { std::setlocale(m_category, m_saved.c_str()); }
  DecimalCommaLocale(const DecimalCommaLocale&) = delete;
  DecimalCommaLocale& operator=(const DecimalCommaLocale&) = delete;

  // The locale is in force and the C library writes its decimal comma.
  bool Active() const {
    char probe[16];
    std::snprintf(probe, sizeof probe, "%.1f", 0.5);
    return m_active && std::strcmp(probe, "0,5") == 0;
  }

 private:
  int m_category;
  vxtest::ScopedEnv m_locpath;
  std::string m_saved;
  bool m_active = false;
};

}  // namespace nlstest
