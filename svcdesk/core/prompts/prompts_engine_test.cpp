// The prompts pass and the pre-pass over small templates: temp.ini and YCQ.INI byte for
// byte, the questions asked, the remembered answers, the ODBC line, batch runs and file
// errors.
#include "svcdesk/core/prompts/prompts_engine.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "framework/headless.h"
#include "platform/file.h"
#include "platform/library.h"
#include "platform/registry.h"
#include "platform/root.h"
#include "svcdesk/core/app_state.h"
#include "svcdesk/core/current_dir.h"
#include "svcdesk/core/prompts/post_launch_runner.h"
#include "tests/support/files.h"
#include "tests/support/registry.h"
#include "tests/support/scoped.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_root.h"

namespace fs = std::filesystem;

namespace {

using Lines = std::vector<std::string>;
// The template path as the engine sees it; the fixture writes that same file as dir/yoeqmg.ini on
// the test root's drive.
constexpr const char* kTemplate = "C:\\Agent\\yoeqmg.ini";
// The trailing blanks check that captions and messages use the trimmed description.
constexpr const char* kDescription = "Universal Agent  ";
// The registry key the engine builds from kAgentDefaultsKeyPrefix and the product code "YOE".
constexpr const char* kProductKey = "SOFTWARE\\Varnix\\Install\\AgentDefaults\\YOE";

// The expected bytes of a written file: every line, the last one included, ends in CR LF.
std::string Crlf(const Lines& lines) {
  std::string s;
  for (const std::string& l : lines) s += l + "\r\n";
  return s;
}

class PromptsTest : public ::testing::Test {
 protected:
  // The recorder stands in for the editor via "%1" and for launched programs. It appends its
  // arguments to the file named by RECORD_FILE. The current directory is the template folder, so
  // temp.ini and YCQ.INI land in dir.
  PromptsTest() {
    vx::SetResourceModule("svcdesk");
    dir = root.Drive() / "Agent";
    vxtest::WriteFile(dir / "agent.cfg", "Port=1\r\n");
    // The recorder stands for launched programs and for the editor.
    fs::create_directories(root.Drive() / "bin");
    fs::copy_file(vxtest::TestData("record"), root.Drive() / "bin/record");
    platform::SetRootSetting(root.path(), "commands", "editor", (root.Drive() / "bin/record").string() + " %1");
    EXPECT_TRUE(SetCurrentDirectoryPath("C:\\Agent"));
  }

  void Template(const Lines& lines) { vxtest::WriteFile(dir / "yoeqmg.ini", Crlf(lines)); }
  std::string TempIni() const { return vxtest::ReadFile(dir / "temp.ini"); }
  // YCQ.INI in any case of its name.
  static std::string Variables(const char* path = "C:\\Agent\\YCQ.INI") {
    std::string bytes;
    platform::ReadFileBytes(path, bytes);
    return bytes;
  }
  std::string Recorded() const { return vxtest::ReadFile(records.path() / "record.txt"); }

  // The next prompt dialog: the answer typed and OK, or Cancel for nullptr.
  void Answer(vx::headless::Session& s, const char* answer) {
    s.OnDialog(108, [&s, answer](CDialog& d) {
      if (!answer) {
        s.Click(d, IDCANCEL);
        return;
      }
      s.Type(d, 1001, answer);
      s.Click(d, IDOK);
    });
  }

  // An absent key reads as no remembered answers.
  static vxtest::RegistryValues Remembered() { return vxtest::RegistryStrings(kProductKey).value_or(vxtest::RegistryValues{}); }
  static void Remember(const char* name, const char* value) {
    ASSERT_TRUE(vxtest::SetRegistryStrings(kProductKey, {{name, value}}));
  }

  // The texts of the message boxes, in the order they were shown.
  static std::vector<std::string> Shown(const vx::headless::Session& s) {
    std::vector<std::string> texts;
    for (auto& b : s.MessageBoxes()) texts.push_back(b.request.text.str());
    return texts;
  }

