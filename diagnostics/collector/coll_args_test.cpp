// Argument expansion: argument files with quotes and nesting, the debug argument, and the
// two ways it ends a program, seen from child processes.
#include <gtest/gtest.h>

#include "diagnostics/collector/internal/coll_test_fixture.h"

namespace {

class CollArgs : public CollTest {
 protected:
  // Passes argv with a trailing null not counted in count, then reads back coll_expanded_count
  // words and checks the null after them.
  std::vector<std::string> Expand(std::vector<std::string> args) {
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    char** out = coll_expand_args(int(args.size()), argv.data());
    std::vector<std::string> got;
    for (int i = 0; i < coll_expanded_count(); ++i) got.push_back(out[i]);
    EXPECT_EQ(out[coll_expanded_count()], nullptr);
    return got;
  }
  void File(const char* name, const char* text) { vxtest::WriteFile(m_root.Drive('C') / name, text); }
};

using Words = std::vector<std::string>;

TEST_F(CollArgs, ArgumentFilesAreReplacedByTheirWords) {
  // a.arg pulls in b.arg in the middle, so b.arg's words land between d and last.
  File("a.arg", "-a \"b c\" 'd'\r\n@C:\\b.arg last");
  // The empty quote gives an empty word, the tab inside 'x y z' becomes a blank, and the unclosed
  // quote runs to the end.
  File("b.arg", "\"\" 'x\ty z' \"open ended");
  File("empty.arg", "");
  EXPECT_EQ(Expand({"prog", "-filein", "C:\\a.arg", "tail"}),
            (Words{"prog", "-a", "b c", "d", "", "x y z", "open ended", "last", "tail"}));
  // An empty argument file removes its argument and adds no words.
  EXPECT_EQ(Expand({"prog", "@C:\\empty.arg", "PCT"}), (Words{"prog", "PCT"}));
  EXPECT_EQ(Expand({"prog", "-FILEIN", "C:\\b.arg"}), (Words{"prog", "", "x y z", "open ended"}));
  EXPECT_EQ(Expand({"prog", "plain"}), (Words{"prog", "plain"}));
}

TEST_F(CollArgs, DebugArgumentSetsTheSwitchesAndLeaves) {
  EXPECT_EQ(Expand({"prog", "-dDdfe", "CPU"}), (Words{"prog", "CPU"}));
  EXPECT_EQ(coll_debug().debug_on, 1);
  EXPECT_EQ(std::vector<int16_t>(coll_debug().debug_levels, coll_debug().debug_levels + 5),
            (std::vector<int16_t>{1, 1, 3, 2, 0}));
  // Only three d's, so it is not the debug argument and stays.
  EXPECT_EQ(Expand({"prog", "-ddx"}), (Words{"prog", "-ddx"}));
}

TEST_F(CollArgs, TooManyOrUnreadableFilesEndTheProgram) {
  // Each of n0 to n10 names the next file. The eleventh file, n10, is refused before n11 is ever
  // looked for.
  for (int i = 0; i < 11; ++i) File(("n" + std::to_string(i) + ".arg").c_str(), ("@C:\\n" + std::to_string(i + 1) + ".arg").c_str());
  EXPECT_EXIT(Expand({"prog", "@C:\\n0.arg"}), ::testing::ExitedWithCode(15),
              "UTF0015E .*Nested file C:\\\\n10.arg exceded max of 10 files");
  EXPECT_EXIT(Expand({"prog", "-filein", "C:\\none.arg"}), ::testing::ExitedWithCode(95),
              "UTF0010E .*Include file \"C:\\\\none.arg\" errno=2 No such file or directory");
  // -filein as the last argument has no path, so the log reports <unknown>.
  EXPECT_EXIT(Expand({"prog", "-filein"}), ::testing::ExitedWithCode(95), "Include file \"<unknown>\"");
  // Ten files in a chain are allowed.
  File("n9.arg", "end");
  EXPECT_EQ(Expand({"prog", "@C:\\n0.arg"}), (Words{"prog", "end"}));
}

// The corpus of the argument-file fuzz target: every word lies inside the text.
TEST(CollArgsCorpus, WordsStayInsideTheirText) {
  // Covers unclosed and empty quotes and an embedded NUL, where splitting stops at the first NUL.
  const std::string corpus[] = {"", "\"", "'", "\"\"", "''''", "a\"b", "\"a b", "'\t'", "\r\n\r\n", "x \"y\"z 'w",
                                std::string("a\0b", 3), "\"\"\"\"\"", "  '  '  \"  \"  "};
  for (const std::string& c : corpus) {
    std::string text = c;
    std::vector<char*> words;
    coll_internal::SplitWords(text.data(), words);
    for (char* w : words) {
      EXPECT_GE(w, text.data());
      EXPECT_LE(w, text.data() + text.size());
    }
  }
}

}  // namespace
