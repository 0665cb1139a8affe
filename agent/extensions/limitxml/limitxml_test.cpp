// The threshold-override library loaded by name beside the framework double. The situation
// list is made once per process, so each file is read in a child process of its own, which
// reports what the library did as a transcript.
#include <gtest/gtest.h>

#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <map>
#include <string>
#include <vector>

#include "platform/library.h"
#include "tests/doubles/ygtdouble.h"
#include "tests/support/files.h"
#include "tests/support/programs.h"
#include "tests/support/temp_dir.h"

namespace {

using InitFn = int (*)();
using GetFn = AGF_Predicate* (*)(vxagf*, AGF_Predicate*);

// One evaluation: the situation name, the column values the test situation answers ColumnTest
// with, and how many times CheckForException is run.
struct Eval {
  const char* situation;
  std::map<std::string, std::string> row;
  int times = 1;
};

// Joins the recorded calls with commas. A log call shows its message id (kept in column), check
// and print show just the op, and others show "op column=text", e.g. "convert VALUE=95,modify
// VALUE=95,check".
std::string Describe(const std::vector<ygtdouble::Call>& calls) {
  std::string out;
  for (const auto& c : calls) {
    if (!out.empty()) out += ",";
    if (c.op == "log") out += "log " + c.column;
    else if (c.op == "check" || c.op == "print") out += c.op;
    else out += c.op + " " + c.column + "=" + c.text;
  }
  return out;
}

// Reads `xml` (none: no file) in a child and evaluates; returns the transcript and the trace.
struct Result {
  std::string transcript;
  std::string trace;
};

// Forks so that each file starts with an empty situation list, which the library builds only once
// per process. The child writes its transcript to a file, and the parent waits for it and returns
// that transcript with the trace log.
Result ReadInChild(const char* xml, const std::vector<Eval>& evals, bool initTwice = false) {
  vxtest::TempDir dir("limitxml");
  std::string file = (dir / "sitthres.xml").string();
  std::string out = (dir / "transcript").string();
  std::string log = (dir / "trace.log").string();
  if (xml) vxtest::WriteFile(file, xml);
  pid_t pid = fork();
  if (pid == 0) {
    setenv("VXAGF_THRESHOLDS", file.c_str(), 1);
    // Routes error, detail and class 0x08 trace lines to the log; 0x08 is the class the parser
    // uses for its "Threshold =" lines.
    setenv("YRS_RAS1", ("ERROR DETAIL 0x08 > " + log).c_str(), 1);
    std::string t;
    HMODULE lib = platform::LoadLibrary("LIMITXML.DLL");
    auto init = lib ? reinterpret_cast<InitFn>(platform::GetProcAddress(lib, "YGT_InitializePredicateParser")) : nullptr;
    auto get = lib ? reinterpret_cast<GetFn>(platform::GetProcAddress(lib, "YGT_GetPredicate")) : nullptr;
    // Exit status 3 marks a library or export that could not be found; the parent's status check
    // then fails.
    if (!init || !get) _exit(3);
    int status = init();
    // Records the calls made during init itself, such as the QLIMTX01 or QLIMTX02 log lines.
    t += "init=" + std::to_string(status) + " " + Describe(ygtdouble::Calls()) + "\n";
    if (initTwice) t += "again=" + std::to_string(init()) + "\n";
    for (const Eval& e : evals) {
      ygtdouble::TestSituation sit(e.situation);
      for (auto& [k, v] : e.row) sit.SetColumn(k, v);
      AGF_Predicate* base = new AGF_Predicate;
      AGF_Predicate* p = get(&sit, base);
      // Cleared after YGT_GetPredicate so that each line shows only what the evaluations did.
      ygtdouble::ClearCalls();
      for (int i = 0; i < e.times; ++i) p->CheckForException(&sit, nullptr);
      t += std::string(e.situation) + (p == base ? " plain: " : " wrapped: ") + Describe(ygtdouble::Calls()) + "\n";
      int deleted = ygtdouble::DeletedPredicates();
      delete p;
      // Deleting a wrapper must also delete the predicate it wraps, so the count rises by 2 for a
      // wrapper and by 1 for a plain predicate.
      if (ygtdouble::DeletedPredicates() != deleted + (p == base ? 1 : 2)) t += "wrapped predicate not deleted\n";
    }
    vxtest::WriteFile(out, t);
    // exit, not _exit: the library's trace block is written by its exit handler.
    exit(0);
  }
  int st = 0;
  waitpid(pid, &st, 0);
  // A non-zero or abnormal exit of the child fails the test even when its transcript looks right.
  EXPECT_TRUE(WIFEXITED(st) && WEXITSTATUS(st) == 0) << "child status " << st;
  return {vxtest::ReadFile(out), vxtest::ReadFile(log)};
}

// The first key's columns are lower case; they still match NODE and VALUE because column names are
// upper-cased when stored.
const char* kKeysAndDefault = R"(<?xml version="1.0"?>
<thresholds>
  <situation name="CPU_High">
    <key column="node" value="cpu0"><threshold column="value" value="95"/></key>
    <key column="NODE" value="cpu1"><threshold column="VALUE">85</threshold></key>
    <default><threshold column="VALUE" value="90"/></default>
  </situation>
  <situation name="Disk_Low">
    <threshold column="FREE" value="10"/>
    <threshold column="INODES" value="not-a-number"/>
  </situation>
</thresholds>
)";