  vxtest::TestRoot root;
  CCurrentDirectoryGuard back;
  vxtest::TempDir records;
  vxtest::ScopedEnv recordFile{"RECORD_FILE", (records.path() / "record.txt").c_str()};
  // Forces interactive mode for each test and restores the global afterwards; tests that set it to
  // TRUE must do so before building an engine.
  vxtest::ScopedValue<BOOL> batch{g_bBatchMode, FALSE};
  fs::path dir;
};

TEST_F(PromptsTest, PassWritesTheWorkCopyAndTheVariables) {
  // The second run sees what the first run remembered. Run one proposes "", "7" and "" (only PORT
  // was stored), while run two proposes "  hub1 ", "7" and "   ". PORT shows "7" both times
  // because Remember resets it.
  for (BOOL automatic : {TRUE, FALSE}) {
    SCOPED_TRACE(automatic ? "automatic start" : "demand start");
    fs::copy_file(vxtest::TestData("prompts_basic.ini"), dir / "yoeqmg.ini", fs::copy_options::overwrite_existing);
    // Written in lower case; the engine's appends to YCQ.INI land in this same file and keep its
    // section.
    vxtest::WriteFile(dir / "ycq.ini", "[InstallInfo]\r\nTYPE=AGENT\r\n");
    Remember("PORT", "7");
    vx::headless::Session ui;
    std::vector<std::string> proposed, captions;
    // One scripted dialog for each of the three reply prompts, taken in template order.
    for (const char* a : {"  hub1 ", "42", "   "})
      ui.OnDialog(108, [&, a](CDialog& d) {
        proposed.push_back(vx::headless::Session::Text(d, 1001).str());
        captions.push_back(d.m_hWnd->text.str());
        ui.Type(d, 1001, a);
        ui.Click(d, IDOK);
      });
    CPromptsEngine engine;
    EXPECT_TRUE(engine.RunPrompts("YOE", kTemplate, kDescription, "", automatic));

    EXPECT_EQ(TempIni(), Crlf({"[Identity]", "VrxTask=YOE", "VrxProd=YOE", "VrxDesc=Universal Agent", "[Services]",
                               "Add=Svc1", "[Svc1]", "Name=YOE_@VRXTASK@", automatic ? "Start=Auto" : "Start=Demand",
                               "start=Demand", "[Local Settings]", "YNW_FAMILIES=@Protocol@", "YOE_PORT=@PORT@"}));
    // The variables follow what YCQ.INI held: upper-case names, trimmed answers.
    EXPECT_EQ(Variables(), "[InstallInfo]\r\nTYPE=AGENT\r\nHUB_HOST=hub1\r\nPORT=42\r\nNOTE=\"\"\r\n");
    EXPECT_EQ(proposed, (std::vector<std::string>{automatic ? "" : "  hub1 ", "7", automatic ? "" : "   "}));
    EXPECT_EQ(captions, std::vector<std::string>(3, "Configuring Universal Agent"));
    // Remembered as typed, under the upper-case name, for the next run.
    EXPECT_EQ(Remembered(), (vxtest::RegistryValues{{"HUB_HOST", "  hub1 "}, {"PORT", "42"}, {"NOTE", "   "}}));
    // PendingScripts() of 0 shows each scripted dialog was used, so no prompt was skipped or
    // added.
    EXPECT_EQ(ui.MessageBoxes().size(), 0u);
    EXPECT_EQ(ui.PendingScripts(), 0u);
  }
}

TEST_F(PromptsTest, SectionSteps) {
  // A reply prompt; the line after it names the variable.
  const std::string reply = "\"Enter the port\"=TYPE.REPLY";
  struct Case {
    const char* name;
    Lines lines;
    std::vector<const char*> answers;  // prompt dialogs in order; nullptr cancels
    std::vector<int> boxes;            // message boxes in order
    BOOL result;
    Lines temp;
    std::string variables;
    std::vector<std::string> shown;
    std::string recorded;
  } cases[] = {
      {"a blank answer is two double quotes", {"[A]", "[Prompts]", reply, "PORT=@REPLY@", "[B]"}, {"   "}, {}, TRUE,
       {"[A]", "[B]"}, "PORT=\"\"\r\n", {}, ""},
      {"prompt texts cut at '.' or '=' are no command lines",
       {"[Prompts]", "\"Host (e.g. hub1)\"=TYPE.REPLY", "HOST=@REPLY@", "\"a=b\"=TYPE.INFO", "[B]"}, {}, {}, TRUE,
       {"[B]"}, "", {}, ""},
      {"YN Yes goes on, INFO shows its text",
       {"[Prompts]", "\"Is the hub up\"=TYPE.YN", "\"Restart it later\"=TYPE.info", "[B]"}, {}, {IDYES, IDOK}, TRUE,
       {"[B]"}, "", {"Is the hub up", "Restart it later"}, ""},
      {"YN No abandons the rest", {"[A]", "[Prompts]", "\"Is the hub up\"=TYPE.YN", reply, "PORT=@REPLY@", "[B]"}, {},
       {IDNO}, FALSE, {"[A]"}, "", {"Is the hub up"}, ""},
      {"a cancelled prompt abandons", {"[Prompts]", reply, "PORT=@REPLY@", "[B]"}, {nullptr}, {}, FALSE, {}, "",
       {"Universal Agent will not be configured."}, ""},
      {"a wrong prompt kind abandons", {"[Prompts]", "\"Port\"=TYPE.ASK", "[B]"}, {}, {}, FALSE, {}, "",
       {"Prompt type incorrect in C:\\Agent\\yoeqmg.ini"}, ""},
      {"a reply line without @REPLY@ abandons", {"[Prompts]", reply, "PORT=4000", "[B]"}, {"5"}, {}, FALSE, {}, "",
       {"@REPLY@ error in C:\\Agent\\yoeqmg.ini"}, ""},
      {"lines whose second token is not TYPE are ignored", {"[Prompts]", "\"Port\"=KIND.REPLY", "[B]"}, {}, {}, TRUE,
       {"[B]"}, "", {}, ""},
      {"[EditFiles] ends at a comment line",
       {"[EditFiles]", "C:\\Agent\\agent.cfg", ";end of edits", "C:\\Agent\\missing.cfg", "[B]"}, {}, {IDNO}, TRUE,
       {";end of edits", "C:\\Agent\\missing.cfg", "[B]"}, "",
       {"Do you want to update the file C:\\Agent\\agent.cfg prior to configuration\n of Universal Agent.\n"}, ""},
      {"a missing edit file abandons silently", {"[EditFiles]", "", "C:\\Agent\\missing.cfg", "[B]"}, {}, {}, FALSE, {},
       "", {}, ""},
      {"No after the edit session abandons", {"[EditFiles]", "C:\\Agent\\agent.cfg", "[B]"}, {}, {IDYES, IDOK, IDNO},
       FALSE, {}, "",
       {"Do you want to update the file C:\\Agent\\agent.cfg prior to configuration\n of Universal Agent.\n",
        "Configuration will wait for you to close the Notepad edit session before continuing.",
        "The C:\\Agent\\agent.cfg edit session is complete.  Press Yes to configure the agent.  Press No to skip "
        "configuration of the agent."},
       (dir / "agent.cfg").string() + "\n"},
      {"launched programs: asked, declined, unasked",
       {"[LaunchPrograms]", "\"Run the first\"=TYPE.C:\\bin\\record first", "\"Run the second\"=TYPE.C:\\bin\\record second",
        "\"\"=TYPE.C:\\bin\\record \"third one\"", "\"No program\"=TYPE", "[B]"},
       {}, {IDYES, IDNO}, TRUE, {"[B]"}, "", {"Run the first", "Run the second"}, "first\nthird one\n"},
  };
  // YCQ.INI and the record file are removed so no case sees another's output; temp.ini is made
  // anew by each run.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove(dir / "YCQ.INI");
    fs::remove(records.path() / "record.txt");
    Template(c.lines);
    vx::headless::Session ui;
    for (const char* a : c.answers) Answer(ui, a);
    for (int b : c.boxes) ui.AnswerMessageBox(0, b);
    CPromptsEngine engine;
    // Every case uses automatic start, though only lines beginning "Start=" would show it.
    EXPECT_EQ(engine.RunPrompts("YOE", kTemplate, kDescription, "", TRUE), c.result);
    EXPECT_EQ(TempIni(), Crlf(c.temp));
    EXPECT_EQ(Variables(), c.variables);
    EXPECT_EQ(Shown(ui), c.shown);
    EXPECT_EQ(Recorded(), c.recorded);
    EXPECT_EQ(ui.PendingScripts(), 0u);
  }
  // The answer of the faulty reply line was remembered before the fault showed.
  EXPECT_EQ(Remembered().at("PORT"), "5");
}

