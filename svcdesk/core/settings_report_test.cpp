// The settings report's section writers on the registry store and small files.
#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

#include "framework/file.h"
#include "platform/environment.h"
#include "platform/file.h"
#include "platform/registry.h"
#include "platform/service.h"
#include "svcdesk/core/current_dir.h"
#include "svcdesk/core/service_config_object.h"
#include "tests/support/test_root.h"

namespace {

using Lines = std::vector<std::string>;

// Creates the folder up to the path's last backslash before writing; a failed ASSERT leaves only
// this helper, and the calling test goes on.
void Write(const char* path, const Lines& lines) {
  CString p(path);
  platform::CreateDirectoryTree(p.Left(p.ReverseFind('\\')).str());
  ASSERT_EQ(platform::RewriteTextFile(path, lines), ERROR_SUCCESS) << path;
}

// The type is passed through unchanged, and the header test expects SetUp's 0x110 back from the
// service key as "Type: 272".
void DefineService(const char* machine, const char* name, DWORD type) {
  SC_HANDLE scm = OpenSCManager(machine, nullptr, SC_MANAGER_ALL_ACCESS);
  ASSERT_NE(scm, nullptr);
  SC_HANDLE s = CreateService(scm, name, "Agent Display", SERVICE_ALL_ACCESS, type, SERVICE_DEMAND_START,
                              SERVICE_ERROR_NORMAL, "C:\\Varnix\\bin\\yoeagent.exe", nullptr, nullptr, nullptr, nullptr,
                              nullptr);
  ASSERT_NE(s, nullptr) << name;
  CloseServiceHandle(s);
  CloseServiceHandle(scm);
}

// EXPECT rather than ASSERT, because ASSERT cannot be used in a function that returns a value; on
// failure the key is null.
HKEY MakeKey(const char* path) {
  HKEY key = nullptr;
  EXPECT_EQ(RegCreateKeyEx(HKEY_LOCAL_MACHINE, path, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr), 0) << path;
  return key;
}

void SetText(HKEY key, const char* name, DWORD type, const std::string& text) {
  // The size counts the terminating null along with the text.
  RegSetValueEx(key, name, 0, type, reinterpret_cast<const BYTE*>(text.c_str()), DWORD(text.size() + 1));
}
void SetDword(HKEY key, const char* name, DWORD v) {
  RegSetValueEx(key, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&v), sizeof v);
}

// Runs `write` into a fresh report file and returns its lines.
template <typename F>
Lines Report(F write) {
  CStdioFile f;
  // Every report reuses this path; modeCreate truncates it, so each one starts empty.
  EXPECT_TRUE(f.Open("C:\\TEMP\\report.txt", CFile::modeCreate | CFile::modeWrite | CFile::typeText));
  write(f);
  f.Close();
  Lines lines;
  EXPECT_EQ(platform::ReadTextLines("C:\\TEMP\\report.txt", lines), ERROR_SUCCESS);
  return lines;
}

class SettingsReport : public ::testing::Test {
 protected:
  void SetUp() override {
    platform::CreateDirectoryTree("C:\\TEMP");
    // In the [EditFiles] block, the ';' comment and the blank line are skipped, the padded
    // "edit1.txt" is trimmed, "missing.txt" is listed but cannot be opened, and "[Other]" ends the
    // block, so "never.txt" is never read.
    Write("C:\\Varnix\\QMG\\yoeqmg.ini",
          {"[Identity]", "VrxTask=YOE", "VrxProd=YOE", "VrxVers=350", "YcqDesc=Queue Agent", "VrxEnv=yoeenv",
           "[Services]", "Add=Main", "[Main]", "Name=Varnix_YOE", "STARTUPPARMS=-x 1", "[EditFiles]", "; a comment",
           "  edit1.txt  ", "", "missing.txt", "[Other]", "never.txt"});
    DefineService(nullptr, "Varnix_YOE", 0x110);
    agent.SetTemplatePath("C:\\Varnix\\QMG\\yoeqmg.ini");
    ASSERT_TRUE(agent.Load());
  }
  vxtest::TestRoot root;
  CServiceConfigObject agent;
};

