// cfgkit: argument lists, extended strings, the ini reader, the registry cursor and the
// service records, each against a table of cases.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/environment.h"
#include "platform/registry.h"
#include "tests/support/test_root.h"
#include "registration/arglst.h"
#include "registration/exstring.h"
#include "registration/inifile.h"
#include "registration/regcursor.h"
#include "registration/scmanager.h"
#include "tests/support/files.h"

namespace fs = std::filesystem;

namespace {

// Copies the arguments into strings so whole lists compare with EXPECT_EQ.
std::vector<std::string> Args(const CArgLst& l) {
  std::vector<std::string> v;
  for (int i = 0; i < l.GetCount(); ++i) v.push_back(l[i]);
  return v;
}

TEST(ArgLst, SplitsTextsByTheQuoteRules) {
  // Empty text gives no arguments, a pair of quotes gives one empty argument, a quote inside a
  // word joins the quoted text onto it, and separators at either end are dropped.
  struct Case {
    const char* text;
    std::vector<std::string> want;
  } cases[] = {
      {"a b \"c d\" e", {"a", "b", "c d", "e"}},
      {"", {}},
      {"\"\"", {""}},
      {"ab\"c d\"", {"abc d"}},
      {"  lead\ttab  ", {"lead", "tab"}},
  };
  for (const Case& c : cases) {
    CArgLst l(c.text, " \t");
    EXPECT_EQ(Args(l), c.want) << c.text;
  }
  // Null text leaves even the pointer table null, not a table holding only its terminator.
  CArgLst none(static_cast<const char*>(nullptr), " ");
  EXPECT_EQ(none.GetCount(), 0);
  EXPECT_EQ(none.GetArg(0), nullptr);
  EXPECT_EQ(none.GetArgArray(), nullptr);
}

TEST(ArgLst, FindsArgumentsSwitchesAndValues) {
  CArgLst l("SWITCH x", " ");
  EXPECT_EQ(l.FindArg("sw", 0), 0);
  EXPECT_EQ(l.FindArg("", 0), -1);
  EXPECT_EQ(l.FindArg("y", 0), -1);
  EXPECT_EQ(l.GetArg(-1), nullptr);
  EXPECT_EQ(l.GetArg(2), nullptr);

  const char* argv[] = {"prog", "/dir:\"C:\\Program Files\\x\"", "-v", "file"};
  // argv[0] counts as parameter 0, so with both switches skipped, parameter 1 is file and
  // parameter 2 falls back to the default.
  CArgLst s(4, argv);
  EXPECT_STREQ(s.SwitchVal("d", "dflt", 0, "/-"), "C:\\Program Files\\x");
  EXPECT_STREQ(s.SwitchVal("q", "dflt", 0, "/-"), "dflt");
  EXPECT_EQ(s.IsSwitchSet("V", 0, "/-"), 1);
  EXPECT_STREQ(s.GetParm(1, "none", "/-"), "file");
  EXPECT_STREQ(s.GetParm(2, "none", "/-"), "none");
  CArgLst bare("/dir", " ");
  // A switch with no colon yields an empty string, not the default.
  EXPECT_STREQ(bare.SwitchVal("d", "dflt", 0, "/-"), "");

  // A long value is not cut to a fixed buffer.
  std::string longArg = "/d:" + std::string(300, 'x');
  const char* lv[] = {longArg.c_str()};
  CArgLst lng(1, lv);
  EXPECT_EQ(std::string(lng.SwitchVal("d", "", 0, "/")), std::string(300, 'x'));
}

TEST(ArgLst, CommandLineCopiesAndStreams) {
  const char* argv[] = {"a", "b c"};
  CArgLst l(2, argv);
  char* line = l.CmdLine();
  EXPECT_STREQ(line, "a \"b c\"");
  std::free(line);
  EXPECT_EQ(l == "a \"b c\"", 1);
  EXPECT_EQ(l != "a b c", 1);

  CArgLst copy;
  // The copy gets its own block, and deleting from it leaves the original at 2 arguments; an index
  // past the end deletes nothing and returns 0.
  copy = l;
  EXPECT_EQ(copy == l, 1);
  EXPECT_NE(copy.GetArgLst(), l.GetArgLst());
  EXPECT_EQ(copy.DelArgPtr(0), 1);
  EXPECT_EQ(copy.DelArgPtr(5), 0);
  EXPECT_EQ(Args(copy), std::vector<std::string>{"b c"});
  EXPECT_EQ(l.GetCount(), 2);

  // Reading stops at the double NUL, so ignored is not taken.
  const char packed[] = "one\0two\0\0ignored\0";
  CArgLst p(static_cast<const void*>(packed));
  EXPECT_EQ(Args(p), (std::vector<std::string>{"one", "two"}));

  std::ostringstream os;
  os.fill('*');
  os << l;
  EXPECT_EQ(os.str(), "ARGLST(Count=2, 'a', 'b c')");
  EXPECT_EQ(os.fill(), '*');
}

TEST(ExString, EditsWordsAndSearches) {
  // Word numbers start at 1 and leading separators are skipped; Words with a null separator set
  // counts 0.
  EXPECT_EQ(std::string(CExString("  first second").Word(1, 1, " ")), "first");
  EXPECT_EQ(std::string(CExString("a b").Word(2, 2, " ")), "");
  EXPECT_EQ(CExString("a b c").Words(" "), 3);
  EXPECT_EQ(CExString("a b c").Words(nullptr), 0);
  // WordPos gives the 1-based word number of a match and 0 for no match; in these cases a start of
  // 3 still reports word 2.
  EXPECT_EQ(CExString("a b c b").WordPos("b", 1, " "), 2);
  EXPECT_EQ(CExString("a b c b").WordPos("b", 3, " "), 2);
  EXPECT_EQ(CExString("a b").WordPos("z", 1, " "), 0);

  CExString e;
  // Inserting a character into an empty string leaves it empty, while inserting a string works.
  e.Insert(0, '\\', 1);
  EXPECT_EQ(std::string(e), "");
  e.Insert(0, "\\");
  EXPECT_EQ(std::string(e), "\\");

  CExString j("  key=value");
  // Mode 0 moves the leading blanks to the end, mode 2 pads ab on the left to width 6, and mode 0
  // with a width shorter than the text leaves abcdef unchanged.
  j.Justify(0, 0);
  EXPECT_EQ(std::string(j), "key=value  ");
  CExString c("ab");
  c.Justify(2, 6);
  EXPECT_EQ(std::string(c), "    ab");
  CExString n("abcdef");
  n.Justify(0, 3);
  EXPECT_EQ(std::string(n), "abcdef");

  CExString f("hello world");
  // Find searches from the given index and a negative start gives -1; FindAnyBut returns 4, the
  // index of o, the first character outside hel.
  EXPECT_EQ(f.Find("o", 5), 7);
  EXPECT_EQ(f.Find("o", -1), -1);
  EXPECT_EQ(f.FindOneOf("wd", 0), 6);
  EXPECT_EQ(f.FindAnyBut("hel", 0), 4);
  // Delete clips a count running past the end and ignores a start past the end.
  f.Delete(5, 100);
  EXPECT_EQ(std::string(f), "hello");
  f.Delete(9, 1);
  EXPECT_EQ(std::string(f), "hello");

  // Parse returns the text between the delimiters, or the default when they are missing; a null
  // default with nothing between gives an empty string.
  EXPECT_EQ(std::string(CExString("[abc]").Parse("[", "]", "d")), "abc");
  EXPECT_EQ(std::string(CExString("abc").Parse("[", "]", "d")), "d");
  EXPECT_EQ(std::string(CExString("[]").Parse("[", "]", nullptr)), "");
  EXPECT_DOUBLE_EQ(CExString("12.5xyz").Value(), 12.5);
  EXPECT_DOUBLE_EQ(CExString("abc").Value(), 0);

  CExString p("ab");
  // Pad fills to length 5 but leaves an empty string empty; TrimRight removes every trailing
  // comma.
  p.Pad('.', 5);
  EXPECT_EQ(std::string(p), "ab...");
  CExString empty;
  empty.Pad('.', 5);
  EXPECT_EQ(std::string(empty), "");
  CExString t("x,,,");
  t.TrimRight(',');
  EXPECT_EQ(std::string(t), "x");
}

// With width 4, -1234.5 keeps its sign and last three characters; width -1 drops trailing zeros of
// the precision, giving 2 and 3.5 but keeping 100, and width 6 pads 1.25 on the left.
TEST(ExString, FormatsNumbersAndBits) {
  struct Case {
    double value;
    int width, precision;
    const char* want;
  } cases[] = {
      {-12.5, 5, 1, "-12.5"}, {-1234.5, 4, 1, "-4.5"}, {2.0, -1, 3, "2"},
      {100, -1, 0, "100"},    {3.5, -1, 2, "3.5"},     {1.25, 6, 2, "  1.25"},
  };
  for (const Case& c : cases) {
    CExString s;
    s.NumStr(c.value, c.width, c.precision);
    EXPECT_EQ(std::string(s), c.want) << c.value << " " << c.width << " " << c.precision;
  }
  CExString b;
  // The first two pattern characters stand for a clear and a set bit and each % takes one bit,
  // highest first: 5 over four places gives 0101, and 2 over two places gives + then -, with the
  // other characters copied.
  b.BitStr(5, "01%%%%");
  EXPECT_EQ(std::string(b), "0101");
  b.BitStr(2, "-+[%|%]");
  EXPECT_EQ(std::string(b), "[+|-]");
}

class IniTest : public ::testing::Test {
 protected:
  // Writes text to name under the test root and returns the full path.
  fs::path Write(const std::string& name, const std::string& text) {
    fs::path p = root.path() / name;
    vxtest::WriteFile(p, text);
    return p;
  }
  vxtest::TestRoot root;
};

TEST_F(IniTest, ReadsKeysValuesTypesAndComments) {
  // The lines cover spaces around =, a .TYPE= suffix, empty and bare keys, blank and comment
  // lines, a * line, duplicate keys, indentation, a second group differing only in case and an
  // unterminated header.
  fs::path p = Write("a.ini",
                     "[Identity]\r\nKey = value\r\nK2=value.TYPE=REG_DWORD\r\nEmpty=\r\nBare\r\n"
                     "   \t \r\n  ;comment\r\n*star\r\nDup=1\r\nDup=2\r\n  K=1.TYPE=REG_DWORD\r\n"
                     "[identity]\r\nKey=second\r\n[Unterminated\r\nX=1\r\n");
  CIniFile ini;
  ini.SetPath(p.c_str());
  CString type;
  // Group names match without regard to case and the first Identity group is used; the space after
  // = stays in the value, a .TYPE= suffix becomes the type, REG_SZ is the default, and the first
  // of two duplicate keys wins.
  struct Case {
    const char* key;
    const char* value;
    const char* type;
  } cases[] = {
      {"Key", " value", "REG_SZ"}, {"K2", "value", "REG_DWORD"}, {"Empty", "", "REG_SZ"},
      {"Bare", "", "REG_SZ"},      {"Dup", "1", "REG_SZ"},       {"K", "1", "REG_DWORD"},
  };
  for (const Case& c : cases) {
    type = "unset";
    EXPECT_EQ(std::string(ini.GetValue("IDENTITY", c.key, type)), c.value) << c.key;
    EXPECT_EQ(std::string(type), c.type) << c.key;
  }
  EXPECT_FALSE(ini.IsOpen());
  type = "unset";
  // A comment line is not a key, and a failed lookup leaves type as it was.
  EXPECT_EQ(std::string(ini.GetValue("Identity", ";comment", type)), "");
  EXPECT_EQ(std::string(type), "unset");

  std::vector<std::string> groups;
  CString g;
  // The file is opened before enumerating; groups come in file order, including the one differing
  // only in case and the unterminated header.
  ini.CExFile::Open(CIniFile::kReadFlags);
  while (ini.EnumGroups(g)) groups.push_back(g.str());
  EXPECT_EQ(groups, (std::vector<std::string>{"Identity", "identity", "Unterminated"}));
  std::vector<std::string> keys;
  CString k, v, t;
  // The first call names the group and later calls pass null to continue it; both Dup lines are
  // listed, while the blank, comment and * lines are not.
  for (int more = ini.EnumKeys(k, v, t, "Identity"); more; more = ini.EnumKeys(k, v, t, nullptr))
    keys.push_back(k.str());
  EXPECT_EQ(keys, (std::vector<std::string>{"Key", "K2", "Empty", "Bare", "Dup", "Dup", "K"}));
  EXPECT_EQ(std::string(ini.GetText("Unterminated", "X", "")), "1");
}

TEST_F(IniTest, FlagsNumbersAndMissingFiles) {
  fs::path p = Write("f.ini", "[F]\nA=yes\nB=T\nC=1\nD=no\nE=on1\nF=\nN=2.5\n");
  CIniFile ini;
  ini.SetPath(p.c_str());
  // yes, T and 1 read as set, no and on1 as clear, and an empty value gives the default 7.
  EXPECT_EQ(ini.GetFlag("F", "A", 7), 1);
  EXPECT_EQ(ini.GetFlag("F", "B", 7), 1);
  EXPECT_EQ(ini.GetFlag("F", "C", 7), 1);
  EXPECT_EQ(ini.GetFlag("F", "D", 7), 0);
  EXPECT_EQ(ini.GetFlag("F", "E", 7), 0);
  EXPECT_EQ(ini.GetFlag("F", "F", 7), 7);
  EXPECT_DOUBLE_EQ(ini.GetNum("F", "N", 0), 2.5);
  EXPECT_DOUBLE_EQ(ini.GetNum("F", "Missing", 9), 9);

  // A missing file gives the default text and no groups.
  CIniFile missing;
  missing.SetPath((root.path() / "nope.ini").c_str());
  EXPECT_EQ(std::string(missing.GetText("F", "A", "dflt")), "dflt");
  CString g;
  EXPECT_EQ(missing.EnumGroups(g), 0);
}

TEST_F(IniTest, ExpandsMarkedNamesFromTheEnvironment) {
  fs::path p = Write("e.ini", "[S]\nV=@A@\\@B@\nOne=a@Q\nSelf=@LOOP@\nPair=@P1@\n");
  CIniFile ini;
  ini.SetPath(p.c_str());
  // Expansion mode 1 with @ as both marks replaces @NAME@ with the environment value; unresolved
  // names stay as written.
  ini.SetExpMode(1);
  ini.SetExpMark("@", "@");
  platform::ScopedEnvironmentVariable b("B", std::nullopt);
  {
    platform::ScopedEnvironmentVariable a("A", "x");
    EXPECT_EQ(std::string(ini.GetText("S", "V", "")), "x\\@B@");
  }
  {
    platform::ScopedEnvironmentVariable a("A", std::nullopt);
    platform::ScopedEnvironmentVariable bb("B", "y");
    // With A unset the whole value comes back unchanged, @B@ included, although B is set.
    EXPECT_EQ(std::string(ini.GetText("S", "V", "")), "@A@\\@B@");
    platform::ScopedEnvironmentVariable q("Q", std::nullopt);
    EXPECT_EQ(std::string(ini.GetText("S", "One", "")), "a@Q");
  }
  {
    platform::ScopedEnvironmentVariable bv("q", "z");
    // A variable named q in lower case fills @Q, and a mark with no closing mark takes the rest of
    // the value as the name.
    EXPECT_EQ(std::string(ini.GetText("S", "One", "")), "az");
  }
  // Self-references end at the bound instead of running for ever.
  platform::ScopedEnvironmentVariable loop("LOOP", "[@LOOP@]");
  EXPECT_EQ(std::string(ini.GetText("S", "Self", "")), "@LOOP@");
  // Two names referring to each other also end at the bound and give back the original text.
  platform::ScopedEnvironmentVariable p1("P1", "@P2@"), p2("P2", "@P1@");
  EXPECT_EQ(std::string(ini.GetText("S", "Pair", "")), "@P1@");

  // LoadEnv puts the group's keys into the environment; One arrives as a@Q because q is unset
  // again here.
  ini.LoadEnv("S");
  EXPECT_EQ(platform::GetEnvironmentValue("One").value_or(""), "a@Q");
}

TEST_F(IniTest, InsertsAndDeletesByteRuns) {
  std::string data;
  // The repeating alphabet shows any shifted or lost byte after inserting 100 bytes at the front
  // and deleting them again; a zero-length insert returns 0.
  for (int i = 0; i < 40000; ++i) data += char('a' + i % 26);
  fs::path p = Write("big.bin", data);
  CExFile f;
  f.SetPath(p.c_str());
  ASSERT_TRUE(f.Open(CFile::modeReadWrite | CFile::typeBinary));
  EXPECT_EQ(f.Insert(0, 100, '#'), 1);
  f.Close();
  std::string after = vxtest::ReadFile(p);
  EXPECT_EQ(after, std::string(100, '#') + data);
  ASSERT_TRUE(f.Open(CFile::modeReadWrite | CFile::typeBinary));
  EXPECT_EQ(f.Insert(0, 0, '#'), 0);
  EXPECT_EQ(f.Delete(0, 100), 1);
  f.Close();
  std::string back = vxtest::ReadFile(p);
  EXPECT_EQ(back, data);

  CExFile named;
  // The extension lacks its dot, the directory keeps its trailing backslash, and the drive is the
  // letter with its colon; GetFilePrj gives C with a drive and Prod without one.
  named.SetPath("C:\\Prod Dir\\sub\\file.ini");
  EXPECT_EQ(std::string(named.GetFileExt()), "ini");
  EXPECT_EQ(std::string(named.GetFileDir()), "C:\\Prod Dir\\sub\\");
  EXPECT_EQ(std::string(named.GetFileDrv()), "C:");
  EXPECT_EQ(std::string(named.GetFilePrj()), "C");
  named.SetPath("\\Prod Dir\\file.ini");
  EXPECT_EQ(std::string(named.GetFilePrj()), "Prod");
}

class RegistryCursor : public ::testing::Test {
 protected:
  vxtest::TestRoot root;
};

TEST_F(RegistryCursor, MovesByAbsoluteAndRelativePaths) {
  // A leading backslash makes the path absolute from the hive, CurrentKey shows it without that
  // backslash, and the last argument 1 creates missing keys, as KeyCreated reports.
  CRegistry reg(nullptr, HKEY_LOCAL_MACHINE, "\\SOFTWARE\\Varnix\\Prod", 1);
  ASSERT_EQ(reg.IsOpen(), 1);
  EXPECT_STREQ(reg.CurrentKey(), "SOFTWARE\\Varnix\\Prod");
  EXPECT_EQ(reg.KeyCreated(), 1);
  // .. moves up one key, as far as the empty hive root; Position with 1 creates Environment.
  EXPECT_EQ(reg.Position("..", 0), 0);
  EXPECT_STREQ(reg.CurrentKey(), "SOFTWARE\\Varnix");
  EXPECT_EQ(reg.Position("\\SOFTWARE", 0), 0);
  EXPECT_EQ(reg.Position("..", 0), 0);
  EXPECT_STREQ(reg.CurrentKey(), "");
  EXPECT_EQ(reg.Position("\\SOFTWARE\\Varnix", 0), 0);
  EXPECT_EQ(reg.Position("Environment", 1), 0);
  EXPECT_STREQ(reg.CurrentKey(), "SOFTWARE\\Varnix\\Environment");
  // An empty path returns 5 and a missing key 8; Open with every argument null on an open cursor
  // returns 1.
  EXPECT_EQ(reg.Position("", 0), 5);
  EXPECT_EQ(reg.Position("Missing", 0), 8);
  EXPECT_EQ(reg.KeyExists("\\SOFTWARE\\Varnix\\Prod"), 1);
  EXPECT_EQ(reg.KeyExists("\\SOFTWARE\\Nope"), 0);
  EXPECT_EQ(reg.Open(nullptr, nullptr, nullptr, 0), 1);

  CRegistry closed;
  // An unopened cursor returns 3 from Position and GetValue and 2 from Close; the performance hive
  // and a remote current-user hive give 5, an unknown machine 8.
  EXPECT_EQ(closed.Position("x", 0), 3);
  EXPECT_EQ(closed.Close(), 2);
  EXPECT_EQ(closed.GetValue("x", nullptr, nullptr, nullptr), 3);
  EXPECT_EQ(closed.Open(nullptr, HKEY_PERFORMANCE_DATA, nullptr, 0), 5);
  EXPECT_EQ(closed.Open("SERVER9", HKEY_CURRENT_USER, nullptr, 0), 5);
  EXPECT_EQ(closed.Open("SERVER9", nullptr, nullptr, 0), 8);
  EXPECT_STREQ(closed.CurrentMachine(), "");

  // Open on the copy returns 15 and its Close 0, and the original can still write afterwards.
  CRegistry copy(reg);
  EXPECT_EQ(copy.Open(nullptr, nullptr, nullptr, 0), 15);
  EXPECT_EQ(copy.Close(), 0);
  EXPECT_EQ(reg.PutValue("Still", "open"), 0);
}

TEST_F(RegistryCursor, ValuesKeysAndEnumeration) {
  CRegistry reg(nullptr, HKEY_LOCAL_MACHINE, "\\SOFTWARE\\Varnix\\T", 1);
  char buf[64];
  DWORD type = 0, size = sizeof buf;
  // A missing value returns 7 and a missing key to delete 6; PutValue stores strings as
  // REG_EXPAND_SZ, and a 1-byte buffer returns 4.
  EXPECT_EQ(reg.GetValue("none", buf, &type, &size), 7);
  EXPECT_EQ(reg.DeleteValue("none"), 7);
  EXPECT_EQ(reg.DeleteKey("NoSuchKey", 0), 6);
  for (const char* n : {"v0", "v1", "v2"}) EXPECT_EQ(reg.PutValue(n, n), 0);
  size = sizeof buf;
  EXPECT_EQ(reg.GetValue("v1", buf, &type, &size), 0);
  EXPECT_EQ(type, REG_EXPAND_SZ);
  EXPECT_STREQ(buf, "v1");
  size = 1;
  EXPECT_EQ(reg.GetValue("v1", buf, &type, &size), 4);

  std::vector<std::string> seen;
  std::vector<DWORD> indexes;
  int st;
  while (true) {
    char name[32];
    DWORD ns = sizeof name, idx = 99;
    // With the last argument 1, enumeration runs from the highest index down, reports each index,
    // and ends with 9 after index 0.
    st = reg.EnumVals(name, &ns, nullptr, nullptr, &type, &idx, 1);
    if (st != 0) break;
    seen.push_back(name);
    indexes.push_back(idx);
  }
  EXPECT_EQ(st, 9);
  EXPECT_EQ(seen, (std::vector<std::string>{"v2", "v1", "v0"}));
  EXPECT_EQ(indexes, (std::vector<DWORD>{2, 1, 0}));
  char name[32];
  DWORD ns = sizeof name;
  // A null name size returns 11 and a data buffer with no size 12; EnumKeys returns 10 on a key
  // with no subkeys.
  EXPECT_EQ(reg.EnumVals(name, nullptr, nullptr, nullptr, &type, nullptr, 0), 11);
  EXPECT_EQ(reg.EnumVals(name, &ns, buf, nullptr, &type, nullptr, 0), 12);
  ns = sizeof name;
  EXPECT_EQ(reg.EnumVals(name, &ns, nullptr, nullptr, &type, nullptr, 0), 0);
  ns = sizeof name;
  EXPECT_EQ(reg.EnumKeys(name, &ns, nullptr, nullptr, nullptr, nullptr, 0), 10);

  // Delete with and without keeping valued keys.
  CRegistry tree(nullptr, HKEY_LOCAL_MACHINE, "\\SOFTWARE\\Varnix\\Tree\\A\\B", 1);
  tree.PutValue("x", "1");
  tree.Position("\\SOFTWARE\\Varnix", 0);
  // With the keep flag 1, keys holding values survive and 17 is returned; with 0 the whole tree
  // goes.
  EXPECT_EQ(tree.DeleteKey("Tree", 1), 17);
  EXPECT_EQ(tree.KeyExists("\\SOFTWARE\\Varnix\\Tree\\A\\B"), 1);
  EXPECT_EQ(tree.DeleteKey("Tree", 0), 0);
  EXPECT_EQ(tree.KeyExists("\\SOFTWARE\\Varnix\\Tree"), 0);
  CRegistry self(nullptr, HKEY_LOCAL_MACHINE, "\\SOFTWARE\\Varnix\\Gone\\Deep", 1);
  // Deleting a key above the cursor returns 18 and moves the cursor to that key's parent.
  EXPECT_EQ(self.DeleteKey("\\SOFTWARE\\Varnix\\Gone", 0), 18);
  EXPECT_STREQ(self.CurrentKey(), "SOFTWARE\\Varnix");

  char path[1024];
  DWORD ps = sizeof path, values = 0, keys = 0;
  // QueryKey gives the path and the value count; a 10-byte path buffer returns 4.
  EXPECT_EQ(reg.QueryKey(path, &ps, &values, &keys), 0);
  EXPECT_STREQ(path, "SOFTWARE\\Varnix\\T");
  EXPECT_EQ(values, 3u);
  ps = 10;
  EXPECT_EQ(reg.QueryKey(path, &ps, &values, &keys), 4);
}

TEST_F(RegistryCursor, RemoteComputersAndEnvironmentLoading) {
  root.AddComputer("ALPHA");
  // A computer added to the root has its own registry, so keys written there are not seen locally.
  CRegistry remote("ALPHA", nullptr, "\\SOFTWARE\\Varnix\\P", 1);
  ASSERT_EQ(remote.IsOpen(), 1);
  EXPECT_STREQ(remote.CurrentMachine(), "ALPHA");
  remote.PutValue("v", "remote");
  CRegistry local(nullptr, HKEY_LOCAL_MACHINE, "\\SOFTWARE", 1);
  EXPECT_EQ(local.KeyExists("\\SOFTWARE\\Varnix\\P"), 0);

  CRegistry env(nullptr, HKEY_LOCAL_MACHINE, "\\SOFTWARE\\Varnix\\Prod\\Environment", 1);
  env.PutValue("INRG_LEVEL", "prod");
  env.PutValue("INRG_PROD_ONLY", "yes");
  env.Position("\\SOFTWARE\\Varnix\\Prod\\V1\\Environment", 1);
  env.PutValue("INRG_LEVEL", "version");
  env.Close();
  platform::ScopedEnvironmentVariable a("INRG_LEVEL", std::nullopt), b("INRG_PROD_ONLY", std::nullopt);
  // The expectations show INRG_LEVEL as prod, not the V1 value, and a missing product returns 8.
  EXPECT_EQ(SetEnvFromReg("Prod\\V1"), 0);
  EXPECT_EQ(platform::GetEnvironmentValue("INRG_LEVEL").value_or(""), "prod");
  EXPECT_EQ(platform::GetEnvironmentValue("INRG_PROD_ONLY").value_or(""), "yes");
  EXPECT_EQ(SetEnvFromReg("Missing"), 8);
}

TEST(ServiceRecord, SetUpAndDetachedErrors) {
  vxtest::TestRoot root;
  // An empty service name sets status 123; otherwise the display name defaults to the name, the
  // start type to 2 and the service type to 16.
  CService bad("", "x", nullptr);
  EXPECT_EQ(bad.GetStatus(), 123u);
  CService svc("Svc", "C:\\bin\\x.exe", "");
  EXPECT_STREQ(svc.GetDisplayName(), "Svc");
  EXPECT_EQ(svc.GetStartType(), 2u);
  EXPECT_EQ(svc.GetServiceType(), 16u);
  // An unattached record returns 6 from Change and RemoveFrom, attaching by the name M returns 87,
  // and attaching to a manager without the service returns 1060 until AddTo registers it.
  EXPECT_EQ(svc.Change(1, 0), 6u);
  EXPECT_EQ(svc.RemoveFrom(static_cast<SC_HANDLE>(nullptr)), 6u);
  EXPECT_EQ(svc.Attach(static_cast<const char*>("M")), 87u);

  CSCManager scm(nullptr, SC_MANAGER_ALL_ACCESS);
  ASSERT_NE(scm.GetSCMHandle(), nullptr);
  EXPECT_EQ(svc.Attach(scm), 1060u);
  EXPECT_EQ(svc.AddTo(scm.GetSCMHandle()), 0u);
  EXPECT_EQ(svc.IsAttached(), 1);
  CSCManager copy(scm);
  EXPECT_EQ(scm.Close(), 1);
  // The copy still holds the manager: the handle is released once, by the last holder.
  CService again("Svc", nullptr, nullptr);
  // Attaching through the copy reads back the binary path stored by AddTo, and start type 3
  // survives RefreshData.
  EXPECT_EQ(again.Attach(copy), 0u);
  EXPECT_STREQ(again.GetBinaryPathName(), "C:\\bin\\x.exe");
  again.SetStartType(SERVICE_DEMAND_START);
  EXPECT_EQ(again.Change(3, 1), 0u);
  EXPECT_EQ(again.RefreshData(), 0u);
  EXPECT_EQ(again.GetStartType(), 3u);
  EXPECT_EQ(again.RemoveFrom(static_cast<SC_HANDLE>(nullptr)), 0u);
  // A manager for an unknown computer has no handle and status 53.
  CSCManager remote("NOWHERE", SC_MANAGER_ALL_ACCESS);
  EXPECT_EQ(remote.GetSCMHandle(), nullptr);
  EXPECT_EQ(remote.GetStatus(), 53u);
}

}  // namespace
