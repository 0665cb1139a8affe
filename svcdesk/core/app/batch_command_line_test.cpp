/*
 * Tests the batch command-line parser by feeding it argument lists the way the framework does and
 * comparing a one-line rendering of everything it stored. Parse strips a leading '-' or '/' as the
 * flag and prints each operation as its hexadecimal code, a colon and its operand, then the
 * setting fields. Each case's expected string therefore reads like "1b: 2:YCQ". The table-driven
 * suite names each instance after its case. A separate test compares the help text with a data
 * file and captures the message box that -? shows.
 */
#include "svcdesk/core/app/batch_command_line.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "framework/ui_backend.h"
#include "tests/support/files.h"

namespace {

// What a command line parses into: "code:operand" per operation, then the other members.
std::string Parse(const std::vector<std::string>& args) {
  CBatchCommandLineInfo info;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    // An empty argument or one without '-' or '/' goes in unflagged, as "plain" does in the last
    // case.
    bool flag = !a.empty() && (a[0] == '-' || a[0] == '/');
    info.ParseParam(flag ? a.c_str() + 1 : a.c_str(), flag, i + 1 == args.size());
  }
  std::ostringstream out;
  for (INT_PTR i = 0; i < info.m_operations.GetSize(); ++i)
    out << std::hex << info.m_operations[i] << std::dec << ":" << info.m_operands[i].GetString() << " ";
  if (!info.m_strLogFile.IsEmpty()) out << "log=" << info.m_strLogFile.GetString() << " ";
  if (!info.m_strSeedWait.IsEmpty()) out << "wait=" << info.m_strSeedWait.GetString() << " ";
  if (!info.m_strDatabase.IsEmpty()) out << "db=" << info.m_strDatabase.GetString() << " ";
  for (INT_PTR i = 0; i < info.m_reconfigureOptions.GetSize(); ++i)
    out << "ropt=" << info.m_reconfigureOptions[i].GetString() << " ";
  // Printed only when -is was seen; BATCH_START_ALL (0x18) prints as "18".
  if (info.m_bStartAll) out << "is=" << std::hex << info.m_nStartMode << std::dec << " ";
  for (POSITION p = info.m_startList.GetHeadPosition(); p;) out << "list=" << info.m_startList.GetNext(p).GetString() << " ";
  std::string s = out.str();
  // Drops the trailing space. A run that stored nothing yields "", as NonFlagsAndUnknownIgnored
  // expects.
  if (!s.empty()) s.pop_back();
  return s;
}

struct Case {
  const char* name;
  std::vector<std::string> args;
  const char* parsed;
};

// Matching upper-cases the word, so "-pa" gives the same result as "-pA".
const Case kCases[] = {
    {"StopAll", {"-pA"}, "1:"},
    {"StopAllIsExact", {"-pa"}, "1:"},
    {"StopProduct", {"-Px"}, "4:X"},
    {"StartAndStopKeepOrder", {"-x", "-sYCQ"}, "1b: 2:YCQ"},
    {"StartNoWait", {"/gyoe"}, "3:YOE"},
    {"ConfigureCodes", {"-cYOE", "-mYOE", "-kYUX", "-uYBH"}, "5:YOE 6:YOE 1a:YUX 1e:YBH"},
    {"SeedPiecesWithEmpty", {"-fmA|B||C"}, "9:A 9:B 9: 9:C"},
    {"SeedBarAtEndAddsNothing", {"-fmA|"}, "9:A"},
    {"SeedBothAlone", {"-fb"}, "a:"},
    {"SeedResidentAndPortal", {"-eYOE|YBH", "-f"}, "7:YOE 7:YBH 8:"},
    {"ReconfigureFourCharacters", {"-rYCQ"}, "b:YCQ"},
    {"ReconfigureOptionsLonger", {"-rYCQX"}, "c:YCQ ropt=RYCQX"},
    {"ReconfigureOptionsShorter", {"-rY"}, "c:Y ropt=RY"},
    {"ReconfigureJarList", {"-rYXNLONE TWO"}, "c:YXN ropt=RYXNLONE TWO"},
    {"PortalServerReconfigure", {"-rS"}, "12:"},
    {"PortalServerLongerIgnored", {"-rSX"}, ""},
    {"PortalServerManual", {"-mS"}, "14:"},
    {"DatabaseWordLowerCased", {"-dSMSSQL"}, "10: db=mssql"},
    {"DatabaseWordAnyCase", {"-dsmssql"}, "10: db=mssql"},
    {"DatabaseWordNoFiles", {"-dSnVRD"}, "11: db=vrd"},
    {"DatabaseWordKeptWhenAbsent", {"-dSVRD", "-dS"}, "10: 10: db=vrd"},
    {"Dialogs", {"-dD", "-dDNS", "-dC", "-dN", "-dA"}, "d: e: f: 15: 16:"},
    {"SilentByFirstLetter", {"-nonsense"}, "1d:"},
    {"SeedWaitAndLog", {"-tS", "-e", "-Lc:\\Logs\\Batch.log"}, "7: log=c:\\Logs\\Batch.log wait=S"},
    {"StartOnLaunchAll", {"-is"}, "is=18"},
    {"StartOnLaunchListKeepsCase", {"-isYoe,Ybh"}, "is=19 list=Yoe,Ybh"},
    {"OptionA", {"-a"}, "1c:"},
    {"NonFlagsAndUnknownIgnored", {"plain", "-", "-Z", "-9"}, ""},
};

class ParseParamTest : public ::testing::TestWithParam<Case> {};

TEST_P(ParseParamTest, Parses) { EXPECT_EQ(Parse(GetParam().args), GetParam().parsed); }

INSTANTIATE_TEST_SUITE_P(CommandLines, ParseParamTest, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<Case>& i) { return std::string(i.param.name); });

TEST(BatchHelp, TextAndItsMessageBox) {
  EXPECT_EQ(std::string(GetBatchHelpText()), vxtest::ReadFile(vxtest::TestData("batch_help.txt")));
  std::vector<vx::ui::MessageBoxReport> shown;
  // While the sink is set, message boxes are reported to it and appended to shown.
  vx::ui::SetMessageBoxSink([&](const vx::ui::MessageBoxReport& r) { shown.push_back(r); });
  EXPECT_EQ(Parse({"-?"}), "17:");
  // Cleared before the assertions, so a failing ASSERT cannot leave the sink pointing at the
  // destroyed local vector.
  vx::ui::SetMessageBoxSink(nullptr);
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0].request.text, GetBatchHelpText());
  // 0xF0 keeps only the icon bits of the box type, ignoring button bits such as MB_OK.
  EXPECT_EQ(shown[0].request.type & 0xF0, UINT(MB_ICONINFORMATION));
}

}  // namespace
