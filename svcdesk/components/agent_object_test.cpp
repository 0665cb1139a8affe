// The agent object's load and file paths, its build-level file, ycq.ini, the [CopyFile]
// section, the registry Environment reader and the warehouse proxy's and portal agent's
// steps of the configuration run.
#include <gtest/gtest.h>

#include <filesystem>

#include "framework/headless.h"
#include "platform/file.h"
#include "platform/registry.h"
#include "platform/root.h"
#include "svcdesk/components/agent_object.h"
#include "svcdesk/components/dialogs/database_login_dialog.h"
#include "svcdesk/core/app_state.h"
#include "svcdesk/core/current_dir.h"
#include "tests/support/files.h"
#include "tests/support/programs.h"
#include "tests/support/registry.h"
#include "tests/support/scoped.h"
#include "tests/support/test_root.h"

namespace {

namespace fs = std::filesystem;

// Members are destroyed in reverse order, so the guard restores the current folder before the test
// root goes away; several tests change the folder.
class AgentFiles : public ::testing::Test {
 protected:
  AgentFiles() {
    // The resource module lets LoadString find the texts that agent_object.cpp registers under
    // "svcdesk".
    vx::SetResourceModule("svcdesk");
    // The tests name this folder as C:\dir in the paths they pass to the agent.
    dir = root.Drive() / "dir";
    fs::create_directories(dir);
  }
  void Write(const std::string& name, const std::string& text) { vxtest::WriteFile(dir / name, text); }
  std::string Read(const std::string& name) const { return vxtest::ReadFile(dir / name); }
  // Builds an [Identity] section at version 350; `extra` follows it, so further keys or sections
  // can be added.
  static std::string Identity(const char* task, const char* product, const char* extra = "") {
    return std::string("[Identity]\r\nVrxTask=") + task + "\r\nVrxProd=" + product + "\r\nVrxVers=350\r\n" + extra;
  }

