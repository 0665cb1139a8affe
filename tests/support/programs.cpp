/*
 * Finds the built-programs folder: $VX_BIN wins; otherwise it is worked out from the running
 * executable and exported, so later calls take the first branch.
 */
#include "tests/support/programs.h"

#include <stdlib.h>

#include <system_error>

namespace vxtest {

std::filesystem::path ProgramDir() {
  if (const char* bin = getenv("VX_BIN"); bin && *bin) return bin;
  std::error_code ec;
  std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (ec) return {};
  // For /proc/self/exe at <build>/tests/t this gives <build>/bin.
  std::filesystem::path bin = exe.parent_path().parent_path() / "bin";
  // An empty path means not found, and HaveProgram then reports false.
  if (!std::filesystem::is_directory(bin, ec)) return {};
  setenv("VX_BIN", bin.c_str(), 1);
  return bin;
}

std::filesystem::path ProgramPath(const std::string& name) { return ProgramDir() / name; }

bool HaveProgram(const std::string& name) {
  std::filesystem::path dir = ProgramDir();
  std::error_code ec;
  return !dir.empty() && std::filesystem::exists(dir / name, ec);
}

}  // namespace vxtest
