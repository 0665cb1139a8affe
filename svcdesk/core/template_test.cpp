// Reading product templates into component objects, the template rewrites, the instance
// rules and the forwarding to the service handles.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/file.h"
#include "platform/service.h"
#include "tests/support/test_root.h"
#include "svcdesk/core/service_config_object.h"

namespace {

// Creates the folder part of a Windows-style path, everything before the last backslash, and then
// writes the lines; a failed ASSERT here ends only this helper.
void Write(const char* path, const std::vector<std::string>& lines) {
  CString p(path);
  platform::CreateDirectoryTree(p.Left(p.ReverseFind('\\')).str());
  ASSERT_EQ(platform::RewriteTextFile(path, lines), ERROR_SUCCESS) << path;
}

// Defines a demand-start service, displayed as "Display <name>", so templates can name it and the
// component finds it.
void DefineService(const char* name) {
  SC_HANDLE scm = OpenSCManager(nullptr, nullptr, SC_MANAGER_ALL_ACCESS);
  ASSERT_NE(scm, nullptr);
  SC_HANDLE s = CreateService(scm, name, (std::string("Display ") + name).c_str(), SERVICE_ALL_ACCESS,
                              SERVICE_WIN32_OWN_PROCESS, SERVICE_DEMAND_START, SERVICE_ERROR_NORMAL, "C:\\bin\\x.exe",
                              nullptr, nullptr, nullptr, nullptr, nullptr);
  ASSERT_NE(s, nullptr) << name;
  CloseServiceHandle(s);
  CloseServiceHandle(scm);
}

// Every value a loaded component exposes, captured so table cases can compare them in one place.
struct Loaded {
  CString task, product, version, description, release, envName, startupParms, web, mainService;
  std::vector<std::string> subServices, envFiles;
  BOOL hasService = FALSE, hasStartupParms = FALSE, noc = FALSE, tmpl = FALSE, inst = FALSE, ycqenv = FALSE,
       prompts = FALSE, ss = FALSE, cfgParms = FALSE;
  DWORD startType = 0;
};

// Always writes the same template file, so each call replaces the previous template; the load must
// succeed.
Loaded LoadTemplate(const std::vector<std::string>& lines) {
  Write("C:\\P\\yxxqmg.ini", lines);
  CServiceConfigObject o;
  o.SetTemplatePath("C:\\P\\yxxqmg.ini");
  EXPECT_TRUE(o.Load());
  Loaded r;
  r.task = o.GetTask();
  r.product = o.GetProductCode();
  r.version = o.GetVersion();
  r.description = o.GetDescription();
  r.release = o.GetReleaseLevel();
  r.envName = o.GetEnvName();
  r.startupParms = o.GetStartupParms();
  r.web = o.GetWebEntry();
  r.hasService = o.HasService();
  r.mainService = o.GetServiceHandle() ? o.GetServiceHandle()->GetServiceName() : CString("<none>");
  for (INT_PTR i = 0; i < o.GetSubServiceCount(); ++i) r.subServices.push_back(o.GetSubService(i)->GetServiceName().str());
  for (const CString& e : o.GetEnvFiles()) r.envFiles.push_back(e.str());
  r.hasStartupParms = o.HasStartupParms();
  r.noc = o.IsNoConfigure();
  r.tmpl = o.IsTemplate();
  r.inst = o.IsInstance();
  r.ycqenv = o.WritesEnvFiles();
  r.prompts = o.HasPromptsInfo();
  r.ss = o.IsSS();
  r.cfgParms = o.ConfiguresStartupParms();
  r.startType = o.GetTemplateStartType();
  return r;
}

using Lines = std::vector<std::string>;

// The cases show the Identity rules. YcqDesc and YcqVers win over VrxDesc and VrxVers, and the
// release falls back to VrxVers. A key is found anywhere in its line and its value runs to the
// line's end, trailing blanks included, so VrxProd=YBH VrxVers=1 yields both values. Reading stops
// after seven hits. Section names ignore case, key names don't. Another header ends the section,
// and a repeated Identity section adds to it.
TEST(ProductTemplate, Identity) {
  vxtest::TestRoot root;
  struct Case {
    const char* name;
    Lines lines;
    const char *task, *product, *version, *description, *release, *envName;
  } cases[] = {
      {"YcqDesc and YcqVers preferred",
       {"[Identity]", "VrxTask=YOE", "VrxProd=YOE", "VrxVers=350", "VrxDesc=plain", "YcqDesc=Shown", "YcqVers=V351",
        "VrxEnv=yoeenv"},
       "YOE", "YOE", "350", "Shown", "V351", "yoeenv"},
      {"release level falls back to VrxVers", {"[identity]", "VrxDesc=plain", "VrxVers=350"}, "", "", "350", "plain",
       "350", ""},
      {"text before the key ignored, trailing blanks kept", {"  [Identity]  ", "  VrxTask=abc  "}, "abc  ", "", "", "",
       "", ""},
      {"seven hits end the read", {"[Identity]", "VrxTask=a", "VrxTask=b", "VrxTask=c", "VrxTask=d", "VrxTask=e",
        "VrxTask=f", "VrxTask=g", "VrxEnv=never"}, "g", "", "", "", "", ""},
      {"two keys on one line", {"[Identity]", "VrxProd=YBH VrxVers=1"}, "", "YBH VrxVers=1", "1", "", "1", ""},
      {"section ends at the next header", {"[Identity]", "VrxTask=t", "[Other]", "VrxProd=no"}, "t", "", "", "", "", ""},
      {"a second Identity section adds", {"[Identity]", "VrxTask=t", "[Other]", "[Identity]", "VrxProd=P2"}, "t", "P2",
       "", "", "", ""},
      {"keys keep their case", {"[Identity]", "vrxtask=lower"}, "", "", "", "", "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Loaded r = LoadTemplate(c.lines);
    EXPECT_EQ(r.task, c.task);
    EXPECT_EQ(r.product, c.product);
    EXPECT_EQ(r.version, c.version);
    EXPECT_EQ(r.description, c.description);
    EXPECT_EQ(r.release, c.release);
    EXPECT_EQ(r.envName, c.envName);
  }
}

// Add= lines name sections whose Name= line must start the line. The first service that exists
// becomes the main handle; later ones become sub-services, and missing ones are dropped. @VrxTask@
// is replaced once, in any case. startupparms is read in any case from any section, the last one
// wins, and its value starts after the first '='.
TEST(ProductTemplate, ServicesFlagsEnvFilesAndHttp) {
  vxtest::TestRoot root;
  // inst1_x_@vrxtask@ is defined literally because only the first marker is replaced.
  for (const char* s : {"SvcA_main", "SvcB_sub", "inst1_agent", "inst1_x_@vrxtask@"}) DefineService(s);
  struct Case {
    const char* name;
    Lines lines;
    const char* mainService;
    std::vector<std::string> subs;
    const char* startupParms;
    BOOL hasStartupParms;
  } cases[] = {
      {"header case differs, first is the main service",
       {"[Services]", "  Add=SvcA  ", "", "Add=SvcB", "[svca]", "Name=SvcA_main", "[SVCB]", "Name=SvcB_sub"},
       "SvcA_main", {"SvcB_sub"}, "", FALSE},
      {"Name= with a leading blank is not read", {"[Services]", "Add=A", "[A]", " Name=SvcA_main"}, "<none>", {}, "",
       FALSE},
      {"task marker replaced once, any case",
       {"[Identity]", "VrxTask=inst1", "[Services]", "Add=A", "Add=B", "[A]", "Name=@VrxTask@_agent", "[B]",
        "Name=@VRXTASK@_x_@vrxtask@"},
       "inst1_agent", {"inst1_x_@vrxtask@"}, "", FALSE},
      {"missing sub-service dropped, start-up parameters read",
       {"[Services]", "Add=A", "Add=Gone", "[A]", "Name=SvcA_main", "startupparms=-a  -b", "[Gone]", "Name=nothing",
        "STARTUPPARMS=later=wins"},
       "SvcA_main", {}, "later=wins", TRUE},
      {"no Services section", {"[Identity]", "VrxTask=t"}, "<none>", {}, "", FALSE},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Loaded r = LoadTemplate(c.lines);
    EXPECT_EQ(r.mainService, c.mainService);
    EXPECT_EQ(r.hasService, std::string(c.mainService) != "<none>");
    EXPECT_EQ(r.subServices, c.subs);
    EXPECT_EQ(r.startupParms, c.startupParms);
    EXPECT_EQ(r.hasStartupParms, c.hasStartupParms);
  }

  // Each flag header is recognised in any case and with surrounding blanks, even with lines after
  // it; StartManual makes the template start type demand start.
  Loaded flags = LoadTemplate({"[noc]", "  [Template]", "[INSTANCE]", "[YCQENV]", "[Ycqprompt Info]", "[SS]",
                               "[Configure StartUpParms]", "x", "  [StartManual]  "});
  EXPECT_TRUE(flags.noc && flags.tmpl && flags.inst && flags.ycqenv && flags.prompts && flags.ss && flags.cfgParms);
  EXPECT_EQ(flags.startType, SERVICE_DEMAND_START);
  // A commented-out header is no section, so every flag stays off and the start type is auto
  // start.
  Loaded none = LoadTemplate({"[Identity]", "VrxTask=t", "; [StartManual]"});
  EXPECT_FALSE(none.noc || none.tmpl || none.inst || none.ycqenv || none.prompts || none.ss || none.cfgParms);
  EXPECT_EQ(none.startType, SERVICE_AUTO_START);

  // Lines are trimmed and a blank line is skipped, but reading stops at the ; line until the next
  // ENV_Files header, so never is left out and third is added.
  Loaded env = LoadTemplate({"[ENV_Files]", " yoeenv|Windows agent ", "", "second", "; comment", "never",
                             "[ENV_Files]", "third"});
  EXPECT_EQ(env.envFiles, (std::vector<std::string>{"yoeenv|Windows agent", "second", "third"}));

  // HTTP takes the first non-blank line, trimmed. A header right after it gives an empty entry,
  // and a ; line gives nothing, leaving a later HTTP section to supply the entry.
  EXPECT_EQ(LoadTemplate({"[HTTP]", "", "  http://host/page  ", "later"}).web, "http://host/page");
  EXPECT_EQ(LoadTemplate({"[HTTP]", "[Other]", "x"}).web, "");
  EXPECT_EQ(LoadTemplate({"[HTTP]", "; none", "[HTTP]", "second"}).web, "second");
}

// A missing template fails to load, reads as active and refuses new start-up parameters; no file
// is created.
TEST(ProductTemplate, UnreadableTemplate) {
  vxtest::TestRoot root;
  CServiceConfigObject o;
  o.SetTemplatePath("C:\\P\\missing.ini");
  EXPECT_FALSE(o.Load());
  EXPECT_FALSE(o.IsInactive());
  EXPECT_FALSE(o.SetStartupParms("-x"));
  EXPECT_FALSE(platform::FileExists("C:\\P\\missing.ini"));
}

// Setting the parameters rewrites the template: the matched key line becomes StartUpParms=<value>
// in that spelling, the other lines stay, and the file is written with CRLF endings.
TEST(ProductTemplate, StartupParmsRewrite) {
  vxtest::TestRoot root;
  Write("C:\\P\\yxxqmg.ini", {"[Services]", "Add=A", "[A]", "Name=x", "startupparms=old", "Other=1"});
  CServiceConfigObject o;
  o.SetTemplatePath("C:\\P\\yxxqmg.ini");
  ASSERT_TRUE(o.Load());
  EXPECT_EQ(o.GetStartupParms(), "old");
  ASSERT_TRUE(o.SetStartupParms("-new  args"));
  EXPECT_EQ(o.GetStartupParms(), "-new  args");
  std::string bytes;
  ASSERT_EQ(platform::ReadFileBytes("C:\\P\\yxxqmg.ini", bytes), ERROR_SUCCESS);
  EXPECT_EQ(bytes, "[Services]\r\nAdd=A\r\n[A]\r\nName=x\r\nStartUpParms=-new  args\r\nOther=1\r\n");

  // A template without the key keeps its single line, yet the call still succeeds.
  Write("C:\\P\\none.ini", {"[Identity]"});
  o.SetTemplatePath("C:\\P\\none.ini");
  ASSERT_TRUE(o.SetStartupParms("-x"));
  ASSERT_EQ(platform::ReadFileBytes("C:\\P\\none.ini", bytes), ERROR_SUCCESS);
  EXPECT_EQ(bytes, "[Identity]\r\n");
}

// An instance file is <parent>_<suffix>.ini next to its parent. A parent marked Template or
// Instance gives an instance template; an unmarked or missing parent makes an orphan. An Inactive
// instance, a name without an underscore, or a file itself marked Template is neither.
TEST(ProductTemplate, InstanceRules) {
  vxtest::TestRoot root;
  struct Case {
    const char* name;
    const char* path;
    Lines lines;
    const char* parent;  // the file the name points at, or nullptr
    Lines parentLines;
    BOOL hasInstanceTemplate;
    BOOL orphan;
  } cases[] = {
      {"instance of a template", "C:\\D\\ybhqmg_one.ini", {"[Identity]"}, "C:\\D\\ybhqmg.ini", {" [template] "}, TRUE,
       FALSE},
      {"parent marked as an instance", "C:\\D\\ybhqmg_one.ini", {"[Identity]"}, "C:\\D\\ybhqmg.ini", {"[Instance]"},
       TRUE, FALSE},
      {"parent without the mark", "C:\\D\\ybhqmg_one.ini", {"[Identity]"}, "C:\\D\\ybhqmg.ini", {"[Identity]"}, FALSE,
       TRUE},
      {"parent gone", "C:\\D\\ybhqmg_one.ini", {"[Identity]"}, nullptr, {}, FALSE, TRUE},
      {"inactive instance is no orphan", "C:\\D\\ybhqmg_one.ini", {"[Inactive]"}, nullptr, {}, FALSE, FALSE},
      {"no underscore", "C:\\D\\ybhqmg.ini", {"[Identity]"}, nullptr, {}, FALSE, FALSE},
      {"a template itself", "C:\\D\\ybhqmg_one.ini", {"[Template]"}, "C:\\D\\ybhqmg.ini", {"[Template]"}, FALSE,
       FALSE},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The parent is deleted before each case, so a case without one finds it gone.
    platform::DeleteFile("C:\\D\\ybhqmg.ini");
    Write(c.path, c.lines);
    if (c.parent) Write(c.parent, c.parentLines);
    CServiceConfigObject o;
    o.SetTemplatePath(c.path);
    ASSERT_TRUE(o.Load());
    EXPECT_EQ(o.HasInstanceTemplate(), c.hasInstanceTemplate);
    EXPECT_EQ(o.IsOrphanInstance(), c.orphan);
  }
}

// A service handle that records what the component asked of it.
class FakeHandle : public CServiceHandle {
 public:
  void SetStateText(CString t) override { state = t; }
  CString GetStateText() override { return state; }
  CString GetDisplayName() override { return "Varnix Fake"; }
  CString GetServiceName() override { return "Fake"; }
  // Counts stop calls and returns a result the test can switch.
  BOOL Stop() override { ++stops; return stopResult; }
  BOOL IsStarted() override { return TRUE; }
  BOOL IsStopped() override { return FALSE; }
  // Reports 3, so the value the component passes on can be checked.
  BOOL GetStartType(DWORD& t) override { t = 3; return TRUE; }
  CString GetStartTypeText() override { return "Manual"; }
  BOOL SetStartType(DWORD t) override { startType = t; return setResult; }
  CString GetExecutableName() override { return "fake"; }
  CString GetExecutablePath() override { return "C:\\fake.exe"; }
  CString GetMachineName() override { return ""; }
  void RefreshState() override {}
  BOOL SetLogOnAccount(CString a, CString) override { account = a; return TRUE; }
  CString state = "Stopped", account;
  DWORD startType = 0;
  int stops = 0;
  BOOL stopResult = TRUE, setResult = TRUE;
};

// A component without a service: texts are empty, the start type is -1, every action fails, and
// Unconfigure returns without effect.
TEST(ComponentForwarding, WithoutAServiceEverythingIsNothing) {
  vxtest::TestRoot root;
  CServiceConfigObject o;
  EXPECT_EQ(o.GetStateText(), "");
  EXPECT_EQ(o.GetStartTypeText(), "");
  EXPECT_EQ(o.GetStartType(), -1);
  EXPECT_FALSE(o.Start(TRUE));
  EXPECT_FALSE(o.Stop());
  EXPECT_FALSE(o.SetStartType(2));
  EXPECT_FALSE(o.IsRunning());
  EXPECT_FALSE(o.SetLogOnAccount("user", "pw"));
  o.Unconfigure();  // nothing at all: no library is looked for
  EXPECT_FALSE(o.HasService());
}

TEST(ComponentForwarding, LogOnAccountMadeLocal) {
  vxtest::TestRoot root;
  struct Case {
    const char *in, *sent;
  } cases[] = {{"user", ".\\user"}, {"\\user", ".\\user"}, {".\\user", ".\\user"}, {"DOM\\user", "DOM\\user"},
               {"", ""}, {".x", ".x"}};
  for (const Case& c : cases) {
    auto* h = new FakeHandle;
    CServiceConfigObject o(h);
    EXPECT_EQ(o.GetDescription(), "Varnix Fake");
    EXPECT_TRUE(o.SetLogOnAccount(c.in, "secret"));
    EXPECT_EQ(h->account, c.sent) << c.in;
  }
}

// The start type is read from the main handle. When the handle fails SetStartType or Stop, the
// component call fails too, and Stop reaches the handle exactly once.
TEST(ComponentForwarding, StartTypeAndStopReachTheMainHandleFirst) {
  vxtest::TestRoot root;
  auto* h = new FakeHandle;
  CServiceConfigObject o(h);
  EXPECT_EQ(o.GetStartType(), 3);
  EXPECT_TRUE(o.SetStartType(2));
  EXPECT_EQ(h->startType, 2u);
  h->setResult = FALSE;
  EXPECT_FALSE(o.SetStartType(4));
  h->stopResult = FALSE;
  EXPECT_FALSE(o.Stop());
  EXPECT_EQ(h->stops, 1);
}

}  // namespace

namespace {

// The start-up parameters reach the service program split at blanks.
TEST(ComponentStart, StartupParmsBecomeArguments) {
  vxtest::TestRoot root;
  std::string args = (root.path() / "args.txt").string();
  SC_HANDLE scm = OpenSCManager(nullptr, nullptr, SC_MANAGER_ALL_ACCESS);
  ASSERT_NE(scm, nullptr);
  // The service program writes its arguments to args.txt, so they can be read back line by line.
  std::string image = "testsvc.exe -argsfile " + args;
  SC_HANDLE s = CreateService(scm, "Varnix_Args", "Varnix Args", SERVICE_ALL_ACCESS, SERVICE_WIN32_OWN_PROCESS,
                              SERVICE_DEMAND_START, SERVICE_ERROR_NORMAL, image.c_str(), nullptr, nullptr, nullptr,
                              nullptr, nullptr);
  ASSERT_NE(s, nullptr);
  CloseServiceHandle(s);
  CloseServiceHandle(scm);
  // Leading blanks and runs of blanks collapse, so the program receives -a, -b and c.
  Write("C:\\P\\yxxqmg.ini", {"[Services]", "Add=A", "[A]", "Name=Varnix_Args", "STARTUPPARMS=  -a   -b c"});
  CServiceConfigObject o;
  o.SetTemplatePath("C:\\P\\yxxqmg.ini");
  ASSERT_TRUE(o.Load());
  ASSERT_TRUE(o.Start(TRUE));
  // After a successful start, the component reports the started text and says it is running.
  EXPECT_EQ(o.GetStateText(), "Started");
  EXPECT_TRUE(o.IsRunning());
  std::vector<std::string> lines;
  ASSERT_EQ(platform::ReadTextLines(args, lines), ERROR_SUCCESS);
  ASSERT_GE(lines.size(), 3u);
  // Only the last three lines are compared, since the file may hold earlier lines.
  EXPECT_EQ(std::vector<std::string>(lines.end() - 3, lines.end()), (std::vector<std::string>{"-a", "-b", "c"}));
  EXPECT_TRUE(o.Stop());
}

}  // namespace
