// The console without providers: wire text, command verification, messages, local commands
// and the program's command line.
#include <gtest/gtest.h>
#include <iconv.h>
#include <stdio.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "diagnostics/uaterm/console_messages.h"
#include "diagnostics/uaterm/console_run_testing.h"
#include "diagnostics/uaterm/uaterm.h"
#include "platform/process.h"
#include "tests/support/files.h"
#include "tests/support/programs.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_root.h"

namespace {

// What glibc's IBM1047 makes of one byte, or -1 when it has no single-byte answer.
int Iconv(const char* to, const char* from, unsigned char byte) {
  // Returns -2 when iconv lacks the conversion, so the first test can tell a missing code page
  // from an unmapped byte.
  iconv_t cd = iconv_open(to, from);
  if (cd == (iconv_t)-1) return -2;
  char in = char(byte), out[8];
  char* src = &in;
  char* dst = out;
  size_t srcLeft = 1, dstLeft = sizeof out;
  size_t rc = iconv(cd, &src, &srcLeft, &dst, &dstLeft);
  iconv_close(cd);
  // A byte counts as converted only when exactly one output byte came out; failures and multi-byte
  // results give -1.
  if (rc == (size_t)-1 || sizeof out - dstLeft != 1) return -1;
  return static_cast<unsigned char>(out[0]);
}

// Every byte below 0x80 must match glibc's IBM1047 result, and every byte from 0x80 up must become
// 0x6F, the EBCDIC question mark.
TEST(WireText, OutgoingIsCodePage1047AndHighBytesBecomeTheQuestionMark) {
  // Stops the test before the loop when the system has no IBM1047 converter.
  ASSERT_NE(Iconv("IBM1047", "ASCII", 'A'), -2) << "iconv has no IBM1047";
  for (int b = 0; b < 256; ++b) {
    unsigned char c = static_cast<unsigned char>(b);
    AsciiToEbcdic(&c, 1);
    int expected = b < 0x80 ? Iconv("IBM1047", "ASCII", static_cast<unsigned char>(b)) : 0x6F;
    EXPECT_EQ(int(c), expected) << "byte " << b;
  }
}

TEST(WireText, IncomingIsCodePage1047ExceptTheConsolesOwnBytes) {
  // EBCDIC bytes whose ASCII result is fixed by the console rather than by iconv; for example 0xFA
  // must give 0x7C and 0x30 must give 0.
  const std::pair<int, int> specials[] = {{0x07, 0x10}, {0x1C, 0x3F}, {0x1D, 0x3F}, {0x1E, 0x3F},
                                          {0x1F, 0x3F}, {0x22, 0x1C}, {0x30, 0x00}, {0x31, 0x00},
                                          {0x33, 0x00}, {0x3E, 0x00}, {0x35, 0x1E}, {0xFA, 0x7C}};
  for (int b = 0; b < 256; ++b) {
    unsigned char c = static_cast<unsigned char>(b);
    EbcdicToAscii(&c, 1, 0);
    int expected = Iconv("ASCII", "IBM1047", static_cast<unsigned char>(b));
    // Bytes iconv cannot map to one ASCII byte are expected as 0x3F.
    if (expected < 0) expected = 0x3F;
    // A matching special entry overrides the iconv result.
    for (auto [e, a] : specials)
      if (e == b) expected = a;
    EXPECT_EQ(int(c), expected) << "byte " << b;
  }
}

// One verification row: the lines fed in order, and the command, parameter, completion result and
// message the last call must leave.
struct VerifyCase {
  const char* name;
  std::vector<const char*> lines;  // typed one after another
  int command;
  const char* parm;
  int complete;
  int message;
};

// Lets gtest print a case by its name rather than its bytes.
void PrintTo(const VerifyCase& c, std::ostream* os) { *os << c.name; }

class Verification : public ::testing::TestWithParam<VerifyCase> {};

TEST_P(Verification, LeavesCommandParameterAndMessage) {
  int cmd = CMD_NONE, received = 0, present = 0, msg = -1, rc = 0;
  std::string parm;
  // The same cmd, parm, received, present and msg variables carry over between lines, so a later
  // line can supply the parameter a command asked for, as in the Delete case; only the last return
  // value is checked.
  for (const char* line : GetParam().lines) rc = YUQP_VerifyConsoleInput(line, cmd, parm, received, present, msg);
  EXPECT_EQ(cmd, GetParam().command);
  // The parameter is compared only when present is set; otherwise the expected value is the empty
  // string.
  EXPECT_EQ(present ? parm : std::string(), GetParam().parm);
  EXPECT_EQ(rc, GetParam().complete);
  EXPECT_EQ(msg, GetParam().message);
  // A line that names no command must leave received at 0.
  if (cmd == CMD_NONE) {
    EXPECT_EQ(received, 0);
  }
}

// Abbreviations: "sh" and "s" are show, "g" and "ge" are ambiguous, and a longer word than the
// command is invalid. set with a target returns 0 with MSG_TARGET_SET because nothing is sent, and
// getport, check, p and a are invalid when typed.
INSTANTIATE_TEST_SUITE_P(
    Table, Verification,
    ::testing::Values(
        VerifyCase{"ShIsShowAskingTheName", {"sh"}, CMD_SHOW, "", 0, MSG_ENTER_NAME},
        VerifyCase{"SIsShow", {"S x"}, CMD_SHOW, "x", 1, MSG_INPUT_ACCEPTED},
        VerifyCase{"ShuIsShutdown", {"SHU"}, CMD_SHUTDOWN, "", 1, MSG_INPUT_ACCEPTED},
        VerifyCase{"GIsAmbiguous", {"g"}, CMD_NONE, "", 0, MSG_COMMAND_INVALID},
        VerifyCase{"GeIsAmbiguous", {"ge"}, CMD_NONE, "", 0, MSG_COMMAND_INVALID},
        VerifyCase{"GenTakesTheRestOfTheLine", {"gen dsn1 user=a"}, CMD_GENERATE, "dsn1 user=a", 1, MSG_INPUT_ACCEPTED},
        VerifyCase{"GenerateAsksForTheSource", {"generate"}, CMD_GENERATE, "", 0, MSG_ENTER_ODBC_SOURCE},
        VerifyCase{"QuotedParameterAfterDelete", {"Delete", "'My App'"}, CMD_DELETE, "My App", 1, MSG_INPUT_ACCEPTED},
        VerifyCase{"SetAsksForTheTarget", {"SE"}, CMD_SET, "", 0, MSG_ENTER_TARGET},
        VerifyCase{"SetIsNeverSent", {"set hostb"}, CMD_SET, "hostb", 0, MSG_TARGET_SET},
        VerifyCase{"LIsList", {"L"}, CMD_LIST, "", 1, MSG_INPUT_ACCEPTED},
        VerifyCase{"ListIgnoresAParameter", {"list extra"}, CMD_LIST, "", 1, MSG_INPUT_ACCEPTED},
        VerifyCase{"LoadIsLoadcomm", {"LOAD"}, CMD_LOADCOMM, "", 1, MSG_INPUT_ACCEPTED},
        VerifyCase{"LoadlistAsksForItsFile", {"loadlist"}, CMD_LOADLIST, "", 0, MSG_ENTER_LIST_FILE},
        VerifyCase{"ValidateAsksForTheMetafile", {"validate"}, CMD_VALIDATE, "", 0, MSG_ENTER_METAFILE},
        VerifyCase{"UnpackAsksForTheName", {"unpack"}, CMD_UNPACK, "", 0, MSG_ENTER_NAME},
        VerifyCase{"LongerThanTheWord", {"DELETEX a"}, CMD_NONE, "", 0, MSG_COMMAND_INVALID},
        VerifyCase{"UnknownWord", {"xyz"}, CMD_NONE, "", 0, MSG_COMMAND_INVALID},
        VerifyCase{"GetportTypedIsInvalid", {"getport"}, CMD_NONE, "", 0, MSG_COMMAND_INVALID},
        VerifyCase{"CheckTypedIsInvalid", {"check app"}, CMD_NONE, "", 0, MSG_COMMAND_INVALID},
        VerifyCase{"PingTypedIsInvalid", {"p"}, CMD_NONE, "", 0, MSG_COMMAND_INVALID},
        VerifyCase{"AcceptTypedIsInvalidAndLaterLinesAreCommands", {"a", "list"}, CMD_LIST, "", 1, MSG_INPUT_ACCEPTED}),
    [](const auto& info) { return std::string(info.param.name); });

// Each message must put its parameter at the marker. A parameter containing $ or # is copied
// literally, a null parameter leaves the # in place, and a 300-character parameter is cut to 234
// characters.
TEST(Messages, ParametersTakeTheirPlace) {
  const std::string longName(300, 'n');
  struct Row { int number; const char* parm; std::string text; } rows[] = {
      {MSG_ALREADY_DEFINED, "APP1", "APP1 already defined. Use REFRESH command to reload data definition."},
      {MSG_DELETE_CANCELLED, "APP1", "Delete cancelled for APP1"},
      {MSG_DP_NOT_ACTIVE, "hostb[7700]", "Proxy/Gateway DataProvider not active on hostb[7700]"},
      {MSG_NOT_DEFINED, "A$B#C", "A$B#C not defined."},
      {MSG_TARGET_SET, "x#y", "Target DP set to x#y"},
      {MSG_INPUT_ACCEPTED, nullptr, "Console input accepted."},
      {MSG_DELETE_CANCELLED, nullptr, "Delete cancelled for #"},
      {MSG_DELETE_CANCELLED, longName.c_str(), "Delete cancelled for " + std::string(234, 'n')},
  };
  for (const Row& r : rows) EXPECT_EQ(YUQP_ComposeConsoleMessage(r.number, r.parm), r.text) << r.number;
}

// Runs the console in this process on scripted input; returns the exit code and output.
class Console : public ::testing::Test {
 protected:
  int Run(std::vector<std::string> args, const std::string& input, std::string* output) {
    return RunUaterm(std::move(args), input, output);
  }

