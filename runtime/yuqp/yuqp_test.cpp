/*
 * Tests the metafile tools at three levels. First, a table of ParseMetafile cases must each either
 * pass or give one exact first-fault message. Second, fixture tests run the file-based entry
 * points with their output captured in memory. Third, a seeded mutation run checks that every
 * successful parse has an application, tables and attributes. The fixture redirects output through
 * YUQP_SetOutput in SetUp and restores it in TearDown, so each test sees only its own messages.
 */
#include "runtime/yuqp/yuqp.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <random>
#include <string>

#include "tests/support/files.h"
#include "tests/support/temp_dir.h"

namespace {

struct ParseCase {
  const char* name;
  const char* text;
  const char* error;  // "" when valid
};

// Lets gtest print a case by its name instead of its bytes.
void PrintTo(const ParseCase& c, std::ostream* os) { *os << c.name; }

class MetafileParse : public ::testing::TestWithParam<ParseCase> {};

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  size_t start = 0;
  for (size_t nl; (nl = text.find('\n', start)) != std::string::npos; start = nl + 1)
    lines.push_back(text.substr(start, nl - start));
  // No empty last line is added after a trailing newline, unlike the fuzz entry.
  if (start < text.size()) lines.push_back(text.substr(start));
  return lines;
}

TEST_P(MetafileParse, AcceptsOrNamesTheFirstFault) {
  yuqp::Metafile m;
  std::string error;
  bool ok = yuqp::ParseMetafile(Lines(GetParam().text), &m, &error);
  // A case is valid exactly when its expected error is empty; on a mismatch the error text is
  // printed.
  EXPECT_EQ(ok, *GetParam().error == '\0') << error;
  if (!ok) {
    EXPECT_EQ(error, GetParam().error);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, MetafileParse,
    ::testing::Values(
        ParseCase{"Valid", "* apps\nAPPL App1\nNAME Disk\nSOURCE FILE /var/log/x\nATTR Used N 8\nattr Who c\n", ""},
        ParseCase{"NoAppl", "NAME Disk\nATTR A C\n", "line 1: NAME before the APPL statement"},
        ParseCase{"Empty", "* nothing\n", "no APPL statement"},
        ParseCase{"NoName", "APPL App1\n", "no NAME statement"},
        ParseCase{"TableWithoutAttributes", "APPL A\nNAME T1\nNAME T2\nATTR X C\n", "line 3: table T1 has no attributes"},
        ParseCase{"LastTableWithoutAttributes", "APPL A\nNAME T1\nATTR X C\nNAME T2\n", "line 4: table T2 has no attributes"},
        ParseCase{"BadType", "APPL A\nNAME T\nATTR X Q\n", "line 3: attribute type must be C, N or T"},
        ParseCase{"BadSize", "APPL A\nNAME T\nATTR X C 0\n", "line 3: attribute size must be 1 to 32767"},
        ParseCase{"SecondAppl", "APPL A\nAPPL B\n", "line 2: a second APPL statement"},
        ParseCase{"Unknown", "APPL A\nFOO x\n", "line 2: unknown statement FOO"}),
    [](const auto& info) { return std::string(info.param.name); });

class MetafileTools : public ::testing::Test {
 protected:
  void SetUp() override {
    // open_memstream gives a growable in-memory file whose buffer and length are published into
    // m_buf and m_len.
    m_out = open_memstream(&m_buf, &m_len);
    YUQP_SetOutput(m_out);
  }
  void TearDown() override {
    // Output is reset before the stream is closed, so no later message goes to a closed FILE.
    YUQP_SetOutput(nullptr);
    fclose(m_out);
    free(m_buf);
  }
  std::string Output() {
    // m_buf and m_len reflect only flushed output.
    fflush(m_out);
    return std::string(m_buf, m_len);
  }
  vxtest::TempDir m_dir{"yuqp"};
  FILE* m_out = nullptr;
  char* m_buf = nullptr;
  size_t m_len = 0;
};

TEST_F(MetafileTools, ValidateAndUnpack) {
  std::string good = (m_dir / "good.mdl").string();
  // The CRLF line ends and the lower-case source kind check that Words drops the carriage return
  // and that SOURCE upper-cases the kind.
  vxtest::WriteFile(good, "APPL App1\r\nNAME Disk\r\nSOURCE file /tmp/d.txt\r\nATTR Used N 8\r\n");
  EXPECT_EQ(YUQP_ValidateMetaFile(good.c_str()), YUQP_METAFILE_VALID);
  EXPECT_EQ(YUQP_UnpackMetafileToText(good.c_str()), 0);
  EXPECT_NE(Output().find("Application: App1\n  Table: Disk\n    Source: FILE /tmp/d.txt\n    Attribute: Used N 8\n"),
            std::string::npos)
      << Output();

  std::string bad = (m_dir / "bad.mdl").string();
  vxtest::WriteFile(bad, "APPL App1\r\n");
  EXPECT_EQ(YUQP_ValidateMetaFile(bad.c_str()), YUQP_METAFILE_INVALID);
  // For an invalid file, unpacking returns the validation result.
  EXPECT_EQ(YUQP_UnpackMetafileToText(bad.c_str()), YUQP_METAFILE_INVALID);
  EXPECT_EQ(YUQP_ValidateMetaFile((m_dir / "missing.mdl").c_str()), YUQP_METAFILE_UNREADABLE);
}

TEST_F(MetafileTools, GenerateWritesASkeletonWithoutThePassword) {
  char old[4096];
  ASSERT_NE(getcwd(old, sizeof old), nullptr);
  // Generate writes into the current folder, so the test works inside the temporary folder and
  // moves back out before reading the file.
  ASSERT_EQ(chdir(m_dir.path().c_str()), 0);
  EXPECT_EQ(YUQP_GenerateMetaFile("MyDsn user=a pswd=secret1"), 0);
  // The pswd word is skipped, so "../up" is the data source, and its '/' makes it unusable.
  EXPECT_EQ(YUQP_GenerateMetaFile("../up pswd=x"), 1);
  EXPECT_EQ(YUQP_GenerateMetaFile(""), 1);
  ASSERT_EQ(chdir(old), 0);
  std::string text = vxtest::ReadFile(m_dir / "MyDsn.mdl");
  EXPECT_NE(text.find("APPL MyDsn\r\n"), std::string::npos);
  EXPECT_NE(text.find("user=a"), std::string::npos);
  // Neither the written file nor the captured messages may contain the password.
  EXPECT_EQ(text.find("secret1"), std::string::npos);
  EXPECT_EQ(Output().find("secret1"), std::string::npos);
}

}  // namespace