// Boxes: Yes to edit, OK to the wait notice, Yes to go on after the edit session.
TEST_F(PromptsTest, EditedFileReachesTheEditorWhole) {
  vxtest::WriteFile(root.Drive() / "My Files/agent cfg.txt", "x");
  Template({"[EditFiles]", "C:\\My Files\\agent cfg.txt", "[B]"});
  vx::headless::Session ui;
  for (int b : {IDYES, IDOK, IDYES}) ui.AnswerMessageBox(0, b);
  CPromptsEngine engine;
  EXPECT_TRUE(engine.RunPrompts("YOE", kTemplate, kDescription, "", TRUE));
  // The recorder got the path with its blanks as a single argument.
  EXPECT_EQ(Recorded(), (root.Drive() / "My Files/agent cfg.txt").string() + "\n");
}

// The dialog masks the input and proposes nothing despite the stored "stale". The typed answer
// reaches YCQ.INI but does not replace the stored value.
TEST_F(PromptsTest, SecretAnswersAreMaskedAndNotRemembered) {
  Template({"[Prompts]", "\"Enter the database PassWord\"=TYPE.REPLY", "db_pass=@REPLY@"});
  Remember("DB_PASS", "stale");
  vx::headless::Session ui;
  char mask = 0;
  CString proposed;
  ui.OnDialog(108, [&](CDialog& d) {
    proposed = vx::headless::Session::Text(d, 1001);
    ui.Type(d, 1001, "s3cret");
    mask = static_cast<CEdit*>(d.GetDlgItem(1001))->GetPasswordChar();
    ui.Click(d, IDOK);
  });
  CPromptsEngine engine;
  EXPECT_TRUE(engine.RunPrompts("YOE", kTemplate, kDescription, "", TRUE));
  EXPECT_EQ(mask, '*');
  EXPECT_EQ(proposed, "");
  EXPECT_EQ(Variables(), "DB_PASS=s3cret\r\n");
  EXPECT_EQ(Remembered(), (vxtest::RegistryValues{{"DB_PASS", "stale"}}));
}

