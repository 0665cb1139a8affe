// The key-file fuzz target's corpus, run as a test: hand-made lines at the edges of every
// form, each taken apart without a crash.
#include <gtest/gtest.h>

#include <filesystem>

#include "setup/instaid/key_definition.h"
#include "tests/support/files.h"

// Defined by the fuzz entry, so the corpus goes through exactly the code the fuzzer runs.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

namespace {

TEST(KeyFileCorpusTest, EveryCorpusFileIsTakenApart) {
  int files = 0;
  // Every file in the corpus folder is fed whole. The target returns 0 for any input it gets
  // through, so a failing file shows up as a crash reported with its path.
  for (const auto& e : std::filesystem::directory_iterator(vxtest::TestData("corpus"))) {
    std::string bytes = vxtest::ReadFile(e.path());
    EXPECT_EQ(LLVMFuzzerTestOneInput(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()), 0) << e.path();
    ++files;
  }
  // Keeps an empty corpus folder from passing with nothing run.
  EXPECT_GT(files, 0);
}

// The rows cover several forms. A trailing "=" gives a value with an empty element, "Path=C:\bin"
// a list element, and a trailing "*" a key prefix whose "*" is not kept; "B*=" is a value named B.
// A lower-case root is accepted. HKEY_CLASSES_ROOT, a path without a root and a bare root are
// refused.
TEST(KeyFileCorpusTest, RegistryLineForms) {
  struct Row {
    const char* line;
    bool names;
    instaid::RegistryLine::Form form;
    const char* keyPath;
    const char* valueName;
    const char* element;
  } rows[] = {
      {"HKEY_LOCAL_MACHINE\\SOFTWARE\\A\\B=", true, instaid::RegistryLine::kValue, "SOFTWARE\\A", "B", ""},
      {"HKEY_LOCAL_MACHINE\\SOFTWARE\\A\\Path=C:\\bin", true, instaid::RegistryLine::kListElement, "SOFTWARE\\A", "Path", "C:\\bin"},
      {"HKEY_LOCAL_MACHINE\\SOFTWARE\\A\\B*", true, instaid::RegistryLine::kKeyPrefix, "SOFTWARE\\A", "", ""},
      {"HKEY_LOCAL_MACHINE\\SOFTWARE\\A\\B*=", true, instaid::RegistryLine::kValue, "SOFTWARE\\A", "B", ""},
      {"hkey_local_machine\\SOFTWARE\\A", true, instaid::RegistryLine::kKey, "SOFTWARE\\A", "", ""},
      {"HKEY_CLASSES_ROOT\\X", false, instaid::RegistryLine::kKey, "", "", ""},
      {"SOFTWARE\\X", false, instaid::RegistryLine::kKey, "", "", ""},
      {"HKEY_CURRENT_USER", false, instaid::RegistryLine::kKey, "", "", ""},
  };
  for (const Row& r : rows) {
    instaid::RegistryLine reg;
    ASSERT_EQ(instaid::ParseRegistryLine(r.line, reg), r.names) << r.line;
    // Fields of a refused line are not checked.
    if (!r.names) continue;
    EXPECT_EQ(reg.form, r.form) << r.line;
    EXPECT_STREQ(reg.keyPath, r.keyPath) << r.line;
    EXPECT_STREQ(reg.valueName, r.valueName) << r.line;
    EXPECT_STREQ(reg.element, r.element) << r.line;
  }
  // Surrounding blanks and the leading "&" go. The text up to "=" is the question and the rest is
  // the entry.
  instaid::KeyLine c = instaid::ClassifyLine("  &Remove the user settings?=HKEY_CURRENT_USER\\Software\\X  ");
  EXPECT_EQ(c.kind, instaid::LineKind::kConfirmable);
  EXPECT_STREQ(c.question, "Remove the user settings?");
  EXPECT_STREQ(c.entry, "HKEY_CURRENT_USER\\Software\\X");
  EXPECT_EQ(instaid::ClassifyLine("[ocx=C:\\x.dll]").kind, instaid::LineKind::kRegistry);
  // Only the first "=" after the tag separates, so later ones stay in the argument.
  EXPECT_STREQ(instaid::ClassifyLine("[ENV=A=1=2]").argument, "A=1=2");
  // A commented, lower-case services path gives the service name with its "*". A path going below
  // the service gives an empty name.
  EXPECT_STREQ(instaid::ServiceLineName("; hkey_local_machine\\system\\currentcontrolset\\services\\VxAgent*", false), "VxAgent*");
  EXPECT_STREQ(instaid::ServiceLineName("HKEY_LOCAL_MACHINE\\SYSTEM\\CurrentControlSet\\Services\\A\\B", false), "");
}

}  // namespace