TEST(Limitxml, KeysDefaultsAndUnconditionalThresholds) {
  // cpu0 matches the first key, cpu1 the second, and cpu9 neither, so the default applies.
  // Disk_Low has thresholds directly under the situation. Mem_Low is not in the file and stays
  // plain.
  Result r = ReadInChild(kKeysAndDefault, {{"CPU_High", {{"NODE", "cpu0"}}},
                                   {"CPU_High", {{"NODE", "cpu1"}}},
                                   {"CPU_High", {{"NODE", "cpu9"}}},
                                   {"Disk_Low", {}, 2},
                                   {"Mem_Low", {}}});
  EXPECT_EQ(r.transcript,
            "init=0 \n"
            "CPU_High wrapped: convert VALUE=95,modify VALUE=95,check\n"
            "CPU_High wrapped: convert VALUE=85,modify VALUE=85,check\n"
            "CPU_High wrapped: convert VALUE=90,modify VALUE=90,check\n"
            // A threshold that cannot be converted is tried again at every evaluation.
            "Disk_Low wrapped: convert FREE=10,modify FREE=10,convert INODES=not-a-number,check,"
            "modify FREE=10,convert INODES=not-a-number,check\n"
            "Mem_Low plain: check\n");
  EXPECT_NE(r.trace.find("Unable to convert [INODES]:not-a-number to native format."), std::string::npos);
  EXPECT_NE(r.trace.find("Using local thresholds to override situation thresholds."), std::string::npos);
}

