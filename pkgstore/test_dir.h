// A private temporary folder for one test, removed afterwards.
#pragma once

#include <stdlib.h>

#include <filesystem>
#include <string>

namespace pkgstore_test {

class TempDir {
 public:
  TempDir() {
    std::string tmpl = (std::filesystem::temp_directory_path() / "pkgstore-XXXXXX").string();
    // mkdtemp fills in the XXXXXX in place; when it fails, path() is empty and nothing is made.
    m_path = mkdtemp(tmpl.data()) ? tmpl : std::string();
  }
  ~TempDir() {
    std::error_code ec;
    // The error-code form, so a removal that fails does not throw from the destructor.
    std::filesystem::remove_all(m_path, ec);
  }
  // Not copyable, so only one object removes the folder.
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::string& path() const { return m_path; }
  std::string operator/(const std::string& name) const { return m_path + "/" + name; }

 private:
  std::string m_path;
};

}  // namespace pkgstore_test
