// Agent instances and the files around an agent: creation from a template or an instance,
// removal of exactly what creation made, the hot-standby mark, edit-file names, the template
// title, the stand-alone and override rewrites, prompt files, the XML file of the
// application-server agent and the Java switch.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <set>

#include "framework/headless.h"
#include "platform/root.h"
#include "svcdesk/components/agent_object.h"
#include "svcdesk/core/app_state.h"
#include "svcdesk/core/current_dir.h"
#include "tests/support/files.h"
#include "tests/support/programs.h"
#include "tests/support/registry.h"
#include "tests/support/scoped.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_root.h"

namespace {

namespace fs = std::filesystem;
using F = CConnectionSettings;

// The template exercises each rewrite: a [Template] section to drop, a Service= line, an
// environment-path entry behind a comment, padded and yrsenv edit entries, and a history folder.
constexpr const char* kBaseTemplate =
    "[Identity]\r\nVrxTask=Primary\r\nVrxProd=YOE\r\nVrxVers=350\r\nYcqVers=V120\r\n[Template]\r\n"
    "MaxTemplateNameSize=12\r\n[Services]\r\nAdd=YOECMA\r\n[YOECMA]\r\nName=Varnix_YOE_@VRXTASK@\r\n"
    "Service=yoecma.exe\r\n[REG:YRS_ENVPATH]\r\n; the agent's environment file\r\nYOECMA=C:\\dir\\YOEENV\r\n"
    "[EditFiles]\r\n yrsenv.cfg \r\nyoe.cfg\r\n; comment\r\n[Local Settings]\r\nVXAGF_HIST_DIR=C:\\dir\\logs\r\n";

// Each test gets a test root with C:\dir holding the YOE template, its environment file, program
// and edit file.
class AgentInstances : public ::testing::Test {
 protected:
  AgentInstances() {
    dir = root.Drive() / "dir";
    fs::create_directories(dir);
    Write("yoe.ini", kBaseTemplate);
    Write("YOEENV", "YRS_RAS1=ERROR >C:\\dir\\logs\\YOERAS1.LOG\r\nKEEP=1\r\n");
    Write("YOECMA.EXE", "program");
    Write("yoe.cfg", "cfg");
  }
  void Write(const std::string& name, const std::string& text) { vxtest::WriteFile(dir / name, text); }
  std::string Read(const std::string& name) const { return vxtest::ReadFile(dir / name); }
  // The file names in C:\dir, compared before and after to prove that creation and removal leave
  // nothing behind.
  std::set<std::string> Files() const {
    std::set<std::string> names;
    for (const auto& e : fs::directory_iterator(dir)) names.insert(e.path().filename().string());
    return names;
  }