TEST_F(SettingsReport, HeaderAndServiceSection) {
  HKEY svc = MakeKey("SYSTEM\\CurrentControlSet\\Services\\Varnix_YOE");
  SetText(svc, "DbPassword", REG_SZ, "hunter2");
  RegCloseKey(svc);
  Lines lines = Report([&](CStdioFile& f) {
    agent.WriteReportHeader(f);
    agent.WriteServiceSection(f);
  });
  ASSERT_GE(lines.size(), 10u);
  EXPECT_EQ(lines[0], "Note: The data shown is for browsing purposes only.");
  // The note's second "\n" leaves this blank line.
  EXPECT_EQ(lines[1], "");
  EXPECT_EQ(lines[2], "Configuration Information for:");
  // Matches the shape of the strftime format, so the test does not depend on the clock's value.
  EXPECT_TRUE(std::regex_match(lines[3], std::regex(R"( "Queue Agent" as of [A-Z][a-z]+day, [A-Z][a-z]+ \d\d, \d{4}, \d\d:\d\d)")))
      << lines[3];
  Lines rest(lines.begin() + 4, lines.begin() + 11);
  // "Manual" because DefineService creates the service with SERVICE_DEMAND_START.
  EXPECT_EQ(rest, (Lines{"", "[Service Information]", "ServiceName: Varnix_YOE", "DisplayName: Agent Display",
                         "ImagePath:   C:\\Varnix\\bin\\yoeagent.exe", "StartupType: Manual", "Startup Parms: -x 1"}));
  // The service's own key follows: the whole 32-bit type, and a password never in the clear.
  Lines reg(lines.begin() + 11, lines.end());
  ASSERT_GE(reg.size(), 2u);
  EXPECT_EQ(reg[0], "");
  EXPECT_EQ(reg[1], "[Service Registry: HKEY_LOCAL_MACHINE\\SYSTEM\\CurrentControlSet\\Services\\Varnix_YOE]");
  EXPECT_NE(std::find(reg.begin(), reg.end(), "Type: 272"), reg.end());
  EXPECT_NE(std::find(reg.begin(), reg.end(), "DbPassword: ********"), reg.end());
  // The clear text must appear on no line at all, not just on the value's own line.
  for (const std::string& l : lines) EXPECT_EQ(l.find("hunter2"), std::string::npos);
}

TEST_F(SettingsReport, RegistrySectionsListTextExpandAndDwordOnly) {
  // Read when LogDir is expanded, which gives the expected "\logs" folder under it.
  platform::SetEnvironmentValue("YOE_HOME", "C:\\Varnix");
  HKEY cfg = MakeKey("SOFTWARE\\Varnix\\YOE\\350\\YOE\\Configuration");
  SetText(cfg, "Home", REG_SZ, "C:\\Varnix");
  SetText(cfg, "LogDir", REG_EXPAND_SZ, "%YOE_HOME%\\logs");
  SetDword(cfg, "Port", 1918);
  SetDword(cfg, "Flags", 0xFFFFFFFFu);
  // REG_BINARY is skipped by the section writer, so "Blob" must not appear.
  RegSetValueEx(cfg, "Blob", 0, REG_BINARY, reinterpret_cast<const BYTE*>("\1\2"), 2);
  // "api_key" upper-cases to a name holding "KEY", so its value is masked.
  SetText(cfg, "api_key", REG_SZ, "k-123");
  RegCloseKey(cfg);
  RegCloseKey(MakeKey("SOFTWARE\\Varnix\\YOE\\350\\YOE\\Environment"));  // empty: no heading at all
  RegCloseKey(MakeKey("SOFTWARE\\Varnix\\YRS_ENVPATH"));                  // no value for the program
  Lines lines = Report([&](CStdioFile& f) {
    agent.WriteConfigurationKeySection(f);
    agent.WriteEnvironmentKeySection(f);
    agent.WriteEnvPathSection(f);
  });
  // The full list also shows that the empty Environment key writes no heading, that Flags is
  // printed signed as -1, and that the program's line has an empty value because no value exists
  // for it.
  EXPECT_EQ(lines, (Lines{"", "[Configuration Information: HKEY_LOCAL_MACHINE\\SOFTWARE\\Varnix\\YOE\\350\\YOE\\Configuration]",
                          "Home: C:\\Varnix", "LogDir: C:\\Varnix\\logs", "Port: 1918", "Flags: -1", "api_key: ********",
                          "", "[YRS_ENVPATH Information: HKEY_LOCAL_MACHINE\\SOFTWARE\\Varnix\\YRS_ENVPATH]",
                          "YOEAGENT:  "}));
}

TEST_F(SettingsReport, MissingKeysWriteNothing) {
  Lines lines = Report([&](CStdioFile& f) {
    agent.WriteConfigurationKeySection(f);
    agent.WriteEnvironmentKeySection(f);
    agent.WriteEnvPathSection(f);
    // "NOSUCHHOST" cannot be reached, so even the "[x]" heading is not written.
    agent.WriteRegistryValues(HKEY_LOCAL_MACHINE, "SOFTWARE\\Varnix", "[x]\n", f, "NOSUCHHOST");
  });
  // None of the keys exist in this test, so every section stays silent and the file is empty.
  EXPECT_TRUE(lines.empty());
}