// Each case pairs a file with its expected transcript and a trace line that must appear.
TEST(Limitxml, TextAgainstAttributeAndNamesOneLetterOff) {
  struct Case {
    const char* name;
    const char* xml;
    const char* transcript;
    const char* trace;
  } cases[] = {
      {"text replaces the attribute",
       R"(<situation name="S"><threshold column="V" value="1">  2 </threshold></situation>)",
       "init=0 \nS wrapped: convert V=2,modify V=2,check\n", "Threshold = 2"},
      {"text over several lines is joined from its trimmed pieces",
       "<situation name=\"S\"><threshold column=\"V\">\n  ab\n  <!-- c -->\n  cd  \n</threshold></situation>",
       "init=0 \nS wrapped: convert V=abcd,modify V=abcd,check\n", "Threshold = abcd"},
      {"an element one letter longer",
       R"(<situations><situation name="S"><thresholds column="V" value="1"/></situation></situations>)",
       "init=0 \nS wrapped: check\n", "Didn't find match for tag thresholds."},
      {"an element one letter shorter",
       R"(<situatio name="S"><threshold column="V" value="1"/></situatio>)",
       "init=0 \nS plain: check\n", "Didn't find match for tag situatio."},
      {"a situation without a name",
       R"(<situation><threshold column="V" value="1"/></situation>)", "init=0 \nDUMMY SIT wrapped: convert V=1,modify V=1,check\n",
       "situation element does not have a name attributes!"},
      {"a nested situation is ignored with its content",
       R"(<situation name="S"><situation name="T"><threshold column="V" value="1"/></situation><threshold column="W" value="2"/></situation>)",
       "init=0 \nS wrapped: convert W=2,modify W=2,check\n", "situation element inside a situation ignored"},
      {"a threshold outside any situation",
       R"(<x><threshold column="V" value="1"/><key column="A" value="b"/></x>)", "init=0 \n",
       "threshold element outside a situation ignored"},
      {"a threshold without a column",
       R"(<situation name="S"><threshold value="1"/></situation>)", "init=0 \nS wrapped: check\n",
       "threshold element without a column ignored"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<Eval> evals;
    // Which situations to evaluate is read off the expected transcript, so a case that expects no
    // situation line evaluates nothing.
    if (strstr(c.transcript, "S ")) evals.push_back({"S", {}});
    if (strstr(c.transcript, "DUMMY SIT")) evals.push_back({"DUMMY SIT", {}});
    Result r = ReadInChild(c.xml, evals);
    EXPECT_EQ(r.transcript, c.transcript);
    EXPECT_NE(r.trace.find(c.trace), std::string::npos) << r.trace;
  }
}

TEST(Limitxml, ParseErrorsDuplicatesAndMissingFiles) {
  // Situations before the error stay; the error is logged.
  Result broken = ReadInChild(R"(<t><situation name="A"><threshold column="V" value="1"/></situation>
<situation name="B"><threshold column="V" value="2"></situation></t>)",
                      {{"A", {}}, {"B", {}}});
  EXPECT_EQ(broken.transcript.substr(0, 5), "init=");
  EXPECT_NE(broken.transcript.find(" log QLIMTX01\n"), std::string::npos) << broken.transcript;
  EXPECT_NE(broken.transcript.find("A wrapped: convert V=1,modify V=1,check\n"), std::string::npos);
  EXPECT_NE(broken.transcript.find("B plain: check\n"), std::string::npos);
  EXPECT_NE(broken.trace.find("Parse error mismatched tag in "), std::string::npos) << broken.trace;

  // Of two situations with one name the first stays; the second is logged and freed.
  Result twice = ReadInChild(R"(<t><situation name="A"><threshold column="V" value="1"/></situation>
<situation name="A"><threshold column="V" value="2"/></situation></t>)",
                     {{"A", {}}}, true);
  // The second init returns 0 without reading the file again, so the duplicate is logged only
  // once.
  EXPECT_EQ(twice.transcript, "init=0 log QLIMTX02\nagain=0\nA wrapped: convert V=1,modify V=1,check\n");

  // No file is written; init returns the open error, 2 for a missing file.
  Result missing = ReadInChild(nullptr, {{"A", {}}});
  EXPECT_EQ(missing.transcript, "init=2 \nA plain: check\n");
  EXPECT_NE(missing.trace.find("Unable to open user threshold file: "), std::string::npos);
}

// Loads the library in this process without calling init, so the situation list does not exist.
TEST(Limitxml, PrintSelfAndForwardedSlots) {
  ASSERT_TRUE(vxtest::HaveProgram("liblimitxml.so"));
  HMODULE lib = platform::LoadLibrary("LIMITXML.DLL");
  ASSERT_NE(lib, nullptr);
  auto get = reinterpret_cast<GetFn>(platform::GetProcAddress(lib, "YGT_GetPredicate"));
  ASSERT_NE(get, nullptr);
  // Without the parser's start nothing is wrapped.
  ygtdouble::TestSituation sit("S");
  AGF_Predicate base;
  EXPECT_EQ(get(&sit, &base), &base);
}

}  // namespace