  vxtest::TestRoot root;
  // Puts back the current directory that tests and the code under test change.
  CCurrentDirectoryGuard back;
  fs::path dir;
};

// Covers a full round trip: creation from the template and from an instance, a refused duplicate,
// then removal of both back to the starting files.
TEST_F(AgentInstances, CreatedFromTheTemplateAndRemovedAgain) {
  std::set<std::string> before = Files();
  CAgentObject base("C:\\dir\\yoe.ini");
  ASSERT_TRUE(base.IsTemplate());
  CString cwd = GetCurrentDirectoryPath();
  // The profiling port only matters for the application-server agent, so it is empty here.
  CAgentObject* two = base.CreateInstanceFromTemplate("two", "");
  ASSERT_NE(two, nullptr);
  EXPECT_EQ(GetCurrentDirectoryPath(), cwd);
  EXPECT_EQ(Read("yoe_two.ini"),
            "[Identity]\r\nVrxTask=two\r\nVrxProd=YOE\r\nVrxVers=350\r\nYcqVers=V120\r\n[Services]\r\nAdd=YOECMA\r\n"
            "[YOECMA]\r\nName=Varnix_YOE_@VRXTASK@\r\nService=yoecma_two.exe\r\n[REG:YRS_ENVPATH]\r\n"
            "; the agent's environment file\r\nYOECMA_two=C:\\dir\\YOEENV_two\r\n[EditFiles]\r\nyrsenv.cfg\r\n"
            "yoe.cfg\r\n; comment\r\n[Local Settings]\r\n"
            "VXAGF_HIST_DIR=C:\\dir\\logs\\History\\@VrxProd@\\@VrxTask@\r\n");
  EXPECT_EQ(two->GetTask(), "two");
  EXPECT_EQ(two->GetEnvFilePath(), "C:\\dir\\YOEENV_two");
  EXPECT_EQ(Read("YOEENV_two"), "YRS_RAS1=ERROR >C:\\dir\\logs\\YOERAS1_two.log\r\nKEEP=1\r\n");
  EXPECT_EQ(Read("YOECMA_two.EXE"), "program");
  // The base is a template, so CopyEditFilesForInstance skips the copies.
  EXPECT_FALSE(fs::exists(dir / "yoe_two.cfg")) << "a template's instance shares its edit files";
  EXPECT_FALSE(fs::exists(dir / "tmpag"));

  // A second request for the name changes nothing.
  std::set<std::string> made = Files();
  // The instance file already exists, so nullptr comes back before any file is touched.
  EXPECT_EQ(base.CreateInstanceFromTemplate("two", ""), nullptr);
  EXPECT_EQ(Files(), made);

  // Made from an instance: from the product's template all the same, with its own edit files.
  Write("yoe_one.ini", "[Identity]\r\nVrxTask=one\r\nVrxProd=YOE\r\nVrxVers=350\r\n[Instance]\r\n");
  // The instance's own environment file, whose log line gets the new instance name.
  Write("YOEENV_one", "YRS_RAS1=ERROR >C:\\dir\\YOERAS1_one.log\r\n");
  CAgentObject one("C:\\dir\\yoe_one.ini");
  // Created from an instance, so yoe.cfg is copied as yoe_three.cfg and renamed in the new
  // template.
  CAgentObject* three = one.CreateInstanceFromTemplate("three", "");
  ASSERT_NE(three, nullptr);
  EXPECT_NE(Read("yoe_three.ini").find("Service=yoecma_three.exe\r\n"), std::string::npos);
  EXPECT_NE(Read("yoe_three.ini").find("YOECMA_three=C:\\dir\\YOEENV_three\r\n"), std::string::npos);
  EXPECT_NE(Read("yoe_three.ini").find("\r\nyoe_three.cfg\r\n"), std::string::npos);
  EXPECT_EQ(Read("yoe_three.cfg"), "cfg");
  EXPECT_EQ(Read("YOEENV_three"), "YRS_RAS1=ERROR >C:\\dir\\YOERAS1_three.log\r\n");
  // These two were written by the test itself, not by creation, so removal must leave them.
  before.insert("yoe_one.ini");
  before.insert("YOEENV_one");

  // A site file for instance two. It must be gone after removal for the final file set to match.
  Write("glb_YOE_two.txt", "IP:#1.2.3.4\r\n");
  EXPECT_TRUE(three->RemoveInstance());
  EXPECT_TRUE(two->RemoveInstance());
  // Removal deletes only names that carry the instance, so the shared yoe.cfg survives.
  EXPECT_EQ(Files(), before) << "exactly what creation made is gone; the template's yoe.cfg stays";
}

// Each name has a character outside letters, digits, '-' and '_', or is empty. None may create a
// file.
TEST_F(AgentInstances, NamesThatCannotBeFileNamesAreRefused) {
  CAgentObject base("C:\\dir\\yoe.ini");
  std::set<std::string> before = Files();
  for (const char* name : {"", "a b", "..\\up", "x/y", "semi;colon", "quote'", "dot.ted"})
    EXPECT_EQ(base.CreateInstanceFromTemplate(name, ""), nullptr) << name;
  EXPECT_EQ(Files(), before);
  // '_' passes only when allowUnderscore is set.
  EXPECT_TRUE(CAgentObject::IsUsableInstanceName("Inst-2", FALSE));
  EXPECT_TRUE(CAgentObject::IsUsableInstanceName("sub_1", TRUE));
}

// The instance's product template is removed, so the base cannot be opened and no template may
// appear.
TEST_F(AgentInstances, AnUnreadableBaseLeavesNoTemplate) {
  Write("yoe_one.ini", "[Identity]\r\nVrxTask=one\r\nVrxProd=YOE\r\nVrxVers=350\r\n[Instance]\r\n");
  CAgentObject one("C:\\dir\\yoe_one.ini");
  fs::remove(dir / "yoe.ini");
  ASSERT_TRUE(one.IsInstance());
  EXPECT_EQ(one.CreateInstanceFromTemplate("two", ""), nullptr);
  EXPECT_FALSE(fs::exists(dir / "yoe_two.ini"));
}

// Runs one table row per Service= rule: a '@' path kept, an old instance replaced, and the log
// agent's StartUpParms.
TEST_F(AgentInstances, ServiceLinesAndProductRules) {
  struct {
    const char* name;
    const char* product;
    const char* serviceLine;
    const char* extra;
    const char* expectedLine;
  } cases[] = {
      {"KeepsAMarkedPath", "YOE", "Service=@PRODUCTDIR@\\yoecma.exe", "", "Service=@PRODUCTDIR@\\yoecma.exe"},
      {"ReplacesTheOldInstance", "YOE", "Service=yoecma_one.exe", "", "Service=yoecma_two.exe"},
      {"LogAgentParms", "YUX", "Service=yuxcma.exe", "StartUpParms=old\r\n", "StartUpParms=two"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Write("agent.ini", std::string("[Identity]\r\nVrxTask=Primary\r\nVrxProd=") + c.product +
                           "\r\nVrxVers=350\r\n[Template]\r\n" + c.serviceLine + "\r\n" + c.extra);
    CAgentObject base("C:\\dir\\agent.ini");
    // Creation allocates with new, and the unique_ptr frees it.
    std::unique_ptr<CAgentObject> made(base.CreateInstanceFromTemplate("two", ""));
    ASSERT_TRUE(made);
    EXPECT_NE(Read("agent_two.ini").find(std::string(c.expectedLine) + "\r\n"), std::string::npos) << Read("agent_two.ini");
    // Without this, the next case would find agent_two.ini and get nullptr.
    fs::remove(dir / "agent_two.ini");
  }
}

// Checks that values written into the XML are escaped, both during creation at the XML release and
// in a direct call.
TEST_F(AgentInstances, AppServerAgentGetsItsXmlEscaped) {
  Write("yja.ini", "[Identity]\r\nVrxTask=Primary\r\nVrxProd=YJA\r\nVrxVers=350\r\nYcqVers=V120\r\n[Template]\r\n");
  Write("yja.xml", "<agent\r\n  AgentID=\"x\"\r\n  JVMProfilingPort=\"1\"\r\n/>\r\n");
  CAgentObject base("C:\\dir\\yja.ini");
  std::unique_ptr<CAgentObject> made(base.CreateInstanceFromTemplate("web-1", "4711"));
  ASSERT_TRUE(made);
  EXPECT_EQ(Read("yja_web-1.xml"), "<agent\r\n  AgentID=\"web-1\"\r\n  JVMProfilingPort=\"4711\"\r\n/>\r\n");
  // A port that tries to close the attribute and add an element must come out escaped.
  ASSERT_TRUE(CAgentObject::WriteJavaAgentXml("C:\\dir", "a", "1\"/><x a=\"&"));
  EXPECT_EQ(Read("yja_a.xml"), "<agent\r\n  AgentID=\"a\"\r\n  JVMProfilingPort=\"1&quot;/&gt;&lt;x a=&quot;&amp;\"\r\n/>\r\n");
  // No yja.xml in that folder, so the call fails.
  EXPECT_FALSE(CAgentObject::WriteJavaAgentXml("C:\\nowhere", "a", "1"));
}

// Each database product removes only its own batch file. All four are rewritten first, so the
// check covers the others as well.
TEST_F(AgentInstances, DatabaseAgentRemovalDeletesItsOwnBatchFile) {
  struct {
    const char* product;
    const char* batch;
  } cases[] = {{"YBH", "Oracle_inst.bat"}, {"YBM", "Sybase_inst.bat"}, {"YBJ", "MSMSQL_inst.bat"}, {"YBK", "Informix_inst.bat"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.product);
    std::string code = c.product;
    Write(code + "_inst.ini", "[Identity]\r\nVrxTask=inst\r\nVrxProd=" + code + "\r\nVrxVers=350\r\nService=agent.exe\r\n");
    Write(code + "ENV", "x\r\n");
    Write("AGENT_inst.EXE", "p");
    for (const auto& other : cases) Write(other.batch, "rem\r\n");
    // RemoveInstance deletes the object, so it must come from new.
    auto* agent = new CAgentObject(CString("C:\\dir\\") + c.product + "_inst.ini");
    EXPECT_TRUE(agent->IsDatabaseAgent());
    EXPECT_TRUE(agent->RemoveInstance());
    // Only this product's batch file is gone.
    for (const auto& other : cases) EXPECT_EQ(fs::exists(dir / other.batch), &other != &c) << other.batch;
  }
}

// Runs the three cases traced at ReadEnvironment: two servers against one protocol sets the mark;
// one against one, or two against two, does not.
TEST_F(AgentInstances, HotStandbyMarkCountsServersAgainstProtocols) {
  struct {
    const char* families;
    const char* servers;
    BOOL mark;
  } cases[] = {{"IP.PIPE PORT:1918 SNA use:n IP use:n", "IP.PIPE:#1.1.1.1;IP.PIPE:#2.2.2.2", TRUE},
               {"IP.PIPE PORT:1918 SNA use:n IP use:n", "IP.PIPE:#1.1.1.1", FALSE},
               {"IP PORT:1918 IP.PIPE PORT:1918 SNA use:n", "IP:a;IP.PIPE:a", FALSE}};
  Write("yoe_i.ini", "[Identity]\r\nVrxTask=i\r\nVrxProd=YOE\r\nVrxVers=350\r\n");
  CAgentObject agent("C:\\dir\\yoe_i.ini");
  for (const auto& c : cases) {
    Write("YOEENV_i", std::string("YNW_FAMILIES=") + c.families + "\r\nVX_HSVLIST=" + c.servers + "\r\n");
    // The same object is reused, so each call must reset the mark.
    agent.ReadEnvironment();
    EXPECT_EQ(agent.IsHotStandby(), c.mark) << c.servers;
  }
}

// Exercises edit-file renaming by its '_'/'.' rules, the template title limits, and
// environment-file lookups.
TEST_F(AgentInstances, EditFilesTitleAndEnvValues) {
  Write("yoe_i.ini", "[Identity]\r\nVrxTask=i\r\nVrxProd=YOE\r\nVrxVers=350\r\n[Instance]\r\n"
                     "File1=cfg_template.ini notes.txt README\r\n");
  for (const char* f : {"cfg_template.ini", "notes.txt", "README"}) Write(f, f);
  CAgentObject inst("C:\\dir\\yoe_i.ini");
  SetCurrentDirectoryPath("C:\\dir");
  CStringArray names;
  for (const char* f : {"cfg_template.ini", "notes.txt", "README"}) names.Add(f);
  // The agent is an instance, so the names on the File1 line are renamed and the files copied.
  inst.CopyEditFilesForInstance("C:\\dir\\yoe_i.ini", "INST1", names);
  EXPECT_NE(Read("yoe_i.ini").find("File1=cfg_INST1.ini notes_INST1.txt README_INST1\r\n"), std::string::npos);
  EXPECT_EQ(Read("notes_INST1.txt"), "notes.txt");
  EXPECT_FALSE(fs::exists(dir / "tmpag"));

  CString title;
  CAgentObject base("C:\\dir\\yoe.ini");
  EXPECT_EQ(base.GetTemplateTitle(title), 12);
  // The instance file has no [Template] section, so the default limit of 20 comes back.
  EXPECT_EQ(inst.GetTemplateTitle(title), 20) << "no [Template] section";
  Write("YOEENV_i", "A=1\r\nVXAGF_HIST_DIR=x=C:\\hist\r\n");
  // The value after the last '=' is returned.
  EXPECT_EQ(inst.GetEnvFileValue("VXAGF_HIST_DIR"), "C:\\hist");
  EXPECT_EQ(inst.GetEnvFileValue("MISSING"), "");
}

// The standalone rewrite of a no-configure agent, then moving the overrides into a final [Local
// Settings] section.
TEST_F(AgentInstances, StandaloneAndOverrideRewrites) {
  Write("a.ini", "[Identity]\r\nVrxTask=Primary\r\nVrxProd=YOE\r\nVrxVers=350\r\n[NoC]\r\n[HTTP]\r\nHTTP:1920\r\n"
                 "[Local Settings]\r\nVXAGF_STANDALONE=N\r\n  YNW_FAMILIES=x\r\nYNW_PORTS=1\r\n\r\nKEEP=1\r\n"
                 "[Override Local Settings]\r\nA=1\r\nB=2\r\n[Override Local Settings]\r\nA=3\r\n");
  CAgentObject agent("C:\\dir\\a.ini");
  // The [NoC] section in the file marks the agent as not to be configured.
  ASSERT_TRUE(agent.IsNoConfigure());
  SetCurrentDirectoryPath("C:\\dir");
  F s;
  s.SetField(F::TcpipPort, "1918");
  // The rewritten file must drop the first [NoC], replace the families, stand-alone and ports
  // lines, and end with one [NoC].
  ASSERT_TRUE(agent.WriteStandaloneSettings("C:\\dir\\a.ini", s));
  EXPECT_EQ(Read("a.ini"),
            "[Identity]\r\nVrxTask=Primary\r\nVrxProd=YOE\r\nVrxVers=350\r\n[HTTP]\r\nHTTP:1920\r\n[Local Settings]\r\n"
            "YNW_FAMILIES=HTTP:1920 IP PORT:1918 SNA use:n IP.PIPE use:n\r\nVXAGF_STANDALONE=Y\r\n\r\nKEEP=1\r\n"
            "[Override Local Settings]\r\nA=1\r\nB=2\r\n[Override Local Settings]\r\nA=3\r\n[NoC]\r\n");
  EXPECT_FALSE(fs::exists(dir / "stemp.ini"));
  // Reads a.ini as just rewritten. A=3 replaces A=1, and the entries are sorted.
  ASSERT_TRUE(agent.MoveOverridesToLocalSettings("temp.ini"));
  EXPECT_EQ(Read("temp.ini"),
            "[Identity]\r\nVrxTask=Primary\r\nVrxProd=YOE\r\nVrxVers=350\r\n[HTTP]\r\nHTTP:1920\r\n[Local Settings]\r\n"
            "YNW_FAMILIES=HTTP:1920 IP PORT:1918 SNA use:n IP.PIPE use:n\r\nVXAGF_STANDALONE=Y\r\n\r\nKEEP=1\r\n"
            "[NoC]\r\n[Local Settings]\r\nA=3\r\nB=2\r\n");
}

// The prompt file is both input and output, so the testfile.txt path is exercised.
class PromptFiles : public AgentInstances {
 protected:
  PromptFiles() {
    vx::SetResourceModule("svcdesk");
    // The "; comment" line must be skipped and the "agent.cfg agent.cfg" pair taken.
    Write("p.ini", "[Identity]\r\nVrxTask=Primary\r\nVrxProd=YOE\r\nVrxVers=350\r\n[Ycqprompt Info]\r\n"
                   "; comment\r\nagent.cfg agent.cfg\r\n");
    SetCurrentDirectoryPath("C:\\dir");
  }
  // Queues one reply for the next dialog. Before typing, it records the text the dialog shows,
  // which the tests compare with the proposals. A null text cancels.
  void Answer(const char* text) {
    ui.OnDialog(129, [this, text](CDialog& d) {
      proposed.push_back(vx::headless::Session::Text(d, 1004).str());
      if (!text) return ui.Click(d, IDCANCEL);
      ui.Type(d, 1004, text);
      ui.Click(d, IDOK);
    });
  }
  vx::headless::Session ui;
  std::vector<std::string> proposed;
};

TEST_F(PromptFiles, QuestionsRewriteTheirValueLines) {
  Write("agent.cfg",
        "a\r\n# ycqprompt: Where is the log?\r\n# ycqprefix:LOG=\r\n# ycqsuffix:;\r\n# ycqdefault:agent.log\r\n"
        "LOG= 'C:\\old\\agent.log' ;\r\n# ycqprompt: Which port?\r\n# ycqprefix:PORT\r\n# ycqsuffix:;\r\nother line\r\nz\r\n");
  CAgentObject agent("C:\\dir\\p.ini");
  Answer("C:\\new");
  Answer("1918");
  ASSERT_TRUE(agent.RunPromptFiles());
  // The first proposal has its default file cut off. The second is empty because "other line" does
  // not match prefix PORT.
  EXPECT_EQ(proposed, (std::vector<std::string>{"C:\\old", ""}));
  EXPECT_EQ(Read("agent.cfg"),
            "a\r\n# ycqprompt: Where is the log?\r\n# ycqprefix:LOG=\r\n# ycqsuffix:;\r\n# ycqdefault:agent.log\r\n"
            "LOG= 'C:\\new\\agent.log' ;\r\n# ycqprompt: Which port?\r\n# ycqprefix:PORT\r\n# ycqsuffix:;\r\n"
            "PORT '1918' ;\r\nother line\r\nz\r\n");
  EXPECT_FALSE(fs::exists(dir / "testfile.txt"));
}

// A quoted answer is refused with one message; then a cancel must leave the file unchanged and the
// work copy removed.
TEST_F(PromptFiles, QuotesAreRefusedAndCancelKeepsTheFile) {
  std::string original = "# ycqprompt: Name?\r\n# ycqprefix:N=\r\nN='x'\r\n";
  Write("agent.cfg", original);
  CAgentObject agent("C:\\dir\\p.ini");
  Answer("it's");
  Answer(nullptr);
  // The second reply cancels, so the call fails.
  EXPECT_FALSE(agent.RunPromptFiles());
  EXPECT_EQ(Read("agent.cfg"), original);
  EXPECT_FALSE(fs::exists(dir / "testfile.txt"));
  // The one message box is the refusal of the quoted answer.
  EXPECT_EQ(ui.MessageBoxes().size(), 1u);
}

// The switcher double writes its arguments to the file named by ARGDUMP_FILE.
TEST_F(AgentInstances, JavaSwitchRunsTheSwitcherWithTheFile) {
  if (!vxtest::HaveProgram("ycqswjava")) GTEST_SKIP() << "the switcher of tests/doubles is not built";
  vxtest::TempDir out;
  // The variable is set only for the scope of this test.
  vxtest::ScopedEnv record("ARGDUMP_FILE", (out.path() / "args.txt").c_str());
  Write("j.ini", "[Identity]\r\nVrxTask=Primary\r\nVrxProd=YOE\r\nVrxVers=350\r\n[Java Switch File]\r\nC:\\x\\sw.txt\r\n");
  CAgentObject agent("C:\\dir\\j.ini");
  agent.RunJavaSwitch();
  // The switch file's name was moved into the template folder and passed after -f.
  EXPECT_EQ(vxtest::ReadFile(out.path() / "args.txt"), "-fC:\\dir\\sw.txt\n");
}

}  // namespace