TEST_F(SettingsReport, FilesAndEnvironment) {
  // "* comment" and the blank line are dropped, and "YDB_PWD" holds "PWD", so it is masked.
  Write("C:\\Varnix\\QMG\\yoeenv", {"* comment", "", "YRS_RAS1=ERROR", "YDB_PWD=abc", "PLAIN=1"});
  Write("C:\\Varnix\\QMG\\edit1.txt", {"first", "", "second"});
  // Found as the default global-site name through the current directory set below.
  Write("C:\\Varnix\\QMG\\glb_site.txt", {"ip:host1", "ip:host2"});
  // The blank line is kept here, unlike in edit files, which is why the head ends in "Build 350",
  // "".
  Write("C:\\Varnix\\QMG\\yoe.lvl", {"Build 350", "", "Level 7"});
  HKEY ep = MakeKey("SOFTWARE\\Varnix\\YRS_ENVPATH");
  // This time the program's line gets a value.
  SetText(ep, "yoeagent", REG_SZ, "C:\\Varnix\\QMG\\yoeenv");
  RegCloseKey(ep);
  platform::SetEnvironmentValue("REPORT_SECRET_TOKEN", "s3");
  platform::SetEnvironmentValue("REPORT_PLAIN", "shown");
  agent.SetEnvFilePath("C:\\Varnix\\QMG\\yoeenv");
  CCurrentDirectoryGuard back;
  // Relative names such as "edit1.txt" and "glb_site.txt" resolve against this folder.
  ASSERT_TRUE(SetCurrentDirectoryPath("C:\\Varnix\\QMG"));
  Lines lines = Report([&](CStdioFile& f) {
    agent.WriteEnvPathSection(f);
    agent.AppendFileLines(f);
    agent.WriteEditFilesSection(f);
    // An empty path lets the lookup fall through to the default name.
    agent.WriteGlobalSitesSection("", f);
    agent.WriteBuildLevelSection("C:\\Varnix\\QMG\\yoe.lvl", f);
    agent.WriteEnvironmentVariablesSection(f);
  });
  // The 19 lines before "Level 7": "missing.txt" adds nothing, and the blank line in edit1 is
  // dropped.
  Lines head(lines.begin(), lines.begin() + 19);
  EXPECT_EQ(head, (Lines{"", "[YRS_ENVPATH Information: HKEY_LOCAL_MACHINE\\SOFTWARE\\Varnix\\YRS_ENVPATH]",
                         "YOEAGENT:  C:\\Varnix\\QMG\\yoeenv", "YRS_RAS1=ERROR", "YDB_PWD=********", "PLAIN=1", "",
                         "[Edit File: edit1.txt]", "first", "second", "", "[Global Site Text Information]",
                         "YNW_GLBSITES: glb_site.txt", "ip:host1", "ip:host2", "", "[Service Build Level Information]",
                         "Build 350", ""}));
  // The order of the environment block is not fixed, so its lines are searched for, not compared
  // by position.
  Lines env(lines.begin() + 19, lines.end());
  ASSERT_FALSE(env.empty());
  EXPECT_EQ(env[0], "Level 7");
  EXPECT_NE(std::find(env.begin(), env.end(), "[Environment Variables]"), env.end());
  EXPECT_NE(std::find(env.begin(), env.end(), "REPORT_SECRET_TOKEN=********"), env.end());
  EXPECT_NE(std::find(env.begin(), env.end(), "REPORT_PLAIN=shown"), env.end());
}

TEST_F(SettingsReport, ShortReportAndAnotherComputersService) {
  root.AddComputer("SERVER2");
  DefineService("SERVER2", "Varnix_YOE", SERVICE_WIN32_OWN_PROCESS);
  HKEY remote = nullptr;
  // The key is created over a connection to SERVER2, so "Where: server2" can only come from that
  // computer's registry.
  ASSERT_EQ(RegConnectRegistry("SERVER2", HKEY_LOCAL_MACHINE, &remote), 0);
  HKEY key = nullptr;
  ASSERT_EQ(RegCreateKeyEx(remote, "SYSTEM\\CurrentControlSet\\Services\\Varnix_YOE", 0, nullptr, 0, KEY_ALL_ACCESS,
                           nullptr, &key, nullptr), 0);
  SetText(key, "Where", REG_SZ, "server2");
  RegCloseKey(key);
  RegCloseKey(remote);
  // No template is loaded for this object, so its report must carry no startup parameters.
  CServiceConfigObject other(OpenNtServiceHandle("SERVER2", "Varnix_YOE"));
  other.WriteConfigurationReport("C:\\TEMP\\short.txt");
  Lines lines;
  ASSERT_EQ(platform::ReadTextLines("C:\\TEMP\\short.txt", lines), ERROR_SUCCESS);
  EXPECT_EQ(lines[3].substr(0, 19), " \"Agent Display\" as");
  EXPECT_NE(std::find(lines.begin(), lines.end(), "Where: server2"), lines.end());
  EXPECT_EQ(std::find(lines.begin(), lines.end(), "Startup Parms: -x 1"), lines.end());
  // A report file that cannot be created: nothing happens.
  other.WriteConfigurationReport("C:\\NoSuchFolder\\x\\short.txt");
  EXPECT_FALSE(platform::FileExists("C:\\NoSuchFolder\\x\\short.txt"));
}

TEST(SecretNames, AnyCaseOfTheFourWords) {
  // Matching works on substrings in any case.
  for (const char* n : {"PASSWORD", "db_pwd", "ClientSecret", "YKT_KEY", "password2"}) EXPECT_TRUE(IsSecretSettingName(n)) << n;
  // "PW" is none of the four words, and an empty name matches none of them.
  for (const char* n : {"USER", "YRS_RAS1", "PW", ""}) EXPECT_FALSE(IsSecretSettingName(n)) << n;
}

}  // namespace