  // Each test gets its own root and its own uaterm temporary directory.
  vxtest::TestRoot m_root;
  vxtest::TempDir m_dir{"uaterm"};
};

// An invalid metafile ends with -1. A valid one asks whether to import or refresh, and either an
// answer of x or end of input with no answer cancels and ends with 0.
TEST_F(Console, ValidateEndsWithMinusOneForAnInvalidMetafileAndCancelsWithoutAnAnswer) {
  std::string bad = (m_dir / "bad.mdl").string(), good = (m_dir / "good.mdl").string();
  vxtest::WriteFile(bad, "APPL A\r\n");
  vxtest::WriteFile(good, "APPL A\r\nNAME T\r\nATTR X C\r\n");
  std::string out;
  EXPECT_EQ(Run({"Validate", bad}, "", &out), -1);
  EXPECT_EQ(Run({"Validate", good}, "x\n", &out), 0);
  EXPECT_NE(out.find("Do you wish to Import or Refresh this metafile? <Import/Refresh/Cancel>\n"
                     "Import/Refresh cancelled for " + good + "\n"),
            std::string::npos)
      << out;
  EXPECT_EQ(Run({"Validate", good}, "", &out), 0);
  EXPECT_NE(out.find("Import/Refresh cancelled for " + good), std::string::npos) << out;
  // Unpack of a missing file ends with 2, the same code the Program table expects from the binary.
  EXPECT_EQ(Run({"Unpack", (m_dir / "missing.mdl").string()}, "", &out), 2);
}

// Runs inside the temporary directory because Generate writes <source>.mdl into the working
// directory.
TEST_F(Console, GenerateJoinsItsArgumentsAndKeepsThePasswordOut) {
  char old[4096];
  ASSERT_NE(getcwd(old, sizeof old), nullptr);
  ASSERT_EQ(chdir(m_dir.path().c_str()), 0);
  std::string out;
  // The quoted form spans two arguments: 'MyDsn and user=a' are joined into one source string.
  int quoted = Run({"Generate", "'MyDsn", "user=a'"}, "", &out);
  int plain = Run({"Generate", "Other", "user=b", "pswd=secret7"}, "", &out);
  // With no arguments the command is typed instead.
  int typed = Run({}, "gen Third user=c pswd=secret8\n", &out);
  ASSERT_EQ(chdir(old), 0);
  EXPECT_EQ(quoted, 0);
  EXPECT_EQ(plain, 0);
  EXPECT_EQ(typed, 0);
  EXPECT_NE(vxtest::ReadFile(m_dir / "MyDsn.mdl").find("user=a\r\n"), std::string::npos);
  EXPECT_NE(vxtest::ReadFile(m_dir / "Other.mdl").find("user=b\r\n"), std::string::npos);
  EXPECT_NE(vxtest::ReadFile(m_dir / "Third.mdl").find("user=c\r\n"), std::string::npos);
  // The pswd= values must appear neither in the generated files nor in the console output; MyDsn
  // has no password.
  for (const char* f : {"Other.mdl", "Third.mdl"}) EXPECT_EQ(vxtest::ReadFile(m_dir / f).find("secret"), std::string::npos);
  EXPECT_EQ(out.find("secret"), std::string::npos);
}

// An empty line asks for prompted input, an unknown word is invalid, and a command that needs a
// parameter prompts for it; end of input then ends with 0.
TEST_F(Console, PromptsUntilTheCommandIsCompleteAndEndsAtEndOfInput) {
  std::string out;
  EXPECT_EQ(Run({}, "\nbogus\nsh\n", &out), 0);
  EXPECT_EQ(out,
            "Enter console command <Application name or Metafile name or file name>\n"
            "Nothing entered. Please enter prompted input.\n"
            "Input console command invalid.\n"
            "Enter console command <Application name or Metafile name or file name>\n"
            "Enter Application name or Metafile name\n");
  // Bogus with a parameter prints only the prompt; on its own it is reported invalid first.
  EXPECT_EQ(Run({"Bogus", "x"}, "", &out), 0);
  EXPECT_EQ(out, "Enter console command <Application name or Metafile name or file name>\n");
  EXPECT_EQ(Run({"Bogus"}, "", &out), 0);
  EXPECT_EQ(out, "Input console command invalid.\n"
                 "Enter console command <Application name or Metafile name or file name>\n");
}

struct ProgramCase {
  const char* name;
  std::vector<std::string> args;
  // The exit status as the platform reports it, so a return of -1 shows as 255.
  DWORD exitCode;
  const char* output;  // the start of what it prints
};

void PrintTo(const ProgramCase& c, std::ostream* os) { *os << c.name; }

class Program : public ::testing::TestWithParam<ProgramCase> {};

// Runs the built uaterm binary as a separate process; the placeholder BAD is replaced by a
// metafile holding only a NAME line.
TEST_P(Program, CommandLine) {
  ASSERT_TRUE(vxtest::HaveProgram("uaterm"));
  vxtest::TestRoot root;
  vxtest::TempDir dir{"uaterm-prog"};
  vxtest::WriteFile(dir / "bad.mdl", "NAME x\r\n");
  std::vector<std::string> argv{vxtest::ProgramPath("uaterm").string()};
  for (const std::string& a : GetParam().args) argv.push_back(a == "BAD" ? (dir / "bad.mdl").string() : a);
  platform::ProcessOptions opt;
  opt.stdoutFile = (dir / "out.txt").string();
  opt.workingDirectory = dir.str();
  platform::ProcessHandle p;
  ASSERT_EQ(platform::CreateProcessArgv(argv, opt, p), 0u);
  // Waits at most 20 s for the program to end.
  ASSERT_EQ(p.Wait(20000), WAIT_OBJECT_0);
  DWORD code = 0;
  p.GetExitCode(code);
  EXPECT_EQ(code, GetParam().exitCode);
  // rfind at position 0 checks that the output begins with the expected text.
  EXPECT_EQ(vxtest::ReadFile(dir / "out.txt").rfind(GetParam().output, 0), 0u) << vxtest::ReadFile(dir / "out.txt");
}

INSTANTIATE_TEST_SUITE_P(
    Table, Program,
    ::testing::Values(
        ProgramCase{"Usage", {"?"}, 0, "Usage:\n       uaterm Delete   [metafile name | application name]\n"},
        ProgramCase{"NotACommand", {"Bogus", "a", "b"}, 0, "Error: Bogus is not a valid console command\n"},
        ProgramCase{"TooManyParameters", {"Delete", "a", "b"}, 0,
                    "Error: Too many parameters being supplied to console command: Delete\n"},
        ProgramCase{"InvalidMetafileIsMinusOne", {"Validate", "BAD"}, 255, "Console input accepted.\n"},
        ProgramCase{"UnpackGivesTheLibrarysResult", {"Unpack", "missing.mdl"}, 2, "Console input accepted.\n"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
