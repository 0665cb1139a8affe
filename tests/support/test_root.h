// A private computer root for one test: made fresh, installed as the local root, removed
// afterwards.
//
//   vxtest::TestRoot root;                          // PLATFORM_ROOT for this process
//   auto remote = root.AddComputer("SERVER2");      // reachable as \\SERVER2
//   vxtest::WriteFile(root.path() / "drives/c/srv/ycq.ini", "[YCQ]\r\n");
#pragma once

#include <filesystem>
#include <string>

namespace vxtest {

class TestRoot {
 public:
  TestRoot();
  ~TestRoot();
  TestRoot(const TestRoot&) = delete;
  TestRoot& operator=(const TestRoot&) = delete;

  const std::filesystem::path& path() const { return m_path; }

  // The folder of drive `letter` ('C' -> <root>/drives/c), made when missing.
  std::filesystem::path Drive(char letter = 'C') const;

  // Lays out another computer's root, reachable by name.
  std::filesystem::path AddComputer(const std::string& name) const;

 private:
  std::filesystem::path m_path;
};

}  // namespace vxtest
