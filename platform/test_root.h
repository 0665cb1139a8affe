// A private computer root for one test: made fresh, installed as the local root, removed
// afterwards. Header-only so every folder's tests can use it.
//
//   platform::TestRoot root;                       // PLATFORM_ROOT for this process
//   auto remote = root.AddComputer("SERVER2");      // reachable as \\SERVER2
#pragma once

#include <stdlib.h>

#include <filesystem>
#include <string>

#include "platform/root.h"

namespace platform {

class TestRoot {
 public:
  TestRoot() {
    std::string tmpl = (std::filesystem::temp_directory_path() / "vxroot-XXXXXX").string();
    char* made = mkdtemp(tmpl.data());
    m_path = made ? std::filesystem::path(made) : std::filesystem::path(tmpl);
    SetLocalRoot(m_path);
    setenv("PLATFORM_ROOT", m_path.c_str(), 1);
  }
  ~TestRoot() {
    SetLocalRoot({});
    unsetenv("PLATFORM_ROOT");
    std::error_code ec;
    std::filesystem::remove_all(m_path, ec);
  }
  TestRoot(const TestRoot&) = delete;
  TestRoot& operator=(const TestRoot&) = delete;

  const std::filesystem::path& path() const { return m_path; }

  // Lays out another computer's root, reachable by name.
  std::filesystem::path AddComputer(const std::string& name) const {
    std::filesystem::path p = NetworkRootPath(name);
    std::filesystem::create_directories(p);
    return p;
  }

 private:
  std::filesystem::path m_path;
};

}  // namespace platform
