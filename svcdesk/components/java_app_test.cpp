// Java applications: the two file layouts by release, the runtime file's properties, the
// java command line rewrite, the CLASSPATH merge, instances end to end in a temporary
// install folder, and the launch through the batch interpreter (the Java launcher double,
// and the machine's java when it has one).
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <set>
#include <thread>

#include "framework/headless.h"
#include "platform/root.h"
#include "svcdesk/components/client_dialogs/app_instance_dialog.h"
#include "svcdesk/components/client_dialogs/parm_edit_dialog.h"
#include "svcdesk/components/java_app_object.h"
#include "svcdesk/components/line_tokenizer.h"
#include "svcdesk/core/current_dir.h"
#include "tests/support/files.h"
#include "tests/support/programs.h"
#include "tests/support/scoped.h"
#include "tests/support/test_root.h"

namespace {

namespace fs = std::filesystem;
using S = vx::headless::Session;

// Builds an app .ini: the Identity section for task Java_YXW, product YXW and the description,
// then a YcqVers line only when a release is given, a blank line, and the caller's sections. An
// empty release is how the -1 row of LayoutsByRelease gets an .ini with no release at all.
std::string AppIni(const std::string& release, const std::string& extra) {
  return "[Identity]\r\nVrxTask=Java_YXW\r\nVrxProd=YXW\r\nYcqDesc=Varnix Desktop Client\r\n" +
         (release.empty() ? std::string() : "YcqVers=" + release + "\r\n") + "\r\n" + extra;
}

// Sections of the newer layout. The tests read and write the launch file as yxw.bat in the install
// folder, and an instance's .ini keeps C:\elsewhere with a suffixed name. So the folder written
// here is not where the file is expected to be.
constexpr const char* kLaunchSections =
    "[Launch Application]\r\nC:\\elsewhere\\yxw.bat\r\n[Java Parameter File]\r\nyxwparm.txt\r\n";
// Sections of the older layout: the loader marker, the environment, switch, runtime and trace
// files, and yxwjava.bat as the launch file. All are bare names that the tests expect resolved
// against C:\VPQ.
constexpr const char* kOldSections =
    "[Java Loader Application]\r\n[Java Environment File]\r\nyxwenv.txt\r\n[Java Switch File]\r\nyxwsw.txt\r\n"
    "[Java Runtime File]\r\nyxwrt.txt\r\n[Java Trace File]\r\nyxwtrace.env\r\n"
    "[Launch Application]\r\nyxwjava.bat\r\n";
// A classpath line of three jars (one under a folder, one after a blank). A java line of three -D
// properties, the main class and an error redirect. ReadJavaSwitches splits this java line into
// four switches and three properties.
constexpr const char* kLaunchFile =
    "@echo off\r\n@set CLASSPATH=%CLASSPATH%;aaa.jar;.\\classes\\bbb.jar; ccc.jar\r\n"
    "%javarec% -Dvpq.http.url.host=vpqhost -Dynb.trace.file=C:\\VPQ\\LOGS\\yxw.log -Dx=1 vpq.Main "
    "2> C:\\VPQ\\LOGS\\vpqerror.log\r\n";

// Each test gets a fresh root whose drive folder VPQ is C:\VPQ for the object under test, so dir
// and the "C:\\VPQ\\" paths name the same files.
class JavaApps : public ::testing::Test {
 protected:
  JavaApps() {
    dir = root.Drive() / "VPQ";
    fs::create_directories(dir / "LOGS");
    Write("yxw.bat", kLaunchFile);
    // The parameter file in its "|" layout with one entry, my.prop, which the instance dialog
    // offers as the first row of its parameter list.
    Write("yxwparm.txt", "Name|Type|Default|Description\r\nmy.prop|str|dflt|My property\r\n");
  }
  void Write(const std::string& name, const std::string& text) { vxtest::WriteFile(dir / name, text); }
  std::string Read(const std::string& name) const { return vxtest::ReadFile(dir / name); }
  // Only regular files count, so the LOGS folder never shows up. The instance tests compare these
  // sets to show that a refused or cancelled creation, and a deletion, leave no file behind.
  std::set<std::string> Files() const {
    std::set<std::string> names;
    for (const auto& e : fs::directory_iterator(dir))
      if (e.is_regular_file()) names.insert(e.path().filename().string());
    return names;
  }
  // The .ini is written first because the object reads it while it is constructed, and acts on its
  // Copy Agent Init section then too.
  std::unique_ptr<CJavaAppObject> App(const std::string& release, const std::string& sections = kLaunchSections,
                                      const std::string& file = "yxwapp.ini") {
    Write(file, AppIni(release, sections));
    return std::make_unique<CJavaAppObject>(CString(("C:\\VPQ\\" + file).c_str()), FALSE);
  }
  // Polls up to 200 times, 50 ms apart, about ten seconds, because a launch returns before the
  // started program has written its files. An empty text matches any content, so the default waits
  // only for the file to exist.
  static bool WaitFor(const fs::path& file, const std::string& text = {}) {
    for (int i = 0; i < 200; ++i) {
      if (fs::exists(file) && vxtest::ReadFile(file).find(text) != std::string::npos) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
  }

  vxtest::TestRoot root;
  CCurrentDirectoryGuard back;
  // The headless session; a handler given to OnDialog must be in place before the call that opens
  // that dialog.
  S ui;
  fs::path dir;
};

// The release number is YcqVers without its V. From 180 on, the launch file itself carries the
// switches and environment; below 180, the runtime, trace and switch files do.
TEST_F(JavaApps, LayoutsByRelease) {
  struct Row {
    const char* name;
    const char* release;
    int number;
    bool launchLayout;
  } rows[] = {{"V180 keeps its settings on the java line", "V180", 180, true},
              {"V179 keeps them in the runtime file", "V179", 179, false},
              {"no release is -1, the runtime file", "", -1, false}};
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    // Every row has the same sections, the old files plus a parameter file, so only YcqVers
    // decides the layout.
    auto app = App(r.release, std::string(kOldSections) + "[Java Parameter File]\r\nyxwparm.txt\r\n");
    EXPECT_EQ(app->GetReleaseNumber(), r.number);
    EXPECT_FALSE(app->IsService());
    EXPECT_TRUE(app->IsJavaComponent());
    EXPECT_TRUE(app->IsApplication());
    EXPECT_EQ(app->GetProductCode(), "YXW");
    EXPECT_EQ(app->GetDescription(), "Varnix Desktop Client");
    EXPECT_EQ(app->GetLaunchFile(), "C:\\VPQ\\yxwjava.bat");
    EXPECT_EQ(app->GetSwitchesFile(), r.launchLayout ? "C:\\VPQ\\yxwjava.bat" : "C:\\VPQ\\yxwrt.txt");
    EXPECT_EQ(app->GetEnvFilePath(), r.launchLayout ? "C:\\VPQ\\yxwjava.bat" : "C:\\VPQ\\yxwtrace.env");
    EXPECT_EQ(app->GetJavaSwitchFile(), r.launchLayout ? "" : "C:\\VPQ\\yxwsw.txt");
    EXPECT_EQ(app->GetRuntimeFileName(), r.launchLayout ? "" : "yxwrt.txt");
  }
  // From 180 every app .ini is a Java loader; below, only one that says so.
  EXPECT_TRUE(App("V180", "[Other]\r\n")->IsJavaComponent());
  EXPECT_FALSE(App("V179", "[Other]\r\n")->IsJavaComponent());
  // A missing section is made absolute all the same: the install folder and a backslash.
  EXPECT_EQ(App("V179", "[Other]\r\n")->GetJavaRuntimeFile(), "C:\\VPQ\\");
}

// A V196 app reads its settings from yxw.bat: the host and trace log come from the -D properties.
// The classpath entries come as written but without .jar, so " ccc.jar" counts and .\classes\bbb
// keeps its folder. With no [Java Instance] section the app is a plain application, not an
// instance template.
TEST_F(JavaApps, LaunchSettingsFromTheJavaLine) {
  auto app = App("V196");
  EXPECT_EQ(app->GetServerHost(), "vpqhost");
  EXPECT_EQ(app->GetTraceLogName(), "C:\\VPQ\\LOGS\\yxw.log");
  ASSERT_EQ(app->GetClasspathJars().GetSize(), 3);
  EXPECT_EQ(app->GetClasspathJars()[1], ".\\classes\\bbb");
  EXPECT_TRUE(app->IsPlainApplication());
  EXPECT_FALSE(app->IsInstance());

  Write("yxw.bat", "@SET CLASSPATH=%CLASSPATH%;a.jar\r\n");  // @SET in capitals is not the classpath line
  // Without a lowercase "@set CLASSPATH" line there are no jars, and the read reports false.
  EXPECT_FALSE(App("V196")->ReadClasspathJars());
}

// The edited properties and jar lists go back into yxw.bat. x becomes 5, and the new property goes
// after the last -D, before the main class. ddd is appended. AAA already exists as aaa.jar, so it
// is not added. The blank before ccc.jar does not stop its removal.
TEST_F(JavaApps, JavaLineRewrite) {
  auto app = App("V196");
  CStringArray switches, names, values, add, remove;
  app->ReadJavaSwitches(switches, names, values, app->GetLaunchFile());
  ASSERT_EQ(switches.GetSize(), 4);
  EXPECT_EQ(switches[3], "C:\\VPQ\\LOGS\\vpqerror.log");
  ASSERT_EQ(names.GetSize(), 3);
  EXPECT_EQ(names[2], "x");
  EXPECT_EQ(values[2], "1");
  values[2] = "5";
  names.Add("ynb.trace.params");
  values.Add("-a -b");
  add.Add("ddd");
  add.Add("AAA");
  remove.Add("ccc");
  remove.Add("bbb");  // written with a folder: never matched
  app->WriteJavaSwitches(switches, names, values, add, remove);
  EXPECT_EQ(Read("yxw.bat"),
            "@echo off\r\n@set CLASSPATH=%CLASSPATH%;aaa.jar;.\\classes\\bbb.jar;ddd.jar\r\n"
            "%javarec% -Dvpq.http.url.host=vpqhost -Dynb.trace.file=C:\\VPQ\\LOGS\\yxw.log -Dx=5 "
            "-Dynb.trace.params=\"-a -b\" vpq.Main 2> C:\\VPQ\\LOGS\\vpqerror.log\r\n");
  // A value holding a blank is quoted, and the quoted form is also written back into the caller's
  // values array.
  EXPECT_EQ(values[3], "\"-a -b\"");
  // No tmprp.txt may remain in the install folder after the rewrite.
  EXPECT_FALSE(fs::exists(dir / "tmprp.txt"));

  // Without any -D the properties go in front of the whole line; a quoted value stays.
  Write("yxw.bat", "java vpq.Main\r\n");
  switches.RemoveAll();
  names.RemoveAll();
  values.RemoveAll();
  names.Add("ynb.trace.params");
  values.Add("\"-a\" -b");
  app->WriteJavaSwitches(switches, names, values, CStringArray(), CStringArray());
  // The property goes at the front with a leading blank. A value that already begins with a quote
  // gets no quotes added.
  EXPECT_EQ(Read("yxw.bat"), " -Dynb.trace.params=\"-a\" -b java vpq.Main\r\n");
}

// FindJarEntry ignores case and an optional .jar, but an entry with a folder never matches a bare
// name; -1 means not found.
TEST_F(JavaApps, FindJarEntryAndTheBatchJarStep) {
  CStringArray jars;
  jars.Add("abc");
  jars.Add("x");
  struct Row {
    const char* entry;
    int index;
  } rows[] = {{"x.jar", 1}, {"ABC.jar", 0}, {".\\classes\\x.jar", -1}, {"abc", 0}, {"y.jar", -1}};
  for (const Row& r : rows) EXPECT_EQ(FindJarEntry(r.entry, jars), r.index) << r.entry;

  auto app = App("V196");
  CStringArray add, remove;
  add.Add("EEE");
  remove.Add("aaa");
  // Only the classpath changes: aaa goes, EEE is appended in lower case as eee.jar, and ccc.jar is
  // written without its blank.
  EXPECT_FALSE(app->AddProductJar(add, remove));
  EXPECT_NE(Read("yxw.bat").find("@set CLASSPATH=%CLASSPATH%;.\\classes\\bbb.jar;ccc.jar;eee.jar\r\n"),
            std::string::npos);
}

TEST_F(JavaApps, RuntimeFileProperties) {
  Write("yxwrt.txt", "* comment\r\n!SET -sa=1\r\n-s\"b=x y\"\r\n-sc=\"q r\"\r\nKEEP\r\n!JAVA -Dold=1\r\n");
  auto app = App("V179", kOldSections);
  CStringArray names, values;
  app->ReadRuntimeProperties(names, values);
  // Only the -s lines under !SET count as properties: three of them, a, b and c.
  ASSERT_EQ(names.GetSize(), 3);
  EXPECT_EQ(names[0], "a");
  EXPECT_EQ(values[0], "1");
  EXPECT_EQ(values[1], "x y");        // quotes round the whole switch go
  EXPECT_EQ(values[2], "\"q r\"");    // quotes round the value only stay
  names.RemoveAt(2);
  values.RemoveAt(2);
  app->WriteRuntimeProperties(names, values);
  // The rewrite keeps every other line in its place and writes a new !SET block at the end, with
  // -sb=x y unquoted despite its blank.
  EXPECT_EQ(Read("yxwrt.txt"), "* comment\r\nKEEP\r\n!JAVA -Dold=1\r\n!SET -sa=1\r\n-sb=x y\r\n");

  // The !JAVA block is the switch part: properties of the older layout.
  CStringArray switches;
  // Read from the runtime file, the switches are the -D lines after !JAVA, here one property, old.
  app->ReadJavaSwitches(switches, names, values, app->GetJavaRuntimeFile());
  ASSERT_EQ(names.GetSize(), 1);
  EXPECT_EQ(names[0], "old");

  // The Java environment file describes the variables that can be added.
  Write("yxwenv.txt", "a.b first  variable\r\n skipped line\r\nalone\r\n\r\n");
  CStringArray described, descriptions;
  // Each line is a name, then after its first blank the rest as the description. Lines that start
  // with a blank, and empty lines, are skipped. A name on its own gets an empty description.
  app->ReadVariableDescriptions(described, descriptions);
  ASSERT_EQ(described.GetSize(), 2);
  EXPECT_EQ(descriptions[0], "first  variable");
  EXPECT_EQ(described[1], "alone");
  EXPECT_EQ(descriptions[1], "");

  Write("yxwrt.txt", "!JAVA -Dx=1\r\n");
  names.RemoveAll();
  values.RemoveAll();
  // A !JAVA line on its own opens no !SET block, so there are no runtime properties.
  app->ReadRuntimeProperties(names, values);
  EXPECT_EQ(names.GetSize(), 0);
}

// A leading delimiter yields an empty first token, and quotes protect the blank inside "b=x y" and
// stay in the token. A used-up text keeps yielding "". TrimBlanks removes spaces only. StripQuotes
// acts only when the trimmed text starts with a quote, and cuts from the last quote on.
TEST_F(JavaApps, TokenizerAndTrimming) {
  CLineTokenizer t(" !SET -sa=1 -s\"b=x y\"", " ");
  EXPECT_EQ(t.NextQuotedToken(), "");
  EXPECT_EQ(t.NextQuotedToken(), "!SET");
  EXPECT_EQ(t.NextQuotedToken(), "-sa=1");
  EXPECT_EQ(t.NextQuotedToken(), "-s\"b=x y\"");
  EXPECT_EQ(t.NextQuotedToken(), "");
  EXPECT_EQ(TrimBlanks("  a\t "), "a\t");
  EXPECT_EQ(TrimBlanks("   "), "");
  EXPECT_EQ(StripQuotes(" \"x y\" z"), "x y");
  EXPECT_EQ(StripQuotes("x\"y\""), "x\"y\"");
}

// After the ; comment, each Copy Agent Init line names a source and a destination, copied when the
// object is built. A destination outside C:\VPQ, whether reached through .. or named outright, is
// not written.
TEST_F(JavaApps, CopyAgentInitStaysInsideTheInstallFolder) {
  Write("src.txt", "agent init");
  fs::create_directories(root.Drive() / "other");
  auto app = App("V196", std::string(kLaunchSections) +
                             "[Copy Agent Init]\r\n; comment\r\nC:\\VPQ\\src.txt C:\\VPQ\\copy.txt\r\n"
                             "C:\\VPQ\\src.txt C:\\VPQ\\..\\other\\escaped.txt\r\n"
                             "C:\\VPQ\\src.txt C:\\other\\outside.txt\r\n");
  EXPECT_EQ(Read("copy.txt"), "agent init");
  EXPECT_FALSE(fs::exists(root.Drive() / "other" / "escaped.txt"));
  EXPECT_FALSE(fs::exists(root.Drive() / "other" / "outside.txt"));
}

TEST_F(JavaApps, SwitcherAndSettingsReport) {
  ASSERT_TRUE(vxtest::HaveProgram("ycqswjava"));
  fs::path args = root.path() / "switcher.txt";
  // ycqswjava is a test program that writes its arguments, one per line, to the file named by
  // ARGDUMP_FILE. ConfigureJava passes it -f and the switch file.
  vxtest::ScopedEnv record("ARGDUMP_FILE", args.string().c_str());
  auto app = App("V179", kOldSections);
  app->ConfigureJava();  // waits for the switcher
  EXPECT_EQ(vxtest::ReadFile(args), "-f\nC:\\VPQ\\yxwsw.txt\n");

  app->WriteSettingsReport("C:\\VPQ\\report.txt");
  EXPECT_FALSE(fs::exists(dir / "report.txt"));  // no level file, no report
  Write("yxwwicnw.lvl", "build 42\r\nlevel 7\r\n");
  // With yxwwicnw.lvl present, the report contains that file's lines verbatim.
  app->WriteSettingsReport("C:\\VPQ\\report.txt");
  std::string report = Read("report.txt");
  EXPECT_NE(report.find("\r\nbuild 42\r\nlevel 7\r\n"), std::string::npos) << report;
}

// The instance tests start from a V196 template whose .ini has a [Java Instance] section, which
// makes IsInstance true.
class JavaInstances : public JavaApps {
 protected:
  JavaInstances() {
    Write("yxw.bat", kLaunchFile);
    tmpl = App("V196", std::string(kLaunchSections) + "[Java Instance]\r\n");
  }
  // Registers an OK click for the next instance dialog. Without a handler the dialog ends as
  // Cancel, which the first creation in CreatedCancelledAndRemoved relies on.
  void OkInstanceDialog() {
    ui.OnDialog(CAppInstanceDialog::IDD, [&](CDialog& d) { ui.Click(d, IDOK); });
  }
  std::unique_ptr<CJavaAppObject> tmpl;
};

TEST_F(JavaInstances, CreatedCancelledAndRemoved) {
  ASSERT_TRUE(tmpl->IsInstance());
  std::set<std::string> before = Files();
  CString cwd = GetCurrentDirectoryPath();
  // Status starts at 1, so each expected code must have been written by the call.
  int status = 1;

  EXPECT_EQ(tmpl->CreateInstanceFromTemplate("Sales", status), nullptr);  // no script: Cancel
  EXPECT_EQ(status, kInstanceCancelled);
  EXPECT_EQ(Files(), before);
  EXPECT_EQ(GetCurrentDirectoryPath(), cwd);

  // Names holding a path step, a blank or a slash, and the empty name, are refused before any file
  // is written.
  for (const char* bad : {"..\\x", "a b", "x/y", ""}) {
    EXPECT_EQ(tmpl->CreateInstanceFromTemplate(bad, status), nullptr);
    EXPECT_EQ(status, kInstanceCannotCreate) << bad;
  }
  EXPECT_EQ(Files(), before);

  OkInstanceDialog();
  std::unique_ptr<CJavaAppObject> sales(tmpl->CreateInstanceFromTemplate("Sales", status));
  ASSERT_NE(sales, nullptr);
  EXPECT_EQ(status, kInstanceCreated);
  EXPECT_EQ(GetCurrentDirectoryPath(), cwd);
  // The instance's .ini is the template name with _Sales before app.ini, and its task is
  // Java_Sales. The [Java Instance] section is not copied, so the instance is no template itself.
  EXPECT_EQ(sales->GetTemplatePath(), "C:\\VPQ\\yxw_Salesapp.ini");
  EXPECT_EQ(sales->GetTask(), "Java_Sales");
  EXPECT_FALSE(sales->IsInstance());
  EXPECT_EQ(Read("yxw_Salesapp.ini"),
            "[Identity]\r\nVrxTask=Java_Sales\r\nVrxProd=YXW\r\nYcqDesc=Varnix Desktop Client\r\nYcqVers=V196\r\n\r\n"
            "[Launch Application]\r\nC:\\elsewhere\\yxw_Sales.bat\r\n[Java Parameter File]\r\nyxwparm.txt\r\n");
  // The launch file is the template's, with its own trace and error files.
  EXPECT_EQ(Read("yxw_Sales.bat"),
            "@echo off\r\n@set CLASSPATH=%CLASSPATH%;aaa.jar;.\\classes\\bbb.jar;ccc.jar\r\n"
            "%javarec% -Dvpq.http.url.host=vpqhost -Dynb.trace.file=C:\\VPQ\\LOGS\\yxw_Sales.log -Dx=1 vpq.Main "
            "2> C:\\VPQ\\LOGS\\vpqerror_Sales.log\r\n");
  EXPECT_EQ(sales->GetTraceLogName(), "C:\\VPQ\\LOGS\\yxw_Sales.log");

  // A second instance with the same name reports kInstanceExists; creating from a non-template
  // reports kInstanceNotTemplate.
  EXPECT_EQ(tmpl->CreateInstanceFromTemplate("Sales", status), nullptr);
  EXPECT_EQ(status, kInstanceExists);
  int plain = 0;
  EXPECT_EQ(sales->CreateInstanceFromTemplate("More", plain), nullptr);
  EXPECT_EQ(plain, kInstanceNotTemplate);

  // Deleting removes the instance's .ini and launch file, which restores the original set of
  // files.
  EXPECT_TRUE(DeleteInstanceFiles(sales.get()));
  EXPECT_EQ(Files(), before);
}

// Below release 180, the environment, switch, loader and runtime files are copied too, each with
// _east-1 before its extension, and the trace file named in the runtime file gets the same suffix.
// The instance .ini takes yxo from the template's own name, yxoapp.ini.
TEST_F(JavaInstances, OlderReleasesCopyTheirCompanionFiles) {
  for (const char* f : {"yxwenv.txt", "yxwsw.txt", "yxwjava.bat"}) Write(f, std::string(f) + "\r\n");
  Write("yxwrt.txt", "* switches\r\n!JAVA -DORBagentAddr=host1\r\n-Dynb.trace.file=C:\\VPQ\\yxw.log\r\n");
  auto old = App("V179", std::string(kOldSections) + "[Java Instance]\r\n", "yxoapp.ini");
  OkInstanceDialog();
  int status = 1;
  std::unique_ptr<CJavaAppObject> east(old->CreateInstanceFromTemplate("east-1", status));
  ASSERT_NE(east, nullptr);
  EXPECT_EQ(east->GetTemplatePath(), "C:\\VPQ\\yxo_east-1app.ini");
  EXPECT_EQ(Read("yxwenv_east-1.txt"), "yxwenv.txt\r\n");
  EXPECT_EQ(Read("yxwsw_east-1.txt"), "yxwsw.txt\r\n");
  EXPECT_EQ(Read("yxwjava_east-1.bat"), "yxwjava.bat\r\n");
  EXPECT_EQ(Read("yxwrt_east-1.txt"),
            "* switches\r\n!JAVA -DORBagentAddr=host1\r\n-Dynb.trace.file=C:\\VPQ\\yxw_east-1.log\r\n");
  EXPECT_TRUE(DeleteInstanceFiles(east.get()));
  for (const char* gone : {"yxo_east-1app.ini", "yxwenv_east-1.txt", "yxwsw_east-1.txt", "yxwrt_east-1.txt",
                           "yxwjava_east-1.bat"})
    EXPECT_FALSE(fs::exists(dir / gone)) << gone;
}

TEST_F(JavaInstances, LaunchRunsTheRewrittenJavaLine) {
  ASSERT_TRUE(vxtest::HaveProgram("javarec"));
  // javarec is the Java launcher double: the launch file runs it through %javarec%, and it records
  // its folder, its CLASSPATH and its arguments in JAVAREC_FILE. CLASSPATH is unset so the merge
  // starts empty.
  vxtest::ScopedEnv java("JAVAREC", vxtest::ProgramPath("javarec").string().c_str());
  fs::path record = root.path() / "javarec.txt";
  vxtest::ScopedEnv recordFile("JAVAREC_FILE", record.string().c_str());
  vxtest::ScopedEnv classpath("CLASSPATH", nullptr);
  Write("aaa.jar", "jar");
  Write("aaa.inf", "aaa.jar 1.0\r\n");
  // The instance dialog ticks the install folder's jars and puts my.prop in use.
  ui.OnDialog(CAppInstanceDialog::IDD, [&](CDialog& d) {
    ui.Choose(d, CAppInstanceDialog::IDC_PARM_LIST, 0);
    ui.OnDialog(CParmEditDialog::IDD, [&](CDialog& e) {
      ui.Type(e, CParmEditDialog::IDC_VALUE, "hello");
      if (!S::Check(e, CParmEditDialog::IDC_IN_USE)) ui.Click(e, CParmEditDialog::IDC_IN_USE);
      ui.Click(e, IDOK);
    });
    ui.DoubleClick(d, CAppInstanceDialog::IDC_PARM_LIST);
    ui.Click(d, IDOK);
  });
  int status = 1;
  std::unique_ptr<CJavaAppObject> sales(tmpl->CreateInstanceFromTemplate("Sales", status));
  ASSERT_NE(sales, nullptr);
  // The working folder is read after creation. Launch must leave it unchanged, even though the
  // recorded cwd shows that the program ran in the install folder.
  CString cwd = GetCurrentDirectoryPath();
  EXPECT_TRUE(sales->Launch());
  EXPECT_EQ(GetCurrentDirectoryPath(), cwd);
  ASSERT_TRUE(WaitFor(record, "arg=vpq.Main"));
  // The classpath arrives with : and / in this platform's form. The dialog's in-use my.prop=hello
  // follows the launch file's own properties. The 2> redirect is not an argument.
  EXPECT_EQ(vxtest::ReadFile(record),
            "cwd=" + fs::canonical(dir).string() + "\nCLASSPATH=aaa.jar:./classes/bbb.jar:ccc.jar\n"
            "arg=-Dvpq.http.url.host=vpqhost\narg=-Dynb.trace.file=C:\\VPQ\\LOGS\\yxw_Sales.log\narg=-Dx=1\n"
            "arg=-Dmy.prop=hello\narg=vpq.Main\n");
  // The instance log YXWSales.LOG in LOGS gets the output: five arguments, the four properties
  // plus the main class, and the launch file's path.
  EXPECT_TRUE(WaitFor(dir / "LOGS" / "YXWSales.LOG", "javarec: 5 arguments"));
  EXPECT_NE(vxtest::ReadFile(dir / "LOGS" / "YXWSales.LOG").find("C:\\VPQ\\yxw_Sales.bat"), std::string::npos);
}

TEST_F(JavaApps, OlderReleasesLaunchWithTheRuntimeFile) {
  ASSERT_TRUE(vxtest::HaveProgram("javarec"));
  vxtest::ScopedEnv java("JAVAREC", vxtest::ProgramPath("javarec").string().c_str());
  fs::path record = root.path() / "javarec.txt";
  vxtest::ScopedEnv recordFile("JAVAREC_FILE", record.string().c_str());
  Write("yxwjava.bat", "@echo off\r\n%javarec% %1\r\n");
  auto app = App("V179", kOldSections);
  EXPECT_TRUE(app->Launch());
  // Below 180, the loader batch file receives the runtime file as @yxwrt.txt in %1 and runs in the
  // install folder.
  ASSERT_TRUE(WaitFor(record, "arg=@yxwrt.txt"));
  EXPECT_NE(vxtest::ReadFile(record).find("cwd=" + fs::canonical(dir).string() + "\n"), std::string::npos);
}

TEST_F(JavaInstances, LaunchRunsTheMachinesJava) {
  // The real java prints its properties for -XshowSettings:properties, and 2>&1 sends them into
  // the log. The plain app is configured through the same dialog steps as an instance.
  if (!fs::exists("/usr/bin/java")) GTEST_SKIP() << "no java on this machine (Debian default-jre-headless)";
  vxtest::ScopedEnv classpath("CLASSPATH", nullptr);
  Write("yxw.bat",
        "@echo off\r\n@set CLASSPATH=%CLASSPATH%;C:\\VPQ\\base.jar\r\n"
        "java -Dvpq.http.url.host=vpqhost -XshowSettings:properties -version 2>&1\r\n");
  Write("aaa.jar", "jar");
  Write("aaa.inf", "aaa.jar 1.0\r\n");
  auto app = App("V196", std::string(kLaunchSections));
  ui.OnDialog(CAppInstanceDialog::IDD, [&](CDialog& d) {
    ui.Choose(d, CAppInstanceDialog::IDC_PARM_LIST, 0);
    ui.OnDialog(CParmEditDialog::IDD, [&](CDialog& e) {
      ui.Type(e, CParmEditDialog::IDC_VALUE, "hello");
      if (!S::Check(e, CParmEditDialog::IDC_IN_USE)) ui.Click(e, CParmEditDialog::IDC_IN_USE);
      ui.Click(e, IDOK);
    });
    ui.DoubleClick(d, CAppInstanceDialog::IDC_PARM_LIST);
    ui.Click(d, IDOK);
  });
  ASSERT_TRUE(app->ConfigureInstance());
  EXPECT_TRUE(app->Launch());
  // The log is YXWYXW.LOG for task Java_YXW, as it was YXWSales.LOG for Java_Sales.
  fs::path log = dir / "LOGS" / "YXWYXW.LOG";
  ASSERT_TRUE(WaitFor(log, "java.version")) << (fs::exists(log) ? vxtest::ReadFile(log) : "no log");
  std::string text = vxtest::ReadFile(log);
  EXPECT_NE(text.find("my.prop = hello"), std::string::npos) << text;
  EXPECT_NE(text.find("vpq.http.url.host = vpqhost"), std::string::npos) << text;
  // The class path reaches java in this platform's form.
  std::string base = (dir / "base.jar").string();
  // java prints further class path entries on indented lines, so base.jar in host form is followed
  // by aaa.jar, the jar the dialog ticked.
  EXPECT_NE(text.find("java.class.path = " + base + "\n        aaa.jar"), std::string::npos) << text;
}

}  // namespace
