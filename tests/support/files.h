// Whole-file reads and writes for tests: fixtures laid down byte for byte and results read
// back as they are on disk (no text-mode translation).
//
//   vxtest::WriteFile(root.Drive() / "srv/ycq.ini", "[YCQ]\r\nA=1\r\n");
//   EXPECT_EQ(vxtest::ReadFile(out), "expected bytes");
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace vxtest {

// The file's bytes; "" when it cannot be read.
std::string ReadFile(const std::filesystem::path& p);

// Writes `bytes` as the whole file, making its folder first.
void WriteFile(const std::filesystem::path& p, std::string_view bytes);
// Adds `bytes` at the end of the file (made when missing), as an appending writer would.
void AppendFile(const std::filesystem::path& p, std::string_view bytes);

// The fixture `name` of the running test's folder (its testdata/, named by $TESTDATA).
std::filesystem::path TestData(const std::string& name = {});

}  // namespace vxtest
