// Where the test programs and libraries of this folder were built: $VX_BIN, else the
// bin folder beside the running test's folder (<build>/tests -> <build>/bin). Sets VX_BIN
// when it was missing, so the platform's program and library look-ups find them too.
#pragma once

#include <stdlib.h>

#include <filesystem>
#include <system_error>

namespace vxtest {

inline std::filesystem::path DoublesDir() {
  if (const char* bin = getenv("VX_BIN"); bin && *bin) return bin;
  std::error_code ec;
  std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (ec) return {};
  std::filesystem::path bin = exe.parent_path().parent_path() / "bin";
  if (!std::filesystem::is_directory(bin, ec)) return {};
  setenv("VX_BIN", bin.c_str(), 1);
  return bin;
}

// True when the named double was built.
inline bool HaveDouble(const char* name) {
  std::filesystem::path dir = DoublesDir();
  std::error_code ec;
  return !dir.empty() && std::filesystem::exists(dir / name, ec);
}

}  // namespace vxtest
