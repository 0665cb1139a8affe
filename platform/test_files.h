// Older names of the shared whole-file helpers; new tests include tests/support/files.h.
#pragma once

#include "tests/support/files.h"

namespace platform {
inline std::string ReadTestFile(const std::filesystem::path& p) { return vxtest::ReadFile(p); }
inline void WriteTestFile(const std::filesystem::path& p, std::string_view bytes) { vxtest::WriteFile(p, bytes); }
}  // namespace platform
