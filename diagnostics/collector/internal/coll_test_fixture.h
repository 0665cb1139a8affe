// The fixture of the library's tests: a private computer root, a pinned clock
// (2023-11-14 22:13:20 UTC) and the library's process-wide state started afresh.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "diagnostics/collector/collector.h"
#include "diagnostics/collector/internal/coll_state.h"
#include "platform/clock.h"
#include "tests/support/files.h"
#include "tests/support/scoped.h"
#include "tests/support/test_root.h"

class CollTest : public ::testing::Test {
 protected:
  static constexpr const char* kVariables[] = {
      "COLL_DEBUG", "COLL_HOME", "COLL_CTL_HOME", "COLL_BINPATH", "COLL_OUT", "COLL_HOSTNAME", "COLL_SERVERID",
      "COLL_LOGON", "COLL_LOGONID", "COLL_PASSWORD", "COLL_ERRORLOG", "COLL_VERSION", "COLL_VERSION_HOME",
      "COLL_PREFIX", "COLL_PREFIX_LOCAL", "MAXREADSZ_ERRORLOG", "COLL_USESHM", "COLL_NOSIGNALS", "COLL_NOSEC",
      "YQBCFGDIR", "YQBLOGDIR", "COLL_DBHOME", "COLL_DBVERSION", "COLL_NUMOUTBAK", "COLL_WRAPLINES",
      "COLL_ZEROMEM", "TEMP", "USERNAME", "COMPUTERNAME", "SystemDrive"};

  CollTest() : m_clock(0, 1700000000), m_use(m_clock) {
    for (const char* v : kVariables) m_env.push_back(std::make_unique<vxtest::ScopedEnv>(v, nullptr));
    coll_internal::ResetState();
  }
  ~CollTest() override {
    coll_internal::ResetState();
    coll_set_allocator(nullptr);
  }

  void Set(const char* name, const char* value) {
    m_env.push_back(std::make_unique<vxtest::ScopedEnv>(name, value));
  }

  // The message file's bytes (the file is still open; every write reaches the disk).
  std::string FileText(const std::string& windowsPath) {
    std::string rel = windowsPath.substr(3);
    for (char& c : rel) c = c == '\\' ? '/' : c;
    return vxtest::ReadFile(m_root.Drive('C') / rel);
  }

  vxtest::TestRoot m_root;
  platform::FakeClock m_clock;
  platform::ScopedClock m_use;
  std::vector<std::unique_ptr<vxtest::ScopedEnv>> m_env;
};