namespace {

// Mutations of a good metafile: each one parsed, and a success always has its parts.
TEST(MetafileCorpus, EveryMutationParsesOrNamesAFault) {
  const std::string seed = "* apps\nAPPL App1\nNAME Disk\nSOURCE FILE /var/log/x\nATTR Used N 8\nATTR Who C\nNAME T2\nATTR A T 4\n";
  // A fixed seed makes every run try the same 3000 mutated inputs.
  std::mt19937 rng(367);
  for (int i = 0; i < 3000; ++i) {
    std::string s = seed;
    // Each input gets 1 to 5 edits, stopping early if the text becomes empty.
    for (int e = 0, n = 1 + int(rng() % 5); e < n && !s.empty(); ++e) {
      size_t at = rng() % s.size();
      switch (rng() % 4) {
        case 0: s[at] = char(rng()); break;
        case 1: s.erase(at, 1 + rng() % 8); break;
        // Inserts a run of 1 to 200 copies of one random byte.
        case 2: s.insert(at, std::string(1 + rng() % 200, char(rng()))); break;
        default: s.insert(at, "\n"); break;
      }
    }
    yuqp::Metafile m;
    std::string error;
    if (yuqp::ParseMetafile(Lines(s), &m, &error)) {
      ASSERT_FALSE(m.application.empty());
      ASSERT_FALSE(m.tables.empty());
      for (const auto& t : m.tables) ASSERT_FALSE(t.attributes.empty());
    } else {
      ASSERT_FALSE(error.empty());
    }
  }
}

}  // namespace