  vxtest::TestRoot root;
  CCurrentDirectoryGuard back;
  fs::path dir;
};

// One template name with its task and product, plus the global-site and environment paths that
// BuildFilePaths is expected to give.
struct PathCase {
  const char* name;
  const char* file;
  const char* task;
  const char* product;
  const char* extra;
  const char* globalSite;
  const char* envFile;
};

// The cases cover a template, a named instance, a "primary" instance whose task suffixes only the
// global-site file, a named environment file, and a database product whose instance gets no
// suffix.
const PathCase kPathCases[] = {
    {"Template", "yoe.ini", "Primary", "YOE", "", "C:\\dir\\glb_YOE.txt", "C:\\dir\\YOEENV"},
    {"Instance", "yoe_two.ini", "two", "YOE", "", "C:\\dir\\glb_YOE_two.txt", "C:\\dir\\YOEENV_two"},
    {"PrimaryInstanceKeepsItsFile", "yoe_primary.ini", "Primary", "YOE", "", "C:\\dir\\glb_YOE_Primary.txt",
     "C:\\dir\\YOEENV"},
    {"NamedEnvFile", "yoe.ini", "Primary", "YOE", "VrxEnv=yoe.env\r\n", "C:\\dir\\glb_YOE.txt", "C:\\dir\\yoe.env"},
    {"DatabaseAgentInstance", "ybh_inst.ini", "inst", "YBH", "", "C:\\dir\\glb_YBH.txt", "C:\\dir\\YBHENV"},
};

class AgentPaths : public AgentFiles, public ::testing::WithParamInterface<PathCase> {};

TEST_P(AgentPaths, FollowTheTemplateName) {
  const PathCase& c = GetParam();
  Write(c.file, Identity(c.task, c.product, c.extra));
  CAgentObject agent(CString("C:\\dir\\") + c.file);
  EXPECT_EQ(agent.GetGlobalSiteFilePath(), c.globalSite);
  EXPECT_EQ(agent.GetEnvFilePath(), c.envFile);
  // Only the YBH case expects the database flag, which BuildFilePaths refreshes because its file
  // name contains the task.
  EXPECT_EQ(agent.IsDatabaseAgent(), CString(c.product) == "YBH");
}

INSTANTIATE_TEST_SUITE_P(Agent, AgentPaths, ::testing::ValuesIn(kPathCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Only the first [Local Settings] families value becomes the placeholder. The lowercase standalone
// header sets the flag, and the Java switch file is placed in the template folder.
TEST_F(AgentFiles, LoadFindsTheFlagsAndFixesTheProtocolPlaceholderOnce) {
  Write("yoe.ini", Identity("Primary", "YOE",
                            "[Local Settings]\r\nYNW_FAMILIES=IP PORT:1918\r\n[Local Settings]\r\nA=1\r\n"
                            "[standalone only]\r\n[Java Switch File]\r\nC:\\other\\switch.txt\r\n"));
  CAgentObject agent("C:\\dir\\yoe.ini");
  EXPECT_TRUE(agent.IsStandAloneOnly());
  EXPECT_TRUE(agent.IsJavaComponent());
  EXPECT_EQ(agent.GetJavaSwitchFile(), "C:\\dir\\switch.txt");
  EXPECT_EQ(Read("yoe.ini"), Identity("Primary", "YOE",
                                      "[Local Settings]\r\nYNW_FAMILIES=@Protocol@\r\n[Local Settings]\r\nA=1\r\n"
                                      "[standalone only]\r\n[Java Switch File]\r\nC:\\other\\switch.txt\r\n"));
  // After the fixup the template no longer needs one, and no sfixup.ini is left behind.
  EXPECT_FALSE(CAgentObject::NeedsProtocolFixup("C:\\dir\\yoe.ini"));
  EXPECT_FALSE(fs::exists(dir / "sfixup.ini"));
  // A placeholder in any case is left alone.
  Write("ykt.ini", Identity("Primary", "YKT", "[Local Settings]\r\nYNW_FAMILIES=@PROTOCOL@\r\n"));
  EXPECT_FALSE(CAgentObject::NeedsProtocolFixup("C:\\dir\\ykt.ini"));
}

// Each product's level file is reported only once it exists and is forgotten again after removal.
TEST_F(AgentFiles, LevelFileIsThereOrEmpty) {
  struct {
    const char* product;
    const char* level;
  } cases[] = {{"YOE", "YOEwiqmg.lvl"}, {"YKT", "yhvwizpn.lvl"}, {"YPL", "yhvwizpn.lvl"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.product);
    Write("agent.ini", Identity("Primary", c.product));
    CAgentObject agent("C:\\dir\\agent.ini");
    EXPECT_EQ(agent.GetLevelFilePath(), "");
    Write(c.level, "level\r\n");
    EXPECT_EQ(agent.GetLevelFilePath(), CString("C:\\dir\\") + c.level);
    fs::remove(dir / c.level);
  }
}

// The expected lines carry the long folder names, and "OLD=1" is gone because the file is
// recreated. Only YPL gets the ODBCDSName line.
TEST_F(AgentFiles, InstallInfoNamesTheTemplateFolderAndItsParent) {
  fs::create_directories(root.Drive() / "Long Folder Name/agents");
  vxtest::WriteFile(root.Drive() / "Long Folder Name/agents/ypl.ini", Identity("Primary", "YPL"));
  CAgentObject agent("C:\\Long Folder Name\\agents\\ypl.ini");
  CConnectionSettings s;
  s.SetField(CConnectionSettings::OdbcDatasourceName, "VPQS");
  SetCurrentDirectoryPath("C:\\Long Folder Name\\agents");
  vxtest::WriteFile(root.Drive() / "Long Folder Name/agents/ycq.ini", "OLD=1\r\n");
  ASSERT_TRUE(agent.WriteInstallInfo(s));
  EXPECT_EQ(vxtest::ReadFile(root.Drive() / "Long Folder Name/agents/ycq.ini"),
            "[InstallInfo]\r\nBINPATH=C:\\Long Folder Name\\agents\r\nDLLPATH=C:\\Long Folder Name\\agents\r\n"
            "ETCPATH=C:\\Long Folder Name\\agents\r\nLOGPATH=C:\\Long Folder Name\\agents\\logs\r\n"
            "YCQPATH=C:\\Long Folder Name\r\nODBCDSName=VPQS\r\nTYPE=AGENT\r\n");
}

// The blanks around "a.dll b.dll", the comment and "nofile" are handled. The third [CopyFile]
// header, read as the end of the second section, never starts a section of its own.
TEST_F(AgentFiles, CopyFileSectionsCopyTheirPairs) {
  Write("yoe.ini", Identity("Primary", "YOE",
                            "[CopyFile]\r\n  a.dll b.dll  \r\n; c.dll d.dll\r\nnofile\r\n\r\n[Other]\r\n"
                            "[CopyFile]\r\nc.dll d.dll\r\n[CopyFile]\r\ne.dll f.dll\r\n"));
  Write("a.dll", "A");
  Write("b.dll", "old");
  Write("c.dll", "C");
  Write("e.dll", "E");
  CAgentObject agent("C:\\dir\\yoe.ini");
  SetCurrentDirectoryPath("C:\\dir");
  agent.RunCopyFileSection();
  EXPECT_EQ(Read("b.dll"), "A");
  EXPECT_EQ(Read("d.dll"), "C") << "a second section after another one";
  EXPECT_FALSE(fs::exists(dir / "f.dll")) << "a header right after a copy section only ends it";
}

// The key is built from product YOE, version 350 and task Primary. The 600-character value exceeds
// the 520-byte buffer.
TEST_F(AgentFiles, RegistryEnvironmentValuesOfTheTask) {
  Write("yoe.ini", Identity("Primary", "YOE"));
  CAgentObject agent("C:\\dir\\yoe.ini");
  EXPECT_EQ(agent.GetRegistryEnvValue("YNW_FAMILIES"), "") << "no key";
  ASSERT_TRUE(vxtest::SetRegistryStrings("SOFTWARE\\Varnix\\YOE\\350\\Primary\\Environment",
                                         {{"YNW_FAMILIES", "IP.PIPE PORT:1918"}, {"LONG", std::string(600, 'x')}}));
  EXPECT_EQ(agent.GetRegistryEnvValue("YNW_FAMILIES"), "IP.PIPE PORT:1918");
  EXPECT_EQ(agent.GetRegistryEnvValue("MISSING"), "");
  EXPECT_EQ(agent.GetRegistryEnvValue("LONG"), "") << "longer than the buffer";
}

// The warehouse proxy's login: asked in a window run from version 350 on; Cancel ends the
// run before anything is touched.
TEST_F(AgentFiles, WarehouseProxyLoginIsAskedFromVersion350InAWindowRun) {
  struct {
    const char* version;
    BOOL batch;
    bool asked;
  } cases[] = {{"Ver349", FALSE, false}, {"Ver350", TRUE, false}, {"Ver350", FALSE, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.version) + (c.batch ? " batch" : " window"));
    vxtest::ScopedValue<BOOL> batch{g_bBatchMode, c.batch};
    Write("ywp.ini", std::string("[Identity]\r\nVrxTask=Primary\r\nVrxProd=YWP\r\nVrxVers=") + c.version + "\r\n");
    // Removed before each case so its existence shows whether the run reached step 6.
    fs::remove(dir / "ycq.ini");
    CAgentObject agent("C:\\dir\\ywp.ini");
    vx::headless::Session ui;
    bool asked = false;
    ui.OnDialog(CDatabaseLoginDialog::IDD, [&](CDialog& d) {
      asked = true;
      ui.Click(d, IDCANCEL);
    });
    CConnectionSettings s;
    BOOL ok = agent.Configure(s, FALSE, FALSE, FALSE);
    EXPECT_EQ(asked, c.asked);
    if (c.asked) {
      EXPECT_FALSE(ok);
      EXPECT_FALSE(fs::exists(dir / "ycq.ini")) << "nothing touched";
    } else {
      EXPECT_TRUE(fs::exists(dir / "ycq.ini"));
    }
  }
}

// The portal agent reminds of its GUIs only when the port answered differs from the one
// remembered before the prompts.
TEST_F(AgentFiles, PortalAgentRemindsOfANewPort) {
  vxtest::ScopedValue<BOOL> window{g_bBatchMode, FALSE};
  // No registration library: the run ends after the reminder's step.
  platform::SetRootSetting(root.path(), "libraries", "INRGLIB.DLL", "");
  Write("ykt.ini", Identity("Primary", "YKT", "[Prompts]\r\n\"Enter the port\"=TYPE.REPLY\r\nOSAGENT_PORT=@REPLY@\r\n"));
  struct {
    const char* answer;
    bool reminded;
  } runs[] = {{"1920", true}, {"1920", false}, {"1921", true}};
  for (const auto& r : runs) {
    SCOPED_TRACE(r.answer);
    vx::headless::Session ui;
    // Answers dialog 108 by typing into control 1001 and clicking OK.
    ui.OnDialog(108, [&](CDialog& d) {
      ui.Type(d, 1001, r.answer);
      ui.Click(d, IDOK);
    });
    CAgentObject agent("C:\\dir\\ykt.ini");
    CConnectionSettings s;
    EXPECT_FALSE(agent.Configure(s, FALSE, FALSE, FALSE));
    int reminders = 0;
    // Only boxes whose text is the reminder are counted.
    for (const auto& box : ui.MessageBoxes()) reminders += box.request.text == kPortReminderText;
    EXPECT_EQ(reminders, r.reminded ? 1 : 0);
  }
}

}  // namespace
