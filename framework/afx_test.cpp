/*
 * Pins the framework behaviour the console relies on. It covers string search returning -1,
 * clamping in Mid, Left and Right, trimming, Replace, and Format with CString and std::string
 * arguments. It also covers resource strings by id, insertion order in maps, list and array
 * positions, and Windows-style files mapped under the test root's drives folder with CRLF handling
 * in text mode.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "framework/afx.h"
#include "platform/errors.h"
#include "tests/support/test_root.h"
#include "tests/support/files.h"

TEST(CStringTest, PositionsAndNotFound) {
  struct Case { const char* s; char c; int find, rfind; };
  // The empty string is one of the cases: both searches give -1.
  for (auto c : {Case{"a=b=c", '=', 1, 3}, Case{"abc", 'x', -1, -1}, Case{"", 'a', -1, -1}}) {
    CString s(c.s);
    EXPECT_EQ(s.Find(c.c), c.find) << c.s;
    EXPECT_EQ(s.ReverseFind(c.c), c.rfind) << c.s;
  }
  CString s("Key=Value");
  EXPECT_EQ(s.Find("Val"), 4);
  EXPECT_EQ(s.Find('=', 4), -1);
  // A start past the end finds nothing instead of failing.
  EXPECT_EQ(s.Find('e', 100), -1);
  EXPECT_EQ(s.Mid(4), "Value");
  EXPECT_EQ(s.Mid(4, 2), "Va");
  EXPECT_EQ(s.Mid(50), "");
  EXPECT_EQ(s.Left(3), "Key");
  // Out-of-range lengths are clamped: a negative count gives "", and one over the length gives the
  // whole string.
  EXPECT_EQ(s.Left(-1), "");
  EXPECT_EQ(s.Right(5), "Value");
  EXPECT_EQ(s.Right(100), "Key=Value");
}

TEST(CStringTest, EditingAndFormat) {
  // TrimLeft removes the tab as well as the blanks, and TrimRight removes the CR and LF.
  CString s("  \tText \r\n");
  s.TrimLeft();
  EXPECT_EQ(s, "Text \r\n");
  s.TrimRight();
  EXPECT_EQ(s, "Text");
  s.MakeUpper();
  EXPECT_EQ(s, "TEXT");
  EXPECT_EQ(s.CompareNoCase("text"), 0);
  EXPECT_LT(s.CompareNoCase("texts"), 0);
  CString r("a.b.c");
  EXPECT_EQ(r.Replace(".", "::"), 2);
  EXPECT_EQ(r, "a::b::c");
  // An empty search string replaces nothing and returns 0.
  EXPECT_EQ(r.Replace("", "x"), 0);
  CString name("host");
  CString f;
  f.Format("%s:%d/%s", name, 7, std::string("x"));
  EXPECT_EQ(f, "host:7/x");
  CString big;
  // The output of 5000 characters shows Format is not limited to a small fixed buffer.
  big.Format("%s", CString('z', 5000));
  EXPECT_EQ(big.GetLength(), 5000);
}

// Registered at static initialization, so ids 100 and 101 exist before any test runs.
static const vx::ResourceRegistrar kTestStrings("afxtest", {{100, "Hello"}, {101, "Count: %d"}});

TEST(CStringTest, LoadStringAndFormatById) {
  CString s;
  EXPECT_TRUE(s.LoadString(100));
  EXPECT_EQ(s, "Hello");
  // A failed load leaves the string empty.
  EXPECT_FALSE(s.LoadString(59999));
  EXPECT_EQ(s, "");
  // An unsigned id makes Format use that resource as its format string.
  s.Format(101u, 3);
  EXPECT_EQ(s, "Count: 3");
  // Formatted text maps back to its id: "Count: 12" fits "Count: %d".
  EXPECT_EQ(vx::FindStringId("Count: 12"), 101u);
}

TEST(CollectionsTest, DocumentedOrders) {
  CMapStringToString m;
  m["b"] = "2";
  m["a"] = "1";
  m["c"] = "3";
  // Setting an existing key keeps its position, while removing and re-adding a key moves it to the
  // end.
  m.SetAt("b", "20");  // keeps its place
  m.RemoveKey("a");
  m["a"] = "10";  // goes last
  std::vector<std::string> order;
  CString k, v;
  for (POSITION pos = m.GetStartPosition(); pos;) {
    m.GetNextAssoc(pos, k, v);
    order.push_back(std::string(k) + "=" + std::string(v));
  }
  EXPECT_EQ(order, (std::vector<std::string>{"b=20", "c=3", "a=10"}));
  EXPECT_FALSE(m.Lookup("B", v));  // keys are case-sensitive

  CStringList l;
  l.AddTail("2");
  l.AddHead("1");
  POSITION three = l.AddTail("3");
  l.InsertBefore(three, "2.5");
  std::string seen;
  for (POSITION pos = l.GetHeadPosition(); pos;) seen += std::string(l.GetNext(pos)) + ",";
  EXPECT_EQ(seen, "1,2,2.5,3,");
  // Removing "2" leaves 1, 2.5 and 3.
  l.RemoveAt(l.Find("2"));
  EXPECT_EQ(l.GetCount(), 3);

  CStringArray a;
  a.Add("x");
  a.Add("z");
  a.InsertAt(1, "y");
  a.RemoveAt(0);
  ASSERT_EQ(a.GetSize(), 2);
  EXPECT_EQ(a[0], "y");
  EXPECT_EQ(a.GetUpperBound(), 1);
}

class FileTest : public ::testing::Test {
 protected:
  vxtest::TestRoot root;
};

TEST_F(FileTest, TextModeWritesCrlfAndReadsLines) {
  std::filesystem::create_directories(root.path() / "drives/c/Data");
  {
    CStdioFile f;
    ASSERT_TRUE(f.Open("C:\\Data\\Test.ini", CFile::modeCreate | CFile::modeWrite)) << GetLastError();
  }
  // A missing folder on the way is "path not found", as on Windows.
  CStdioFile bad;
  CFileException e;
  EXPECT_FALSE(bad.Open("C:\\NoSuchDir\\x.txt", CFile::modeCreate | CFile::modeWrite, &e));
  EXPECT_EQ(e.m_lOsError, LONG(ERROR_PATH_NOT_FOUND));
  EXPECT_FALSE(bad.Open("C:\\Data\\missing.txt", CFile::modeRead, &e));
  EXPECT_EQ(e.m_lOsError, LONG(ERROR_FILE_NOT_FOUND));

  CStdioFile w;
  // Path case is ignored, so this opens the Test.ini created above.
  ASSERT_TRUE(w.Open("c:\\data\\test.INI", CFile::modeCreate | CFile::modeWrite));  // case-insensitive
  w.WriteString("[Section]\nKey=1\n");
  w.WriteString("last");
  w.Close();
  std::string bytes = vxtest::ReadFile(root.path() / "drives/c/Data/Test.ini");
  // Text mode writes each \n as \r\n and adds nothing after the last line.
  EXPECT_EQ(bytes, "[Section]\r\nKey=1\r\nlast");

  CStdioFile r;
  ASSERT_TRUE(r.Open("C:\\Data\\Test.ini", CFile::modeRead));
  CString line;
  std::vector<std::string> lines;
  while (r.ReadString(line)) lines.push_back(std::string(line));
  EXPECT_EQ(lines, (std::vector<std::string>{"[Section]", "Key=1", "last"}));
  r.SeekToBegin();
  ASSERT_TRUE(r.ReadString(line));
  // "[Section]\r\n" is 11 bytes on disk.
  EXPECT_EQ(r.GetPosition(), 11u);  // bytes as stored, CRLF counted
  char buf[64];
  // The char-buffer form keeps the line end, read back as a single \n.
  ASSERT_NE(r.ReadString(buf, sizeof buf), nullptr);
  EXPECT_STREQ(buf, "Key=1\n");
}

TEST_F(FileTest, BinaryModeSeekAndSetLength) {
  std::filesystem::create_directories(root.path() / "drives/c");
  CFile f;
  ASSERT_TRUE(f.Open("C:\\b.bin", CFile::modeCreate | CFile::modeReadWrite));
  ASSERT_TRUE(f.Write("0123456789", 10));
  // Three bytes back from the end of 10 is offset 7.
  EXPECT_EQ(f.Seek(-3, CFile::end), 7u);
  char c[4] = {};
  EXPECT_EQ(f.Read(c, 3), 3u);
  EXPECT_STREQ(c, "789");
  ASSERT_TRUE(f.SetLength(4));
  EXPECT_EQ(f.GetLength(), 4u);
  EXPECT_EQ(f.GetFileName(), "b.bin");
  // A lone CR is data, not a line end, in text mode too.
  CStdioFile t;
  // Written in binary mode so the lone \r reaches the file unchanged.
  ASSERT_TRUE(t.Open("C:\\cr.txt", CFile::modeCreate | CFile::modeWrite | CFile::typeBinary));
  t.WriteString("a\rb\r\nc\n");
  t.Close();
  ASSERT_TRUE(t.Open("C:\\cr.txt", CFile::modeRead));
  CString line;
  ASSERT_TRUE(t.ReadString(line));
  EXPECT_EQ(line, "a\rb");
  ASSERT_TRUE(t.ReadString(line));
  EXPECT_EQ(line, "c");
  EXPECT_FALSE(t.ReadString(line));
}
