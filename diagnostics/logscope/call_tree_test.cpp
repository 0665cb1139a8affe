/*
 * Tests the call tree builder by turning short word sequences into trace lines, building a tree
 * from them and comparing a compact text rendering of it. Further tests check that calls share
 * their text, that very deep nesting is handled without recursion, how CallForLine finds a line,
 * and how RoutineLines reads one call's lines back from a file.
 */
#include "diagnostics/logscope/call_tree.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "diagnostics/logscope/log_text.h"
#include "tests/support/files.h"
#include "tests/support/temp_dir.h"

namespace {

// Sequences are written as words: "A" an entry of A, "/A" its exit, "-" a text line.
std::vector<std::string> Lines(const std::string& words) {
  // Words are split on single spaces, and each word becomes exactly one line, so line numbers
  // equal word positions. An empty string gives no lines.
  std::vector<std::string> lines;
  size_t at = 0;
  while (at < words.size()) {
    size_t end = words.find(' ', at);
    if (end == std::string::npos) end = words.size();
    std::string w = words.substr(at, end - at);
    // Skipping past the space can step beyond the string's size, which ends the loop.
    at = end + 1;
    if (w == "-") {
      // A text line quotes x, which no test word uses.
      lines.push_back("(Tuesday, November 14, 2023, 22:13:20-{1}m,5,\"x\") some text");
    } else if (w[0] == '/') {
      // An exit quotes the word without its slash.
      lines.push_back("(Tuesday, November 14, 2023, 22:13:20-{1}m,9,\"" + w.substr(1) + "\") Exit rc=0");
    } else {
      lines.push_back("(Tuesday, November 14, 2023, 22:13:20-{1}m,3,\"" + w + "\") Entry");
    }
  }
  return lines;
}

logscope::CallTree Build(const std::string& words) {
  logscope::CallTreeBuilder builder;
  for (const std::string& l : Lines(words)) builder.Add(l);
  return builder.Finish();
}

// "A 0-3 i0 [B 1-2 i2]": each item's title, range and image, children in brackets.
std::string Shape(const logscope::CallTree& tree, const std::vector<int>& list) {
  std::string out;
  for (int i : list) {
    const auto& it = tree.items[size_t(i)];
    if (!out.empty()) out += ", ";
    std::string text = *it.text;
    size_t q = text.find('"');
    // Only what lies between the first quote and the last character is kept; `m "B"` (size 5,
    // quote at 2) gives substr(3, 1), which is B. The no-entries text has no quote and stays
    // whole.
    if (q != std::string::npos) text = text.substr(q + 1, text.size() - q - 2);
    out += text + " " + std::to_string(it.range.first) + "-" + std::to_string(it.range.last) + " i" +
           std::to_string(it.image);
    // Recursion is fine here, since the test trees are shallow.
    if (!it.children.empty()) out += " [" + Shape(tree, it.children) + "]";
  }
  return out;
}

TEST(CallTreeTest, EntryAndExitSequencesAndTheTreesTheyGive) {
  struct Row {
    const char* name;
    const char* words;
    const char* shape;
  } rows[] = {
      {"nested call", "A B /B /A", "A 0-3 i0 [B 1-2 i2]"},
      {"unclosed A: B stands beside it", "A B /B", "A 0-0 i1, B 1-2 i2"},
      {"exit of another call ignored", "A /C /A", "A 0-2 i2"},
      {"exit without any entry ignored", "/A A /A", "A 1-2 i2"},
      {"text lines count as lines", "- A - /A -", "A 1-3 i2"},
      {"siblings", "A B /B C /C /A D /D", "A 0-5 i0 [B 1-2 i2, C 3-4 i2], D 6-7 i2"},
      {"recursion closes the inner call first", "A A /A /A", "A 0-3 i0 [A 1-2 i2]"},
      {"exit differing in case closes from the top", "A B /b", "A 0-2 i0 [B 1-1 i1]"},
      {"an exit past an unclosed call is ignored", "A B C /C /A", "A 0-0 i1, B 1-1 i1, C 2-3 i2"},
      {"unclosed inside closed", "A B C /C /B /A", "A 0-5 i0 [B 1-4 i0 [C 2-3 i2]]"},
      {"unclosed call's children beside it", "A B /B C /C /A", "A 0-5 i0 [B 1-2 i2, C 3-4 i2]"},
      {"no entry line", "- /A -", "No entry statements located, unable to construct tree view. 0-0 i3"},
      {"empty copy", "", "No entry statements located, unable to construct tree view. 0-0 i3"},
  };
  for (const Row& r : rows) {
    logscope::CallTree tree = Build(r.words);
    // The row's name is printed when a shape differs.
    EXPECT_EQ(Shape(tree, tree.roots), r.shape) << r.name;
  }
}

TEST(CallTreeTest, CallsShareTheirTextAndDeepLogsNeedNoDeepStack) {
  // B appears twice but both items point at one interned string, so the set holds only A and B.
  logscope::CallTree tree = Build("A B /B B /B /A");
  ASSERT_EQ(tree.items.size(), 3u);
  EXPECT_EQ(tree.items[1].text, tree.items[2].text);
  EXPECT_EQ(tree.texts->size(), 2u);

  logscope::CallTreeBuilder deep;
  const int kDepth = 200000;
  // The nesting is 200000 levels deep, so Finish and CallForLine must not recurse.
  for (int i = 0; i < kDepth; ++i) deep.Add("(T-{1}m,3,\"A\") Entry");
  for (int i = 0; i < kDepth; ++i) deep.Add("(T-{1}m,9,\"A\") Exit");
  logscope::CallTree t = deep.Finish();
  ASSERT_EQ(t.roots.size(), 1u);
  // The outermost exit is the last line, 2 * 200000 - 1.
  EXPECT_EQ(t.items[size_t(t.roots[0])].range.last, 2 * kDepth - 1);
  EXPECT_EQ(t.CallForLine(kDepth), kDepth - 1);  // the innermost call

  logscope::CallTreeBuilder open;
  for (int i = 0; i < kDepth; ++i) open.Add("(T-{1}m,3,\"A\") Entry");
  // No exit ever comes, so Finish moves each unclosed call beside the previous one, all at the
  // root.
  EXPECT_EQ(open.Finish().roots.size(), size_t(kDepth));  // each unclosed call beside the next
}

TEST(CallTreeTest, CallForALine) {
  logscope::CallTree tree = Build("A B /B C /C /A D");
  struct Row {
    int64_t line;
    const char* title;  // null: none
  } rows[] = {{1, "B"}, {2, "B"}, {4, "C"}, {0, nullptr}, {5, nullptr}, {6, "D"}, {7, nullptr}};
  for (const Row& r : rows) {
    int item = tree.CallForLine(r.line);
    if (!r.title) {
      EXPECT_EQ(item, -1) << r.line;
      continue;
    }
    ASSERT_GE(item, 0) << r.line;
    EXPECT_EQ(*tree.items[size_t(item)].text, std::string("m \"") + r.title + "\"") << r.line;
  }
}

TEST(CallTreeTest, RoutineListOfACall) {
  vxtest::TempDir dir;
  std::string text;
  // The copy is written with CRLF endings and ends with a late line that quotes b.
  for (const std::string& l : Lines("A B - /B /A")) text += l + "\r\n";
  // Line 2 is a text line of routine m, call "x": not B's.
  vxtest::WriteFile(dir / "copy.log", text + "(Tuesday-{1}m,3,\"b\") late\r\n");
  std::vector<std::string> rows;
  ASSERT_EQ(logscope::RoutineLines((dir / "copy.log").string(), "m \"B\"", 1, 3, &rows), 0u);
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_NE(rows[0].find("\"B\") Entry"), std::string::npos);
  EXPECT_NE(rows[1].find("\"B\") Exit"), std::string::npos);
  // A name in another case with a range past the end gives three rows, the late b line included.
  ASSERT_EQ(logscope::RoutineLines((dir / "copy.log").string(), "M \"b\"", 0, 99, &rows), 0u);
  EXPECT_EQ(rows.size(), 3u);
  // A missing file gives a nonzero result.
  EXPECT_NE(logscope::RoutineLines((dir / "none.log").string(), "m \"B\"", 0, 9, &rows), 0u);
}

}  // namespace
