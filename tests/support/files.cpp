/*
 * Whole-file reads and writes in binary mode, so bytes reach and leave the disk unchanged, plus
 * TestData, which resolves a fixture name against $TESTDATA or a relative "testdata" folder.
 */
#include "tests/support/files.h"

#include <stdlib.h>

#include <fstream>
#include <sstream>

namespace vxtest {

std::string ReadFile(const std::filesystem::path& p) {
  // A file that cannot be opened inserts nothing into the stream, so the result is empty.
  std::ifstream in(p, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

void WriteFile(const std::filesystem::path& p, std::string_view bytes) {
  // A bare file name has no parent, so nothing is made and the file lands in the current folder.
  if (p.has_parent_path()) std::filesystem::create_directories(p.parent_path());
  std::ofstream(p, std::ios::binary | std::ios::trunc).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

void AppendFile(const std::filesystem::path& p, std::string_view bytes) {
  if (p.has_parent_path()) std::filesystem::create_directories(p.parent_path());
  std::ofstream(p, std::ios::binary | std::ios::app).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::filesystem::path TestData(const std::string& name) {
  const char* dir = getenv("TESTDATA");
  // An unset or empty $TESTDATA falls back to "testdata" relative to the current folder.
  std::filesystem::path base = dir && *dir ? dir : "testdata";
  // An empty name yields the fixture folder itself.
  return name.empty() ? base : base / name;
}

}  // namespace vxtest
