// Environment files regenerated from the task's registry Environment key, the settings
// sections of the template, and the small text utilities.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <set>
#include <string>

#include "platform/environment.h"
#include "platform/file.h"
#include "platform/registry.h"
#include "tests/support/test_root.h"
#include "svcdesk/core/service_config_object.h"

namespace {

// Built from the Identity of LoadAgent's template: product YOE, version 350, then task YOE. The
// HSV test uses the same layout with task HSV.
const char* kEnvKey = "SOFTWARE\\Varnix\\YOE\\350\\YOE\\Environment";

// Reads a data file from the folder named by TESTDATA. A failed read records a test failure and
// returns empty bytes.
std::string Fixture(const std::string& name) {
  std::string bytes;
  EXPECT_EQ(platform::ReadFileBytes(std::string(std::getenv("TESTDATA")) + "/" + name, bytes), ERROR_SUCCESS) << name;
  return bytes;
}

std::string Bytes(const char* path) {
  std::string bytes;
  EXPECT_EQ(platform::ReadFileBytes(path, bytes), ERROR_SUCCESS) << path;
  return bytes;
}

// Creates the parent folders, then writes the bytes exactly as given.
void Put(const char* path, const std::string& bytes) {
  CString p(path);
  platform::CreateDirectoryTree(p.Left(p.ReverseFind('\\')).str());
  ASSERT_EQ(platform::RewriteFileBytes(path, bytes), ERROR_SUCCESS);
}

// The stored size counts the terminator, even for the REG_BINARY value.
void SetValue(const char* key, const char* name, const std::string& value, DWORD type = REG_SZ) {
  HKEY k;
  ASSERT_EQ(RegCreateKeyEx(HKEY_LOCAL_MACHINE, key, 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS, nullptr, &k,
                           nullptr),
            ERROR_SUCCESS);
  RegSetValueEx(k, name, 0, type, reinterpret_cast<const BYTE*>(value.c_str()), DWORD(value.size() + 1));
  RegCloseKey(k);
}

bool KeyExists(const char* key) {
  HKEY k;
  if (RegOpenKeyEx(HKEY_LOCAL_MACHINE, key, 0, KEY_READ, &k) != ERROR_SUCCESS) return false;
  RegCloseKey(k);
  return true;
}

bool HasValue(const char* key, const char* name) {
  HKEY k;
  if (RegOpenKeyEx(HKEY_LOCAL_MACHINE, key, 0, KEY_READ, &k) != ERROR_SUCCESS) return false;
  DWORD n = 0;
  bool found = RegQueryValueEx(k, name, nullptr, nullptr, nullptr, &n) == ERROR_SUCCESS;
  RegCloseKey(k);
  return found;
}

// An agent-like component of C:\E with one listed environment file.
void LoadAgent(CServiceConfigObject& o, const char* envFiles = "yoeenv|Windows agent") {
  // Each comma-separated entry becomes one line under [ENV_Files]. The ".\" in the env file path
  // checks that the dot is cut from the folder.
  std::string tmpl = "[Identity]\r\nVrxTask=YOE\r\nVrxProd=YOE\r\nVrxVers=350\r\n[ENV_Files]\r\n";
  for (CStringTokenizer t(envFiles, ",", TRUE);;) {
    CString e = t.NextToken();
    if (e.IsEmpty()) break;
    tmpl += e.str() + "\r\n";
  }
  Put("C:\\E\\yoeqmg.ini", tmpl);
  o.SetTemplatePath("C:\\E\\yoeqmg.ini");
  ASSERT_TRUE(o.Load());
  o.SetEnvFilePath("C:\\E\\.\\yoeenv");
}

TEST(EnvironmentFiles, RegenerationBelowTheMarkerIsByteExact) {
  vxtest::TestRoot root;
  platform::SetEnvironmentValue("SystemDrive", "C:");
  CServiceConfigObject o;
  LoadAgent(o);
  Put("C:\\E\\yoeenv", Fixture("yoeenv_plain"));

  // A plain string, an expandable one that needs the SystemDrive set above, and a binary value
  // that must be left out.
  SetValue(kEnvKey, "YRS_RAS1", "(UNIT:yoe ALL)");
  SetValue(kEnvKey, "VARNIX_HOME", "%SystemDrive%\\Varnix", REG_EXPAND_SZ);
  SetValue(kEnvKey, "BINARY", "x", REG_BINARY);  // not a text: not written
  ASSERT_TRUE(o.WriteEnvironmentFiles("*"));
  EXPECT_EQ(Bytes("C:\\E\\yoeenv"), Fixture("yoeenv_first"));
  // The key is gone after a successful run.
  EXPECT_FALSE(KeyExists(kEnvKey));

  // The frame lines of the first run are now hand-kept; the marker block is replaced.
  SetValue(kEnvKey, "VX_HSVLIST", "IP.PIPE:#1.1.1.1;IP.PIPE:backup");
  ASSERT_TRUE(o.WriteEnvironmentFiles("*"));
  EXPECT_EQ(Bytes("C:\\E\\yoeenv"), Fixture("yoeenv_second"));

  // Without a registration run in between there is no key: the generated part is empty.
  ASSERT_TRUE(o.WriteEnvironmentFiles("*"));
  EXPECT_EQ(Bytes("C:\\E\\yoeenv"), Fixture("yoeenv_third"));
}

// An empty prefix and no [ENV_Files] list, so only the env file path itself is rewritten.
TEST(EnvironmentFiles, WithoutPrefixAndWithoutList) {
  vxtest::TestRoot root;
  CServiceConfigObject o;
  Put("C:\\H\\ydrhsv.ini", "[Identity]\r\nVrxTask=HSV\r\nVrxProd=YOE\r\nVrxVers=350\r\n");
  o.SetTemplatePath("C:\\H\\ydrhsv.ini");
  ASSERT_TRUE(o.Load());
  o.SetEnvFilePath("C:\\H\\yrsenv");
  Put("C:\\H\\yrsenv", Fixture("yrsenv_plain"));
  const char* key = "SOFTWARE\\Varnix\\YOE\\350\\HSV\\Environment";
  SetValue(key, "HSV_Name", "HUB1");
  // A subkey two levels deep checks the recursive delete.
  SetValue((std::string(key) + "\\Sub\\Deeper").c_str(), "X", "1");
  ASSERT_TRUE(o.WriteEnvironmentFiles(""));
  EXPECT_EQ(Bytes("C:\\H\\yrsenv"), Fixture("yrsenv_first"));
  EXPECT_FALSE(KeyExists(key));  // with its subkeys
}

TEST(EnvironmentFiles, MissingFileIsCreatedEmptyAndAFailureKeepsTheKey) {
  vxtest::TestRoot root;
  CServiceConfigObject o;
  // The second listed file does not exist yet; it is created empty and gets no generated block.
  LoadAgent(o, "yoeenv,second|Second file");
  Put("C:\\E\\yoeenv", Fixture("yoeenv_plain"));
  SetValue(kEnvKey, "YRS_RAS1", "(UNIT:yoe ALL)");
  ASSERT_TRUE(o.WriteEnvironmentFiles("*"));
  EXPECT_EQ(Bytes("C:\\E\\second"), "");
  EXPECT_FALSE(KeyExists(kEnvKey));

  // A listed "file" that cannot be read stops the run; the key stays for a repeat.
  ASSERT_EQ(platform::CreateDirectory("C:\\E\\blocked"), ERROR_SUCCESS);
  CServiceConfigObject p;
  // "blocked" is a folder listed first, so reading it fails before yoeenv is touched.
  LoadAgent(p, "blocked,yoeenv");
  Put("C:\\E\\yoeenv", Fixture("yoeenv_plain"));
  SetValue(kEnvKey, "YRS_RAS1", "(UNIT:yoe ALL)");
  EXPECT_FALSE(p.WriteEnvironmentFiles("*"));
  EXPECT_TRUE(HasValue(kEnvKey, "YRS_RAS1"));
  EXPECT_EQ(Bytes("C:\\E\\yoeenv"), Fixture("yoeenv_plain"));
}

TEST(EnvironmentFiles, EnvFileNamesAndCompareVariables) {
  vxtest::TestRoot root;
  CServiceConfigObject o;
  // Blanks around the name are trimmed, and "plain" has no description at all.
  LoadAgent(o, " yoeenv | Windows agent ,plain");
  EXPECT_EQ(o.GetEnvFileName(0), "yoeenv");
  EXPECT_EQ(o.GetEnvFileName(1), "plain");
  EXPECT_EQ(o.GetEnvFileName(2), "");
  EXPECT_EQ(o.GetEnvFileName(-1), "");

  platform::SetEnvironmentValue("VX_WATCHED", "One");
  // Two sections whose headers differ in case. "VX_WATCHED\"no blank\"" has a different first
  // token, so it is not a name that is set.
  Put("C:\\E\\watch.ini",
      "[CompareSystemVar]\r\nVX_WATCHED  \"Restart the agent.\"\r\nVX_GONE \"never\"\r\nVX_WATCHED\"no blank\"\r\n\r\n"
      "[compareSystemVar]\r\nVX_WATCHED \"Second text\"\r\n");
  CServiceConfigObject w;
  w.SetTemplatePath("C:\\E\\watch.ini");
  w.ReadCompareSystemVars();
  ASSERT_EQ(w.GetCompareVarCount(), 2);  // both sections; VX_GONE is not set
  platform::SetEnvironmentValue("VX_WATCHED", "ONE");
  w.CompareSystemVars();
  EXPECT_FALSE(w.SystemVarsChanged());  // case ignored
  platform::SetEnvironmentValue("VX_WATCHED", "two");
  w.CompareSystemVars();
  EXPECT_TRUE(w.SystemVarsChanged());
  CStringArray texts;
  // One text from each section; VX_GONE and the "no blank" line have other first tokens.
  EXPECT_TRUE(w.GetCompareVarMessages("VX_WATCHED", texts));
  ASSERT_EQ(texts.GetSize(), 2);
  EXPECT_EQ(texts[0], "Restart the agent.");
  EXPECT_EQ(texts[1], "Second text");
}

TEST(SettingsSections, ReadApplyAndRewriteOverrides) {
  vxtest::TestRoot root;
  Put("C:\\E\\yoeqmg.ini", Fixture("override_template.ini"));
  CServiceConfigObject o;
  o.SetTemplatePath("C:\\E\\yoeqmg.ini");
  ASSERT_TRUE(o.Load());

  CMapStringToString overrides, locals;
  // The "stale" entry checks that overrides is cleared; locals starts empty.
  overrides.SetAt("stale", "x");
  o.ReadSettingsSections(overrides, locals);
  CString v;
  EXPECT_EQ(locals.GetCount(), 2);  // the section ends at its first empty line
  EXPECT_TRUE(locals.Lookup("A", v) && v == "1");
  EXPECT_FALSE(locals.Lookup("B", v));
  EXPECT_EQ(overrides.GetCount(), 2);  // empty lines tolerated
  EXPECT_TRUE(overrides.Lookup("A", v) && v == "2");
  EXPECT_TRUE(overrides.Lookup("C", v) && v == "3");

  // A and C are override names and must leave the key. YRS_RAS1 is not listed, so it stays.
  SetValue(kEnvKey, "A", "2");
  SetValue(kEnvKey, "C", "3");
  SetValue(kEnvKey, "YRS_RAS1", "ERROR");
  o.ApplyOverrides();
  EXPECT_FALSE(HasValue(kEnvKey, "A"));
  EXPECT_FALSE(HasValue(kEnvKey, "C"));
  EXPECT_TRUE(HasValue(kEnvKey, "YRS_RAS1"));

  // A is set again, and the rewrite still deletes it, because it was named in the dropped section
  // although the new map lists it too.
  SetValue(kEnvKey, "A", "2");
  CMapStringToString next;
  next.SetAt("D", "4");
  next.SetAt("A", "5");
  o.WriteOverrideSection(next);
  EXPECT_EQ(Bytes("C:\\E\\yoeqmg.ini"), Fixture("override_rewritten.ini"));
  EXPECT_FALSE(HasValue(kEnvKey, "A"));  // the old override names leave the key

  // An empty map removes the section and adds no new one.
  o.WriteOverrideSection(CMapStringToString());
  EXPECT_EQ(Bytes("C:\\E\\yoeqmg.ini"), Fixture("override_removed.ini"));

  o.SetTemplatePath("C:\\E\\missing.ini");
  o.WriteOverrideSection(next);  // nothing to rewrite, nothing made
  EXPECT_FALSE(platform::FileExists("C:\\E\\missing.ini"));
}

TEST(TextUtilities, TokenizerAndAddressTests) {
  // GetRest keeps the separators after the token, and FALSE as the third argument gives upper-case
  // tokens.
  CStringTokenizer t("  alpha  beta", " ", TRUE);
  EXPECT_EQ(t.NextToken(), "alpha");
  EXPECT_EQ(t.GetRest(), "  beta");
  EXPECT_EQ(t.NextToken(), "beta");
  EXPECT_EQ(t.NextToken(), "");
  CStringTokenizer upper("a|b", "|", FALSE);
  EXPECT_EQ(upper.NextToken(), "A");

  struct Case {
    const char* text;
    BOOL dotted, numericDotted;
  } cases[] = {{"10.0.0.1", TRUE, TRUE},  {"...", TRUE, TRUE},          {"10.0.0", FALSE, FALSE},
               {"host.name.a.b", FALSE, FALSE}, {"1.2.3.4", TRUE, TRUE}, {"1-2.3.4.5", FALSE, TRUE},
               {"a.b.c.d", FALSE, FALSE}, {"1.2.3.4.5", FALSE, FALSE}};
  for (const Case& c : cases) {
    EXPECT_EQ(IsDottedAddress(c.text), c.dotted) << c.text;
    EXPECT_EQ(IsNumericDottedText(c.text), c.numericDotted) << c.text;
  }
}

TEST(TextUtilities, FoldersAndListings) {
  vxtest::TestRoot root;
  MakeDirectoryPath("C:\\M\\a\\b");
  EXPECT_TRUE(platform::DirectoryExists("C:\\M\\a\\b"));
  Put("C:\\M\\one.ini", "");
  Put("C:\\M\\two.ini", "");
  Put("C:\\M\\three.txt", "");
  CStringArray out;
  // Mode 2 cuts the extension, mode 3 gives full paths, and a pattern with no match gives FALSE.
  ASSERT_TRUE(ListFolderFiles(2, "C:\\M", out, "*.ini"));
  ASSERT_EQ(out.GetSize(), 2);
  EXPECT_EQ(out[0], "one");
  EXPECT_EQ(out[1], "two");
  ASSERT_TRUE(ListFolderFiles(3, "C:\\M", out, "*.txt"));
  EXPECT_EQ(out[0], "C:\\M\\three.txt");
  EXPECT_FALSE(ListFolderFiles(1, "C:\\M", out, "*.none"));
}

// A listed name that is not a plain file name is refused before anything is written: no
// file appears anywhere in the computer root and the key stays for a repeat.
TEST(EnvironmentFiles, NamesThatLeaveTheInstallFolderAreRefused) {
  vxtest::TestRoot root;
  // Takes a snapshot of every regular file under the test root, so a file made anywhere would show
  // up.
  auto files = [&] {
    std::set<std::string> out;
    for (const auto& e : std::filesystem::recursive_directory_iterator(root.path()))
      if (e.is_regular_file()) out.insert(e.path().string());
    return out;
  };
  // Parent steps, a subfolder, a drive root, forward slashes and a drive-relative name.
  for (const char* name : {"..\\outside", "..\\..\\..\\..\\registry", "..", "sub\\file", "C:\\top", "/tmp/x",
                           "C:top"}) {
    CServiceConfigObject o;
    LoadAgent(o, (std::string("yoeenv,") + name).c_str());
    Put("C:\\E\\yoeenv", Fixture("yoeenv_plain"));
    SetValue(kEnvKey, "YRS_RAS1", "(UNIT:yoe ALL)");
    std::set<std::string> before = files();
    platform::SetLastError(0);
    EXPECT_FALSE(o.WriteEnvironmentFiles("*")) << name;
    EXPECT_EQ(platform::GetLastError(), ERROR_BAD_PATHNAME) << name;
    EXPECT_EQ(files(), before) << name;
    EXPECT_EQ(Bytes("C:\\E\\yoeenv"), Fixture("yoeenv_plain")) << name;
    EXPECT_TRUE(HasValue(kEnvKey, "YRS_RAS1")) << name;
  }
}

}  // namespace