// The ODBC variables point the installer at an empty scratch configuration, so defining a data
// source touches nothing outside the test.
TEST_F(PromptsTest, OdbcLineWithTheInstallerAndWithout) {
  vxtest::TempDir odbc;
  vxtest::ScopedEnv sys("ODBCSYSINI", odbc.str().c_str());
  vxtest::ScopedEnv ini("ODBCINI", (odbc.path() / "odbc.ini").c_str());
  vxtest::ScopedEnv plugin("ODBCINSTUI", "vxnoplugin");  // no window of the installer's own
  // The installer keeps what it allocates for its messages; held loaded, the leak checker
  // still knows whose memory that is (scripts/lsan.supp).
  static HMODULE keep = LoadLibrary("odbccp32.dll");
  ASSERT_NE(keep, nullptr);
  const Lines lines = {"[LaunchPrograms]", "\"Define the data source\"=TYPE.ODBC", "\"\"=TYPE.C:\\bin\\record after",
                       "[B]"};
  {
    SCOPED_TRACE("unixODBC's installer");
    Template(lines);
    vx::headless::Session ui;
    // Yes opens the data-source manager; No to the closing question makes the run return FALSE.
    ui.AnswerMessageBox(0, IDYES);
    ui.AnswerMessageBox(0, IDNO);
    CPromptsEngine engine;
    EXPECT_FALSE(engine.RunPrompts("YOE", kTemplate, kDescription, "", TRUE));
    EXPECT_EQ(Shown(ui), (std::vector<std::string>{"Define the data source",
                                                   "Press Yes to complete the configuration process or press No to "
                                                   "abort the configuration."}));
  }
  {
    SCOPED_TRACE("no installer");
    // With the library setting emptied, loading fails. The ODBC line and the rest of its section
    // are copied to temp.ini and the recorder never runs.
    platform::SetRootSetting(root.path(), "libraries", "odbccp32.dll", "");
    Template(lines);
    vx::headless::Session ui;
    CPromptsEngine engine;
    EXPECT_TRUE(engine.RunPrompts("YOE", kTemplate, kDescription, "", TRUE));
    EXPECT_EQ(Shown(ui), std::vector<std::string>{});
    EXPECT_EQ(TempIni(), Crlf({"\"Define the data source\"=TYPE.ODBC", "\"\"=TYPE.C:\\bin\\record after", "[B]"}));
    EXPECT_EQ(Recorded(), "");
  }
}

