#include <gtest/gtest.h>

#include "platform/fault_env.h"

#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "framework/headless.h"
#include "platform/environment.h"
#include "platform/file.h"
#include "platform/registry.h"
#include "platform/root.h"
#include "setup/instaid/instaid.h"
#include "tests/support/files.h"
#include "tests/support/programs.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_root.h"

namespace fs = std::filesystem;

namespace {

// One value as the tests compare them: type and bytes.
struct Value {
  // The registry type code, compared along with the bytes so a string stored under the wrong type
  // fails.
  DWORD type = 0;
  std::vector<BYTE> data;
  bool operator==(const Value&) const = default;
};
using KeyDump = std::map<std::string, std::map<std::string, Value>>;

// Adds every value of the key at `path` and of all its subkeys to `out`, keyed by full path. A
// missing key adds nothing, but a key that exists without values still gets an empty entry, so
// `out.size()` counts the keys that exist.
void Dump(HKEY root, const std::string& path, KeyDump& out) {
  platform::RegKey key;
  if (key.Open(root, path) != ERROR_SUCCESS) return;
  auto& values = out[path];
  std::vector<std::string> names;
  key.ValueNames(names);
  for (const std::string& n : names) {
    Value v;
    key.QueryValue(n, v.data, &v.type);
    values[n] = v;
  }
  std::vector<std::string> subs;
  key.SubKeyNames(subs);
  for (const std::string& s : subs) Dump(root, path + "\\" + s, out);
}

// Text as the registry stores a string: with its terminating zero unless `terminator` is false.
std::vector<BYTE> Bytes(std::string_view s, bool terminator = true) {
  std::vector<BYTE> b(s.begin(), s.end());
  if (terminator) b.push_back(0);
  return b;
}

class KeyBackupTest : public ::testing::Test {
 protected:
  // The fixture covers every value form the backup format handles, plus a binary value it leaves
  // out, an all-ones DWORD, a string with quotes, names differing only in case (Bvalue1, bvalue2)
  // and subkeys Plug\PlugA and Plug\plugB beside Plug\Other for prefix matching.
  void SetUp() override {
    SetString("SOFTWARE\\Varnix\\Prod", "", "default text");
    SetString("SOFTWARE\\Varnix\\Prod", "Name", "Prod \"quoted\"");
    SetString("SOFTWARE\\Varnix\\Prod", "Home", "%A%", REG_EXPAND_SZ);
    SetDword("SOFTWARE\\Varnix\\Prod", "Port", 0xFFFFFFFFu);
    SetBinary("SOFTWARE\\Varnix\\Prod", "Blob", {1, 2, 3});
    SetString("SOFTWARE\\Varnix\\Prod", "After", "x");
    SetString("SOFTWARE\\Varnix\\Prod", "InstallDir", "C:\\Prod");
    SetString("SOFTWARE\\Varnix\\Prod", "Version", "3.5.0.9");
    SetDword("SOFTWARE\\Varnix\\Prod\\Sub", "Level", 2);
    SetString("SOFTWARE\\Varnix\\Prod\\Sub\\Deep", "X", "y");
    SetString("SOFTWARE\\Varnix\\List", "Path", "C:\\x;C:\\bin;C:\\y", REG_EXPAND_SZ);
    SetString("SOFTWARE\\Varnix\\Cfg", "Bvalue1", "1");
    SetString("SOFTWARE\\Varnix\\Cfg", "bvalue2", "2");
    SetString("SOFTWARE\\Varnix\\Cfg", "Other", "o");
    SetString("SOFTWARE\\Varnix\\Cfg", "Kept", "k");
    SetString("SOFTWARE\\Varnix\\Plug\\PlugA", "a", "1");
    SetString("SOFTWARE\\Varnix\\Plug\\plugB\\Inner", "b", "2");
    SetString("SOFTWARE\\Varnix\\Plug\\Other", "c", "3");
    platform::RegKey user;
    user.Create(HKEY_CURRENT_USER, "Software\\Varnix\\User");
    user.SetString("U", "1");

    // Files the definition file names: a SET line that backup and delete act on, a single file and
    // a folder with a nested subfolder.
    vxtest::WriteFile(C() / "AUTOEXEC.BAT", "@ECHO OFF\r\nSET VXHOME=C:\\Prod\r\nSET PATH=C:\\WINDOWS\r\n");
    vxtest::WriteFile(C() / "Prod" / "app.ini", "[App]\r\nA=1\r\n");
    vxtest::WriteFile(C() / "Prod" / "data" / "one.txt", "1");
    vxtest::WriteFile(C() / "Prod" / "data" / "sub" / "two.txt", "2");
    fs::copy_file(vxtest::TestData("product.adf"), C() / "Prod" / "product.adf");
  }
  // ASSERT_EQ returns from this helper only, so a failed create ends just this write.
  void SetString(const char* key, const char* name, const char* value, DWORD type = REG_SZ) {
    platform::RegKey k;
    ASSERT_EQ(k.Create(HKEY_LOCAL_MACHINE, key), ERROR_SUCCESS);
    k.SetString(name, value, type);
  }
  void SetDword(const char* key, const char* name, DWORD value) {
    platform::RegKey k;
    ASSERT_EQ(k.Create(HKEY_LOCAL_MACHINE, key), ERROR_SUCCESS);
    k.SetDword(name, value);
  }
  void SetBinary(const char* key, const char* name, std::vector<BYTE> value) {
    platform::RegKey k;
    ASSERT_EQ(k.Create(HKEY_LOCAL_MACHINE, key), ERROR_SUCCESS);
    k.SetValue(name, REG_BINARY, value);
  }
  static bool Exists(HKEY root, const char* key) {
    platform::RegKey k;
    return k.Open(root, key) == ERROR_SUCCESS;
  }
  fs::path C() const { return m_root.Drive('C'); }
  vxtest::TestRoot m_root;
};

TEST_F(KeyBackupTest, GoldenBackupFile) {
  ASSERT_EQ(BackupRegistryKeys("C:\\Prod\\product.adf", "C:\\Prod\\product.ado"), 1);
  EXPECT_EQ(vxtest::ReadFile(C() / "Prod" / "product.ado"), vxtest::ReadFile(vxtest::TestData("product.ado")));
  // The named file and folder were copied below the installation directory.
  EXPECT_EQ(vxtest::ReadFile(C() / "Prod" / "install" / "File Backup" / "app.ini"), "[App]\r\nA=1\r\n");
  EXPECT_EQ(vxtest::ReadFile(C() / "Prod" / "install" / "Folder Backup" / "data" / "sub" / "two.txt"), "2");
  // A definition file that cannot be read gives 0.
  EXPECT_EQ(BackupRegistryKeys("C:\\Prod\\missing.adf", "C:\\Prod\\x.ado"), 0);
  // A backup file whose folder does not exist cannot be written, so the result is 0.
  EXPECT_EQ(BackupRegistryKeys("C:\\Prod\\product.adf", "C:\\no\\folder\\x.ado"), 0);
}

TEST_F(KeyBackupTest, BackupDeleteRestoreGivesTheRegistryBack) {
  KeyDump before;
  Dump(HKEY_LOCAL_MACHINE, "SOFTWARE\\Varnix", before);
  std::string autoexec = vxtest::ReadFile(C() / "AUTOEXEC.BAT");
  ASSERT_EQ(BackupRegistryKeys("C:\\Prod\\product.adf", "C:\\Prod\\product.ado"), 1);

  // Third argument 1 removes confirmable entries without asking, which is why the user key below
  // goes too.
  ASSERT_EQ(DeleteRegistryKeys("C:\\Prod\\product.adf", 0, 1, nullptr), 1);
  EXPECT_FALSE(Exists(HKEY_LOCAL_MACHINE, "SOFTWARE\\Varnix\\Prod"));
  EXPECT_FALSE(Exists(HKEY_LOCAL_MACHINE, "SOFTWARE\\Varnix\\Plug\\PlugA"));
  EXPECT_FALSE(Exists(HKEY_LOCAL_MACHINE, "SOFTWARE\\Varnix\\Plug\\plugB"));
  EXPECT_TRUE(Exists(HKEY_LOCAL_MACHINE, "SOFTWARE\\Varnix\\Plug\\Other"));
  EXPECT_FALSE(Exists(HKEY_CURRENT_USER, "Software\\Varnix\\User"));
  KeyDump deleted;
  Dump(HKEY_LOCAL_MACHINE, "SOFTWARE\\Varnix", deleted);
  // Only the names the definition file covers go; Kept stays.
  EXPECT_EQ(deleted["SOFTWARE\\Varnix\\Cfg"], (std::map<std::string, Value>{{"Kept", {REG_SZ, Bytes("k")}}}));
  // Just the element C:\bin is cut from the list; its neighbours and their order stay.
  EXPECT_EQ(deleted["SOFTWARE\\Varnix\\List"]["Path"], (Value{REG_EXPAND_SZ, Bytes("C:\\x;C:\\y")}));
  // The SET line for VXHOME is removed from the batch file and the other lines keep their line
  // ends.
  EXPECT_EQ(vxtest::ReadFile(C() / "AUTOEXEC.BAT"), "@ECHO OFF\r\nSET PATH=C:\\WINDOWS\r\n");
  EXPECT_FALSE(fs::exists(C() / "Prod" / "app.ini"));
  EXPECT_FALSE(fs::exists(C() / "Prod" / "data"));

  // Restore rebuilds the registry, the batch file line and the copied file and folder from the
  // backup file written above.
  ASSERT_EQ(RestoreRegistryKeys("C:\\Prod\\product.ado"), 1);
  KeyDump after;
  Dump(HKEY_LOCAL_MACHINE, "SOFTWARE\\Varnix", after);
  // Everything but the binary value the format leaves out; the list element comes last.
  KeyDump expected = before;
  expected["SOFTWARE\\Varnix\\Prod"].erase("Blob");
  // A list element is restored by appending, so C:\bin moves from the middle to the end.
  expected["SOFTWARE\\Varnix\\List"]["Path"] = {REG_EXPAND_SZ, Bytes("C:\\x;C:\\y;C:\\bin")};
  for (auto& [key, values] : expected) EXPECT_EQ(after[key], values) << key;
  // No key appears that was not there before.
  EXPECT_EQ(after.size(), expected.size());
  EXPECT_TRUE(Exists(HKEY_CURRENT_USER, "Software\\Varnix\\User"));
  // The restored SET line comes last and without a line end.
  EXPECT_EQ(vxtest::ReadFile(C() / "AUTOEXEC.BAT"), "@ECHO OFF\r\nSET PATH=C:\\WINDOWS\r\nSET VXHOME=C:\\Prod");
  EXPECT_EQ(vxtest::ReadFile(C() / "Prod" / "app.ini"), "[App]\r\nA=1\r\n");
  EXPECT_EQ(vxtest::ReadFile(C() / "Prod" / "data" / "sub" / "two.txt"), "2");
  (void)autoexec;
}

TEST_F(KeyBackupTest, ValueLinesReadBack) {
  vxtest::WriteFile(C() / "lines.ado",
                    ";;;; BackupSystem=NT\r\n\r\n[HKEY_LOCAL_MACHINE\\SOFTWARE\\New]\r\n"
                    "\"Exp\"=hex(2):25,41,25,00\r\n\"All\"=dword:ffffffff\r\n\"Q\"=\"say \"hi\"\"\r\n"
                    "; a comment inside\r\n\"Bad\"=other\r\n\"\"=\"default\"\r\n"
                    "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Lost]\r\n\"L\"=\"l\"\r\n"
                    "\r\n[HKEY_CLASSES_ROOT\\X]\r\n\"Z\"=\"z\"\r\n");
  // Of the first block, the comment line is skipped and "Bad"=other is ignored without ending the
  // block because it contains "=". The last block's key is in another root and is not dumped here.
  ASSERT_EQ(RestoreRegistryKeys("C:\\lines.ado"), 1);
  KeyDump d;
  Dump(HKEY_LOCAL_MACHINE, "SOFTWARE\\New", d);
  // The hex(2) bytes 25,41,25,00 give back the three-character string "%A%" with its terminator,
  // and dword:ffffffff gives four 0xFF bytes.
  std::map<std::string, Value> want = {{"Exp", {REG_EXPAND_SZ, Bytes("%A%")}},
                                       {"All", {REG_DWORD, {0xFF, 0xFF, 0xFF, 0xFF}}},
                                       {"Q", {REG_SZ, Bytes("say \"hi\"")}},
                                       {"", {REG_SZ, Bytes("default")}}};
  EXPECT_EQ(d["SOFTWARE\\New"], want);
  // A header right after a value line ends the block and is lost, as the format says.
  EXPECT_FALSE(Exists(HKEY_LOCAL_MACHINE, "SOFTWARE\\Lost"));
  // A backup file that cannot be read gives 0.
  EXPECT_EQ(RestoreRegistryKeys("C:\\missing.ado"), 0);
}

TEST_F(KeyBackupTest, ListElements) {
  struct Row {
    const char* before;
    const char* after;
  } rows[] = {
      {"C:\\x;C:\\bin;C:\\y", "C:\\x;C:\\y"}, {"C:\\bin", ""}, {"C:\\BIN;C:\\y", "C:\\y"}, {"C:\\x;c:\\Bin", "C:\\x"},
      // Another element that holds the text is not cut into.
      {"C:\\bin2;C:\\x", "C:\\bin2;C:\\x"}, {"C:\\x\\C:\\bin;C:\\y", "C:\\x\\C:\\bin;C:\\y"},
  };
  // A definition line of the form key\value=element names one list element inside a value.
  vxtest::WriteFile(C() / "list.adf", "HKEY_LOCAL_MACHINE\\SOFTWARE\\Varnix\\List\\Path=C:\\bin\r\n");
  for (const Row& r : rows) {
    SetString("SOFTWARE\\Varnix\\List", "Path", r.before);
    ASSERT_EQ(DeleteRegistryKeys("C:\\list.adf", 0, 0, nullptr), 1);
    platform::RegKey k;
    k.Open(HKEY_LOCAL_MACHINE, "SOFTWARE\\Varnix\\List");
    std::string v;
    k.QueryString("Path", v);
    EXPECT_EQ(v, r.after) << r.before;
  }
  // Restore onto a value that lacks it, holds it, is missing, or is long.
  vxtest::WriteFile(C() / "list.ado", "\r\n[HKEY_LOCAL_MACHINE\\SOFTWARE\\Varnix\\List]\r\n{\"Path\"=\"C:\\bin\"}\r\n");
  // Longer than the 259 characters used for names and texts elsewhere, to show appending does not
  // cut the value.
  std::string longValue(700, 'a');
  struct Restore {
    const char* before;  // nullptr: missing
    std::string after;
  } restores[] = {{"C:\\x", "C:\\x;C:\\bin"}, {"C:\\BIN;C:\\x", "C:\\BIN;C:\\x"}, {nullptr, "C:\\bin"},
                  {"", "C:\\bin"}, {longValue.c_str(), longValue + ";C:\\bin"}};
  for (const Restore& r : restores) {
    platform::RegKey k;
    k.Create(HKEY_LOCAL_MACHINE, "SOFTWARE\\Varnix\\List");
    if (r.before) k.SetString("Path", r.before);
    else k.DeleteValue("Path");
    ASSERT_EQ(RestoreRegistryKeys("C:\\list.ado"), 1);
    std::string v;
    DWORD type = 0;
    std::vector<BYTE> raw;
    k.QueryValue("Path", raw, &type);
    k.QueryString("Path", v);
    EXPECT_EQ(v, r.after);
    // Every restore leaves the value as an expandable string, whether it was changed or not.
    EXPECT_EQ(type, REG_EXPAND_SZ);
  }
}

TEST_F(KeyBackupTest, ConfirmableEntries) {
  // A leading "&" marks an entry as confirmable; the question is the text before "=" without the
  // "&".
  vxtest::WriteFile(C() / "ask.adf", "&Remove the user settings?=HKEY_CURRENT_USER\\Software\\Varnix\\User\r\n"
                                     "&Remove the missing key?=HKEY_CURRENT_USER\\Software\\Varnix\\Missing\r\n");
  // The headless session records each message box and hands back the answers queued with
  // AnswerMessageBox.
  vx::headless::Session ui;
  // Neither asked nor removed.
  ASSERT_EQ(DeleteRegistryKeys("C:\\ask.adf", 0, 0, nullptr), 1);
  EXPECT_TRUE(Exists(HKEY_CURRENT_USER, "Software\\Varnix\\User"));
  EXPECT_TRUE(ui.MessageBoxes().empty());
  // Asked: No keeps it; the missing key asks nothing.
  ui.AnswerMessageBox(0, IDNO);
  ASSERT_EQ(DeleteRegistryKeys("C:\\ask.adf", 1, 0, nullptr), 1);
  EXPECT_TRUE(Exists(HKEY_CURRENT_USER, "Software\\Varnix\\User"));
  // One question only: the entry whose key is missing asks nothing.
  ASSERT_EQ(ui.MessageBoxes().size(), 1u);
  EXPECT_STREQ(ui.MessageBoxes()[0].request.text, "Remove the user settings?");
  EXPECT_STREQ(ui.MessageBoxes()[0].request.caption, "Registry Utility");
  EXPECT_EQ(ui.MessageBoxes()[0].request.type, UINT(MB_YESNO | MB_ICONQUESTION));
  ui.AnswerMessageBox(0, IDYES);
  ASSERT_EQ(DeleteRegistryKeys("C:\\ask.adf", 1, 0, nullptr), 1);
  EXPECT_FALSE(Exists(HKEY_CURRENT_USER, "Software\\Varnix\\User"));
  // Removed without a question.
  platform::RegKey again;
  again.Create(HKEY_CURRENT_USER, "Software\\Varnix\\User");
  again.Close();
  ASSERT_EQ(DeleteRegistryKeys("C:\\ask.adf", 0, 1, nullptr), 1);
  EXPECT_FALSE(Exists(HKEY_CURRENT_USER, "Software\\Varnix\\User"));
  // Removing without asking adds no message box to the two recorded.
  EXPECT_EQ(ui.MessageBoxes().size(), 2u);
}

TEST_F(KeyBackupTest, TreeWalksRefuseRootsAndFirstLevelKeys) {
  // A first-level key, a prefix right under the root, a bare root, the drive's root folder and an
  // empty folder are all refused.
  vxtest::WriteFile(C() / "roots.adf", "HKEY_LOCAL_MACHINE\\SOFTWARE\r\nHKEY_LOCAL_MACHINE\\S*\r\n"
                                       "HKEY_LOCAL_MACHINE\\\r\n[FOLDER=C:\\]\r\n[FOLDER=]\r\n");
  ASSERT_EQ(DeleteRegistryKeys("C:\\roots.adf", 0, 1, nullptr), 1);
  EXPECT_TRUE(Exists(HKEY_LOCAL_MACHINE, "SOFTWARE\\Varnix\\Prod"));
  EXPECT_TRUE(fs::exists(C() / "Prod" / "app.ini"));
  // A link inside a deleted folder goes; what it points at stays.
  vxtest::WriteFile(C() / "Elsewhere" / "keep.txt", "k");
  // The link sits inside the folder to be deleted and points at a folder outside it.
  fs::create_directory_symlink(C() / "Elsewhere", C() / "Prod" / "data" / "link");
  vxtest::WriteFile(C() / "folder.adf", "[FOLDER=C:\\Prod\\data]\r\n");
  ASSERT_EQ(DeleteRegistryKeys("C:\\folder.adf", 0, 0, nullptr), 1);
  EXPECT_TRUE(fs::exists(C() / "Elsewhere" / "keep.txt"));
  EXPECT_FALSE(fs::exists(C() / "Prod" / "data" / "one.txt"));
}

TEST_F(KeyBackupTest, KeptFilesByVersion) {
  // Folder of test libraries built with differing version resources, named by the version they
  // carry.
  const std::string libs = VERSIONED_LIBS;
  vxtest::WriteFile(C() / "kept.adf", ";;;; PRODUCT=VX1\r\n;;;; DIRECTORY=HKEY_LOCAL_MACHINE\\SOFTWARE\\Varnix\\Prod\\InstallDir=C:\\Prod\r\n"
                                      "[KFILE=C:\\Prod\\lib.dll]\r\n");
  fs::path live = C() / "Prod" / "lib.dll";
  fs::path copy = C() / "Prod" / "install" / "File Backup" / "lib.dll";
  struct Row {
    const char* name;
    const char* installed;  // nullptr: missing
    const char* saved;
    bool restored;
  } rows[] = {{"newer copy", "old", "new", true}, {"equal", "new", "new", false},
              {"older copy", "new", "old", false}, {"missing", nullptr, "old", true}};
  for (const Row& r : rows) {
    fs::create_directories(copy.parent_path());
    fs::copy_file(libs + "/libinstaid_version_" + r.saved + ".so", copy, fs::copy_options::overwrite_existing);
    fs::remove(live);
    if (r.installed) fs::copy_file(libs + "/libinstaid_version_" + r.installed + ".so", live);
    vxtest::WriteFile(C() / "kept.ado", ";;;; PRODUCT=VX1\r\n;;;; DIRECTORY=HKEY_LOCAL_MACHINE\\SOFTWARE\\Varnix\\Prod\\InstallDir=C:\\Prod\r\n\r\n[KFILE=C:\\Prod\\lib.dll]\r\n");
    ASSERT_EQ(RestoreRegistryKeys("C:\\kept.ado"), 1);
    // An empty name never occurs here: each row either is restored or has an installed file.
    std::string want = r.restored ? r.saved : (r.installed ? r.installed : "");
    EXPECT_EQ(vxtest::ReadFile(live), vxtest::ReadFile(libs + "/libinstaid_version_" + want + ".so")) << r.name;
  }
  // Removing entries without asking still leaves a kept file in place.
  ASSERT_EQ(DeleteRegistryKeys("C:\\kept.adf", 0, 1, nullptr), 1);
  EXPECT_TRUE(fs::exists(live));
}

TEST_F(KeyBackupTest, ComServersGoThroughRegsvr32) {
  if (!vxtest::HaveProgram("regsvr32") || !fs::exists(vxtest::ProgramPath("libcomrecord.so")))
    GTEST_SKIP() << "regsvr32 or the recording library was not built";
  fs::create_directories(C() / "Prod" / "bin");
  fs::copy_file(vxtest::ProgramPath("libcomrecord.so"), C() / "Prod" / "bin" / "server.dll");
  fs::create_directories(C() / "Outside");
  fs::copy_file(vxtest::ProgramPath("libcomrecord.so"), C() / "Outside" / "other.dll");
  vxtest::TempDir dir;
  // The recording library writes each register and unregister call it gets to the file this
  // variable names.
  platform::ScopedEnvironmentVariable record("VX_COM_RECORD", (dir / "com.txt").string());
  std::string header = ";;;; PRODUCT=VX1\r\n;;;; DIRECTORY=HKEY_LOCAL_MACHINE\\SOFTWARE\\Varnix\\Prod\\InstallDir=C:\\Prod\r\n";
  vxtest::WriteFile(C() / "com.adf", header + "[OCX=C:\\Prod\\bin\\server.dll]\r\n[OCX=C:\\Outside\\other.dll]\r\n"
                                               "[OCX=C:\\Prod\\bin\\missing.dll]\r\n[OCX=bin\\server.dll]\r\n");
  ASSERT_EQ(BackupRegistryKeys("C:\\com.adf", "C:\\com.ado"), 1);
  ASSERT_EQ(RestoreRegistryKeys("C:\\com.ado"), 1);
  std::string server = (C() / "Prod" / "bin" / "server.dll").string();
  // Of the four entries only the file inside the installation directory is registered, once.
  EXPECT_EQ(vxtest::ReadFile(dir / "com.txt"), "register " + server + "\n");
  ASSERT_EQ(DeleteRegistryKeys("C:\\com.adf", 0, 0, nullptr), 1);
  EXPECT_EQ(vxtest::ReadFile(dir / "com.txt"), "register " + server + "\nunregister " + server + "\n");
}

TEST_F(KeyBackupTest, DefinitionFileEdits) {
  fs::path adf = C() / "edit.adf";
  // Surrounding spaces are trimmed before the line is added.
  EXPECT_EQ(AddKeyDef("C:\\edit.adf", "  HKEY_LOCAL_MACHINE\\SOFTWARE\\A  "), 1);
  EXPECT_EQ(vxtest::ReadFile(adf), "HKEY_LOCAL_MACHINE\\SOFTWARE\\A\r\n");
  // A line equal to one already there, ignoring case, is not added again.
  EXPECT_EQ(AddKeyDef("C:\\edit.adf", "hkey_local_machine\\software\\a"), 1);
  EXPECT_EQ(vxtest::ReadFile(adf), "HKEY_LOCAL_MACHINE\\SOFTWARE\\A\r\n");
  // A last line without its line end gets one before the new line.
  vxtest::WriteFile(adf, "; c\r\nHKEY_LOCAL_MACHINE\\SOFTWARE\\A");
  EXPECT_EQ(AddKeyDef("C:\\edit.adf", "[FILE=C:\\x]"), 1);
  EXPECT_EQ(vxtest::ReadFile(adf), "; c\r\nHKEY_LOCAL_MACHINE\\SOFTWARE\\A\r\n[FILE=C:\\x]\r\n");
  // A comment equal to the line does not count as holding it.
  EXPECT_EQ(AddKeyDef("C:\\edit.adf", "; c"), 1);
  EXPECT_EQ(vxtest::ReadFile(adf), "; c\r\nHKEY_LOCAL_MACHINE\\SOFTWARE\\A\r\n[FILE=C:\\x]\r\n; c\r\n");

  vxtest::WriteFile(adf, "  A  \r\nB\r\na\r\n; a\r\n");
  // The text is trimmed and matched without case, so "  A  " and "a" both go while the comment ";
  // a" stays.
  EXPECT_EQ(RemoveKeyDef("C:\\edit.adf", "a "), 1);
  EXPECT_EQ(vxtest::ReadFile(adf), "B\r\n; a\r\n");
  // A line that is not there still gives 1; only an unreadable file gives 0.
  EXPECT_EQ(RemoveKeyDef("C:\\edit.adf", "X"), 1);
  EXPECT_EQ(RemoveKeyDef("C:\\missing.adf", "X"), 0);
  // No temporary folder is left on drive C by the rewrites.
  EXPECT_FALSE(fs::exists(C() / "tmp"));

  // A rewrite that fails before its rename keeps the file whole.
  {
    platform::FaultEnv faults(platform::CurrentEnv());
    // The fault environment makes the next rewrite stop before its rename, so each call below
    // fails with 0.
    faults.CrashBeforeRename(1);
    platform::UseEnv use(faults);
    EXPECT_EQ(AddKeyDef("C:\\edit.adf", "C"), 0);
    faults.Reset();
    faults.CrashBeforeRename(1);
    EXPECT_EQ(RemoveKeyDef("C:\\edit.adf", "B"), 0);
  }
  EXPECT_EQ(vxtest::ReadFile(adf), "B\r\n; a\r\n");
}

TEST_F(KeyBackupTest, HeaderLines) {
  char product[260] = "p", version[260] = "v", directory[260] = "d", installedVersion[260] = "iv",
       installedDirectory[260] = "id";
  GetADFHeader("C:\\Prod\\product.adf", product, version, directory, installedVersion, installedDirectory);
  EXPECT_STREQ(product, "VX1");
  EXPECT_STREQ(version, "3.5.0");
  EXPECT_STREQ(directory, "C:\\Prod");
  EXPECT_STREQ(installedVersion, "3.5.0.9");
  EXPECT_STREQ(installedDirectory, "C:\\Prod");

  // Without "=" the location is a key whose default value holds the installed directory.
  vxtest::WriteFile(C() / "h.adf", ";;;;PRODUCT = X\r\n;;;; DIRECTORY = HKEY_LOCAL_MACHINE\\SOFTWARE\\Varnix\\Prod\r\n");
  std::strcpy(directory, "d");
  GetADFHeader("C:\\h.adf", product, version, directory, installedVersion, installedDirectory);
  EXPECT_STREQ(product, "X");
  // A location without "=" leaves the directory output as it was and reads the installed directory
  // from the key's default value.
  EXPECT_STREQ(directory, "d");
  EXPECT_STREQ(installedDirectory, "default text");

  // No product: nothing is written.
  vxtest::WriteFile(C() / "np.adf", ";;;; VERSION=HKEY_LOCAL_MACHINE\\SOFTWARE\\Varnix\\Prod\\Version=9\r\n");
  std::strcpy(version, "v");
  GetADFHeader("C:\\np.adf", product, version, directory, installedVersion, installedDirectory);
  EXPECT_STREQ(version, "v");
  GetADFHeader("C:\\missing.adf", product, version, directory, installedVersion, installedDirectory);
  // A missing file writes nothing either, so the product from the earlier call stays.
  EXPECT_STREQ(product, "X");
}

TEST_F(KeyBackupTest, BackupCompatibility) {
  vxtest::WriteFile(C() / "nt.ado", ";;;; BackupSystem=NT\r\n");
  // The key is matched without case and both key and value are trimmed.
  vxtest::WriteFile(C() / "95.ado", ";;;; backupsystem = 95\r\n");
  vxtest::WriteFile(C() / "none.ado", "; nothing\r\n");
  EXPECT_EQ(IsBackupCompatible("C:\\nt.ado"), 1);
  EXPECT_EQ(IsBackupCompatible("C:\\95.ado"), 0);
  // A file without a BackupSystem line counts as compatible; one that cannot be read does not.
  EXPECT_EQ(IsBackupCompatible("C:\\none.ado"), 1);
  EXPECT_EQ(IsBackupCompatible("C:\\missing.ado"), 0);
  // From here the library sees the Windows 9x family, so the answers swap.
  platform::SetRootSetting(m_root.path(), "system", "family", "9x");
  EXPECT_EQ(IsBackupCompatible("C:\\nt.ado"), 0);
  EXPECT_EQ(IsBackupCompatible("C:\\95.ado"), 1);
  // Written on 9x, the file says so.
  ASSERT_EQ(BackupRegistryKeys("C:\\Prod\\product.adf", "C:\\Prod\\w.ado"), 1);
  // 22 characters cover ";;;; BackupSystem=95" and its line end.
  EXPECT_EQ(vxtest::ReadFile(C() / "Prod" / "w.ado").substr(0, 22), ";;;; BackupSystem=95\r\n");
}

TEST_F(KeyBackupTest, ReplaceAndCopyKeys) {
  // Source and target differ only in case, so nothing moves and the result is 2.
  EXPECT_EQ(ReplaceRegistryKey("HKEY_LOCAL_MACHINE\\SOFTWARE\\Varnix\\Prod", "hkey_local_machine\\software\\varnix\\PROD"), 2);
  EXPECT_TRUE(Exists(HKEY_LOCAL_MACHINE, "SOFTWARE\\Varnix\\Prod"));

  KeyDump before;
  Dump(HKEY_LOCAL_MACHINE, "SOFTWARE\\Varnix\\Prod", before);
  ASSERT_EQ(CopyRegistryKey("HKEY_LOCAL_MACHINE\\SOFTWARE\\Varnix\\Prod", "HKEY_LOCAL_MACHINE\\SOFTWARE\\Varnix\\Copy"), 1);
  KeyDump copied;
  Dump(HKEY_LOCAL_MACHINE, "SOFTWARE\\Varnix\\Copy", copied);
  // Copying keeps the binary value that the backup format leaves out.
  EXPECT_EQ(copied["SOFTWARE\\Varnix\\Copy"], before["SOFTWARE\\Varnix\\Prod"]);  // the binary value too
  EXPECT_EQ(copied["SOFTWARE\\Varnix\\Copy\\Sub\\Deep"], before["SOFTWARE\\Varnix\\Prod\\Sub\\Deep"]);
  EXPECT_TRUE(Exists(HKEY_LOCAL_MACHINE, "SOFTWARE\\Varnix\\Prod"));

  ASSERT_EQ(ReplaceRegistryKey("HKEY_LOCAL_MACHINE\\SOFTWARE\\Varnix\\Prod", "HKEY_LOCAL_MACHINE\\SOFTWARE\\Varnix\\Moved"), 1);
  EXPECT_FALSE(Exists(HKEY_LOCAL_MACHINE, "SOFTWARE\\Varnix\\Prod"));
  KeyDump moved;
  Dump(HKEY_LOCAL_MACHINE, "SOFTWARE\\Varnix\\Moved", moved);
  EXPECT_EQ(moved["SOFTWARE\\Varnix\\Moved"], before["SOFTWARE\\Varnix\\Prod"]);
  // Every subkey moved with the key.
  EXPECT_EQ(moved.size(), before.size());
  // The temporary files went.
  for (const auto& e : fs::directory_iterator(C() / "TEMP")) ADD_FAILURE() << "left behind: " << e.path();
}

}  // namespace
