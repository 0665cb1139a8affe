// Where the built programs and libraries are: $VX_BIN, else the bin folder beside the running
// test's folder (<build>/tests -> <build>/bin). Sets VX_BIN when it was missing, so the
// platform's program and library look-ups find them too.
//
//   if (!vxtest::HaveProgram("testsvc")) GTEST_SKIP() << "testsvc was not built";
//   platform::StartProcess(vxtest::ProgramPath("testsvc").string(), ...);
#pragma once

#include <filesystem>
#include <string>

namespace vxtest {

std::filesystem::path ProgramDir();
std::filesystem::path ProgramPath(const std::string& name);
bool HaveProgram(const std::string& name);

}  // namespace vxtest