// In batch mode the YN line counts as Yes and PORT takes the stored " 4000 " trimmed, while HOST
// has nothing stored and becomes "". The edit and launch sections are only stepped over, so the
// missing file causes no stop. The stored answers are not rewritten.
TEST_F(PromptsTest, BatchRunAsksNothingAndUsesRememberedAnswers) {
  g_bBatchMode = TRUE;
  Template({"[Prompts]", "\"Is the hub up\"=TYPE.YN", "\"Enter the port\"=TYPE.REPLY", "port=@REPLY@",
            "\"Enter the host\"=TYPE.REPLY", "HOST=@REPLY@", "[EditFiles]", "C:\\Agent\\missing.cfg",
            "[LaunchPrograms]", "\"\"=TYPE.C:\\bin\\record launched", "[B]", "Start=Demand"});
  Remember("PORT", " 4000 ");
  vx::headless::Session ui;
  CPromptsEngine engine;
  EXPECT_TRUE(engine.RunPrompts("YOE", kTemplate, kDescription, "", TRUE));
  EXPECT_EQ(Variables(), "PORT=4000\r\nHOST=\"\"\r\n");
  EXPECT_EQ(TempIni(), Crlf({"[B]", "Start=Auto"}));
  EXPECT_EQ(ui.MessageBoxes().size(), 0u);
  EXPECT_EQ(ui.Unscripted().size(), 0u);
  EXPECT_EQ(Recorded(), "");
  EXPECT_EQ(Remembered(), (vxtest::RegistryValues{{"PORT", " 4000 "}}));

  // A remembered answer that would add lines to YCQ.INI abandons, without a message; so do
  // the faults of the template.
  for (const Lines& t : {Lines{"[Prompts]", "\"Enter the port\"=TYPE.REPLY", "PORT=@REPLY@"},
                         Lines{"[Prompts]", "\"Port\"=TYPE.ASK"}, Lines{"[Prompts]", "\"Port\"=TYPE.REPLY", "PORT=x"}}) {
    // A stored answer containing CR LF. With the first template it trips the line-break check; the
    // other two stop at the wrong kind and the missing marker. Each run returns FALSE and writes
    // no variable.
    Remember("PORT", "4000\r\nBINPATH=C:\\evil");
    fs::remove(dir / "YCQ.INI");
    Template(t);
    CPromptsEngine again;
    EXPECT_FALSE(again.RunPrompts("YOE", kTemplate, kDescription, "", TRUE)) << t[1];
    EXPECT_EQ(Variables(), "");
  }
  EXPECT_EQ(ui.MessageBoxes().size(), 0u);
}

TEST_F(PromptsTest, FileErrorsEndThePass) {
  CPromptsEngine engine;
  vx::headless::Session ui;
  // A template that cannot be opened makes the prompts pass return FALSE.
  EXPECT_FALSE(engine.RunPrompts("YOE", "C:\\Agent\\missing.ini", kDescription, "", TRUE));

  // temp.ini is made anew, never written through a link that stands in its place.
  Template({"[A]", "Start=Demand"});
  vxtest::WriteFile(dir / "victim.txt", "keep");
  // temp.ini is a link to another file; the run must replace the link and leave that file as it
  // was.
  fs::create_symlink(dir / "victim.txt", dir / "temp.ini");
  EXPECT_TRUE(engine.RunPrompts("YOE", kTemplate, kDescription, "", TRUE));
  EXPECT_FALSE(fs::is_symlink(dir / "temp.ini"));
  EXPECT_EQ(TempIni(), Crlf({"[A]", "Start=Auto"}));
  EXPECT_EQ(vxtest::ReadFile(dir / "victim.txt"), "keep");

  // A variable file that cannot be opened for writing.
  fs::remove(dir / "YCQ.INI");
  // A folder with the variable file's name makes the append open fail, so the pass returns FALSE.
  fs::create_directories(dir / "YCQ.INI");
  EXPECT_FALSE(engine.RunPrompts("YOE", kTemplate, kDescription, "", TRUE));
}

