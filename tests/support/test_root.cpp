#include "tests/support/test_root.h"

#include "tests/support/services.h"

#include <ctype.h>
#include <stdlib.h>

#include "platform/root.h"
#include "tests/support/temp_dir.h"

namespace vxtest {

TestRoot::TestRoot() : m_path(MakeTempDir("vxroot")) {
  platform::SetLocalRoot(m_path);
  setenv("PLATFORM_ROOT", m_path.c_str(), 1);
}

TestRoot::~TestRoot() {
  // Services a test started in this computer end with it, whether or not the test stopped them.
  KillServiceProcesses(m_path);
  platform::SetLocalRoot({});
  unsetenv("PLATFORM_ROOT");
  std::error_code ec;
  std::filesystem::remove_all(m_path, ec);
}

std::filesystem::path TestRoot::Drive(char letter) const {
  std::filesystem::path p = m_path / "drives" / std::string(1, static_cast<char>(tolower(letter)));
  std::filesystem::create_directories(p);
  return p;
}

std::filesystem::path TestRoot::AddComputer(const std::string& name) const {
  std::filesystem::path p = platform::NetworkRootPath(name);
  std::filesystem::create_directories(p);
  return p;
}

}  // namespace vxtest
