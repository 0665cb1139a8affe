// A private temporary folder for one test, removed with everything in it afterwards.
//
//   vxtest::TempDir dir;
//   vxtest::WriteFile(dir / "in.txt", "a\r\nb\r\n");
//   RunTool((dir / "in.txt").string());
#pragma once

#include <filesystem>
#include <string>

namespace vxtest {

// Makes a new folder <tmp>/<prefix>-XXXXXX and returns it.
std::filesystem::path MakeTempDir(const std::string& prefix = "vxtest");

class TempDir {
 public:
  explicit TempDir(const std::string& prefix = "vxtest") : m_path(MakeTempDir(prefix)) {}
  ~TempDir() {
    std::error_code ec;
    std::filesystem::remove_all(m_path, ec);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::filesystem::path& path() const { return m_path; }
  std::string str() const { return m_path.string(); }
  std::filesystem::path operator/(const std::filesystem::path& name) const { return m_path / name; }

 private:
  std::filesystem::path m_path;
};

}  // namespace vxtest