// The template lives in another folder, so temp.ini and YCQ.INI are written there and the
// directory is restored afterwards.
TEST_F(PromptsTest, PrePassRunsInTheTemplateFolder) {
  vxtest::WriteFile(root.Drive() / "Other/preprompts.ini", vxtest::ReadFile(vxtest::TestData("preprompts.ini")));
  vx::headless::Session ui;
  ui.AnswerMessageBox(0, IDYES);
  Answer(ui, "site1");
  CPromptsEngine engine;
  EXPECT_TRUE(engine.RunPrePrompts("YOE", "C:\\Other\\preprompts.ini", kDescription));
  // Only [PrePrompts] runs; "Start=" lines stay as they are.
  EXPECT_EQ(vxtest::ReadFile(root.Drive() / "Other/temp.ini"),
            Crlf({"[Identity]", "VrxProd=YOE", "[Prompts]", "\"Enter the port\"=TYPE.REPLY", "PORT=@REPLY@", "[Svc1]",
                  "Start=Demand"}));
  EXPECT_EQ(Variables("C:\\Other\\YCQ.INI"), "SITE=site1\r\n");
  EXPECT_EQ(GetCurrentDirectoryPath(), "C:\\Agent");
  EXPECT_EQ(Shown(ui), std::vector<std::string>{"Is the hub running"});

  // A No abandons; file errors end the pre-pass silently and the configuration goes on.
  ui.AnswerMessageBox(0, IDNO);
  // A No to the YN question makes the pre-pass return FALSE.
  EXPECT_FALSE(engine.RunPrePrompts("YOE", "C:\\Other\\preprompts.ini", kDescription));
  // A missing template and a missing folder both give TRUE, so the configuration goes on.
  EXPECT_TRUE(engine.RunPrePrompts("YOE", "C:\\Other\\missing.ini", kDescription));
  EXPECT_TRUE(engine.RunPrePrompts("YOE", "C:\\Nowhere\\preprompts.ini", kDescription));
  EXPECT_EQ(GetCurrentDirectoryPath(), "C:\\Agent");
}

// Batch mode keeps every run free of dialogs. Each template goes through the prompts pass, the
// pre-pass and the post-launch runner. Every line appended to YCQ.INI must contain '=', hold no
// CR, LF or NUL, and end in CR LF.
TEST_F(PromptsTest, ArbitraryTemplatesInBatchModeAppendOnlyWholeLines) {
  g_bBatchMode = TRUE;
  Remember("X", "remembered");
  std::vector<std::string> corpus = {
      "",
      "[Prompts]",
      "[Prompts]\r\n\"",
      "[Prompts]\r\n\"x\"=TYPE.REPLY",
      "[Prompts]\r\n\"\"=TYPE.REPLY\r\n=",
      "[Prompts]\r\n\"a\"=TYPE.REPLYANDVALIDATE.RANGE.\r\nX=@REPLY@\r\n",
      "[Prompts]\r\n==..==\r\n[PrePrompts]\r\n\"x\"=TYPE.REPLY\r\nX=@REPLY@=@REPLY@",
      "[PostLaunch]\r\n\"\"=TYPE.C:\\bin\\record never\r\n",
      std::string("[Prompts]\r\n\"a\0b\"=TYPE.REPLY\r\nX\0Y=@REPLY@\r\n", 36),
      "[Prompts]\r\n" + std::string(100000, '"') + "=TYPE.REPLY\r\nX=@REPLY@",
  };
  // The fixtures, cut short and with single bytes changed to the language's own characters.
  uint32_t seed = 12345;
  for (const char* name : {"prompts_basic.ini", "preprompts.ini"}) {
    std::string text = vxtest::ReadFile(vxtest::TestData(name));
    corpus.push_back(text);
    for (size_t cut = 0; cut < text.size(); cut += 11) corpus.push_back(text.substr(0, cut));
    // A fixed seed gives the same 80 variants of each fixture on every run; each variant changes
    // one byte to one of the nine listed characters.
    for (int i = 0; i < 80; ++i) {
      std::string m = text;
      seed = seed * 1103515245u + 12345u;
      m[(seed >> 8) % m.size()] = "[=.\"\0\r\n;@"[(seed >> 20) % 9];
      corpus.push_back(m);
    }
  }
  for (const std::string& t : corpus) {
    fs::remove(dir / "YCQ.INI");
    vxtest::WriteFile(dir / "yoeqmg.ini", t);
    CPromptsEngine engine;
    engine.RunPrompts("YOE", kTemplate, kDescription, "", TRUE);
    engine.RunPrePrompts("YOE", kTemplate, kDescription);
    CPostLaunchRunner().RunPostLaunch("YOE", kTemplate, kDescription);
    std::string variables = Variables();
    // A last line without CR LF fails the assertion here.
    for (size_t at = 0; at < variables.size();) {
      size_t end = variables.find("\r\n", at);
      ASSERT_NE(end, std::string::npos) << variables;
      std::string line = variables.substr(at, end - at);
      EXPECT_NE(line.find('='), std::string::npos) << line;
      EXPECT_EQ(line.find_first_of(std::string("\r\n\0", 3)), std::string::npos) << line;
      at = end + 2;
    }
  }
  // No runner may launch a program in batch mode, so the recorder has written nothing.
  EXPECT_EQ(Recorded(), "");
}

}  // namespace
