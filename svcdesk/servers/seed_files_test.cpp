// The pieces of a seeding run: the file facts, the seed-file search of one sqllib folder
// for every kind, the tool run with the seeding-tool double (command line, folder,
// variables, output file) and the result of every kind of output.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "platform/file.h"
#include "platform/path.h"
#include "platform/registry.h"
#include "svcdesk/core/demo/demo_install.h"
#include "svcdesk/servers/file_utilities.h"
#include "svcdesk/servers/hsv_object.h"
#include "svcdesk/servers/seed_files.h"
#include "tests/support/files.h"
#include "tests/support/programs.h"
#include "tests/support/scoped.h"
#include "tests/support/test_root.h"

namespace fs = std::filesystem;

namespace {

// Seconds in one day.
constexpr std::time_t kDay = 86400;
// A fixed write time in seconds; cases give their times as offsets in seconds from it, so only the
// order of times matters.
constexpr std::time_t kBase = 1700000000;

// An ASSERT inside a void helper returns from the helper only, so a failed stamp is reported but
// the calling test runs on.
void Touch(const CString& path, std::time_t when) {
  FILETIME t = platform::TimeToFileTime(when);
  ASSERT_EQ(platform::SetFileTimes(path.str(), nullptr, &t), 0u) << path.str();
}

// The write time is stamped after the bytes are written, because writing the file would otherwise
// leave the current time as its write time.
void Lay(const CString& path, const std::string& text, std::time_t when) {
  ASSERT_EQ(platform::RewriteFileBytes(path.str(), text), 0u) << path.str();
  Touch(path, when);
}

// Joins names with "," in array order; an empty array gives "", which is how the cases spell "no
// files".
std::string Join(const CStringArray& a) {
  std::string s;
  for (const CString& x : a) s += (s.empty() ? "" : ",") + x.str();
  return s;
}

// TZ is forced to UTC so the date text of kBase is the same on every host.
TEST(SeedFileFacts, TimesDatesNewestAndSizes) {
  vxtest::TestRoot root;
  vxtest::ScopedEnv tz("TZ", "UTC0");
  tzset();
  platform::CreateDirectoryTree("C:\\f");
  Lay("C:\\f\\a.sql", "12345", kBase);
  FILETIME t{};
  // The lookup is made in upper case against a file laid in lower case, so finding it shows that
  // names are matched without regard to case.
  EXPECT_TRUE(GetFileWriteTime("C:\\F\\A.SQL", t));
  EXPECT_EQ(platform::FileTimeToTime(t), kBase);
  EXPECT_FALSE(GetFileWriteTime("C:\\f\\missing.sql", t));
  // A failed lookup leaves the time at zero rather than at the value of an earlier call.
  EXPECT_EQ(platform::FileTimeTicks(t), 0u);
  EXPECT_EQ(GetFileDateText("C:\\f\\a.sql"), "11/14/2023");
  // A missing file reads as FILETIME zero, which is the start of the FILETIME epoch in 1601.
  EXPECT_EQ(GetFileDateText("C:\\f\\missing.sql"), "01/01/1601");  // time zero, east of nowhere
  EXPECT_EQ(GetFileSizeText("C:\\f\\a.sql"), "5");
  EXPECT_EQ(GetFileSizeText("C:\\f\\missing.sql"), "");

  CFileTimeArray times;
  // An empty array has no newest entry and gives -1.
  EXPECT_EQ(FindNewestFile(times), -1);
  // Entries 1 and 2 tie as newest; the expected 1 shows that the first of equal times is the one
  // returned.
  for (std::time_t s : {kBase, kBase + 5, kBase + 5, kBase - 1}) times.Add(platform::TimeToFileTime(s));
  EXPECT_EQ(FindNewestFile(times), 1);
}

// Each case gives two lists with their times in seconds after kBase and what should remain of each
// list once RemoveOlderFiles has run.
TEST(SeedFileFacts, OlderDuplicatesLeaveTheirList) {
  struct Case {
    const char* name;
    std::vector<const char*> a;
    std::vector<int> ta;
    std::vector<const char*> b;
    std::vector<int> tb;
    const char* keptA;
    const char* keptB;
  } cases[] = {
      {"equal_times_keep_first_list", {"x.sql", "y.sql"}, {1, 1}, {"X.SQL", "z.sql"}, {1, 1}, "x.sql,y.sql", "z.sql"},
      {"newer_second_list_wins", {"x.sql"}, {1}, {"x.sql"}, {2}, "", "x.sql"},
      {"several_pairs", {"a.sql", "b.sql", "c.sql"}, {1, 3, 1}, {"c.sql", "b.sql"}, {2, 2}, "a.sql,b.sql", "c.sql"},
      {"no_common_name", {"a.sql"}, {1}, {"b.sql"}, {1}, "a.sql", "b.sql"},
  };
  // Example several_pairs: c.sql is 1 in a and 2 in b, so it leaves a; b.sql is 3 in a and 2 in b,
  // so it leaves b; a.sql has no twin and stays. equal_times_keep_first_list shows that X.SQL
  // matches x.sql and that a tie removes the entry from the second list.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CStringArray a, b;
    CFileTimeArray ta, tb;
    // The comma operator adds a name and its time together, so the two arrays stay index for
    // index.
    for (size_t i = 0; i < c.a.size(); ++i) a.Add(c.a[i]), ta.Add(platform::TimeToFileTime(kBase + c.ta[i]));
    for (size_t i = 0; i < c.b.size(); ++i) b.Add(c.b[i]), tb.Add(platform::TimeToFileTime(kBase + c.tb[i]));
    RemoveOlderFiles(a, b, ta, tb);
    EXPECT_EQ(Join(a), c.keptA);
    EXPECT_EQ(Join(b), c.keptB);
    // Removal must shrink each time array together with its name array.
    EXPECT_EQ(ta.GetSize(), a.GetSize());
    EXPECT_EQ(tb.GetSize(), b.GetSize());
  }
}

// One sqllib folder with a file of every sort the search tells apart.
// ("ydr_model.sql" holds "del" and is never seeded.)
const char* kSqllib[] = {
    "ydr_base.sql",    "YTV_conf.sql",   "ypl_ypl.sql",     "yks_ypl.sql",    "yks_YPL_b.sql",  "ydr_del.sql",
    "ypl_del_ypl.sql", "ydrhsv.sql",     "migrate-clean.SQL", "YXW_initial.sql", "yxw_updates.sql", "seed_x.sql",
    "sav_old.sql",     "ydr_yxw.sql",    "ydr_mon.sql",   "ydr_model.sql",  "ydr_undel.sql",  "notes.txt",
};

// Every file gets the same time, so no case can depend on which file is newer.
TEST(SeedFileSearch, EveryKindWithAndWithoutProducts) {
  vxtest::TestRoot root;
  platform::CreateDirectoryTree("C:\\hsv\\sqllib");
  // ydr_model.sql holds "x" like the rest, so its absence from every expected list comes from its
  // name. ydr_undel.sql, ydrhsv.sql and the other unmatched names are likewise picked by no kind.
  for (const char* f : kSqllib) Lay(CString("C:\\hsv\\sqllib\\") + f, "x", kBase);
  // Passing nullptr means no product filter, while the empty list none rejects every file.
  CStringArray ydr, none, two;
  // The product is given in upper case to show that it matches the lower-case prefix ydr_;
  // YTV_conf.sql then drops out.
  ydr.Add("YDR");
  two.Add("ypl");
  two.Add("yks");
  struct Case {
    const char* name;
    int kind;
    const CStringArray* products;
    const char* files;
  } cases[] = {
      {"hsv_data", SEED_HSV_DATA, nullptr, "ydr_base.sql,ydr_mon.sql,YTV_conf.sql"},
      // ypl_ypl runs first: it changes places with the first file of the list
      {"portal_data", SEED_VPQ_DATA, nullptr, "ypl_ypl.sql,yks_YPL_b.sql,yks_ypl.sql"},
      {"both", SEED_BOTH, nullptr, "ypl_ypl.sql,ydr_mon.sql,yks_ypl.sql,yks_YPL_b.sql,ydr_base.sql,YTV_conf.sql"},
      {"delete_hsv", DELETE_HSV_DATA, nullptr, "ydr_del.sql"},
      {"delete_portal", DELETE_VPQ_DATA, nullptr, "ypl_del_ypl.sql"},
      {"delete_both", DELETE_BOTH, nullptr, "ydr_del.sql,ypl_del_ypl.sql"},
      {"one_product_any_case", SEED_HSV_DATA, &ydr, "ydr_base.sql,ydr_mon.sql"},
      {"two_products_portal", SEED_VPQ_DATA, &two, "ypl_ypl.sql,yks_YPL_b.sql,yks_ypl.sql"},
      {"empty_list_rejects_all", SEED_BOTH, &none, ""},
  };
  // The expected strings are compared exactly, so the order of the files is checked as well as
  // which files are found.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CStringArray files;
    CFileTimeArray times;
    // The return value must be TRUE exactly when the expected list is non-empty.
    EXPECT_EQ(FindSeedFilesOfKind(c.kind, "C:\\hsv\\sqllib\\", files, c.products, times), *c.files != 0);
    EXPECT_EQ(Join(files), c.files);
    EXPECT_EQ(times.GetSize(), files.GetSize());
  }
  CStringArray files;
  CFileTimeArray times;
  // A folder that does not exist finds nothing and returns FALSE.
  EXPECT_FALSE(FindSeedFilesOfKind(SEED_BOTH, "C:\\nowhere\\sqllib\\", files, nullptr, times));
}

// a.sql holds the word only in lower case; b.sql holds it in upper case, but not on its first
// line.
TEST(SeedFileSearch, ZephironMentions) {
  vxtest::TestRoot root;
  platform::CreateDirectoryTree("C:\\s");
  Lay("C:\\s\\a.sql", "insert zephiron\r\n", kBase);
  Lay("C:\\s\\b.sql", "one\r\n-- ZEPHIRON policy\r\n", kBase);
  CStringArray lower, upper, missing, empty;
  lower.Add("a.sql");
  upper.Add("a.sql");
  upper.Add("b.sql");
  missing.Add("gone.sql");
  missing.Add("b.sql");
  EXPECT_FALSE(SeedFilesMentionZephiron("C:\\s\\", lower));  // case counts
  EXPECT_TRUE(SeedFilesMentionZephiron("C:\\s\\", upper));
  // gone.sql cannot be opened, yet the search goes on and still finds the mention in b.sql.
  EXPECT_TRUE(SeedFilesMentionZephiron("C:\\s\\", missing));  // a file that cannot be opened is passed over
  EXPECT_FALSE(SeedFilesMentionZephiron("C:\\s\\", empty));
}

// The fixture lays out a demo install, a records folder that the seeding-tool double reads its
// replies from and writes runs.log into, and a copy of the double in a tool folder whose path
// holds a space.
class SeedTool : public ::testing::Test {
 protected:
  void SetUp() override {
    // The tests here need the double's executable and are skipped, not failed, when it was not
    // built.
    if (!vxtest::HaveProgram("yhbtsns")) GTEST_SKIP() << "the seeding-tool double was not built";
    demo = InstallDemo();
    ASSERT_TRUE(demo.errors.empty());
    records = root.path() / "records";
    fs::create_directories(records);
    platform::CreateDirectoryTree("C:\\Seed Data\\HSV\\sqllib");
    platform::CreateDirectoryTree("C:\\Tool Dir");
    ASSERT_EQ(platform::CopyFile(vxtest::ProgramPath("yhbtsns").string(), "C:\\Tool Dir\\yhbtsns", false), 0u);
  }
  // Writes a REG_SZ value under the HSV object's environment key; the byte count includes the
  // terminating NUL.
  void SetEnvValue(const char* name, const char* value) {
    HKEY k;
    ASSERT_EQ(RegCreateKeyEx(HKEY_LOCAL_MACHINE, hsv().GetEnvironmentKeyPath(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                             &k, nullptr),
              0);
    RegSetValueEx(k, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value), DWORD(strlen(value) + 1));
    RegCloseKey(k);
  }
  // Built on first use, so the object is created only after SetUp has installed the demo and laid
  // out the folders.
  CHSVObject& hsv() {
    if (!m_hsv) m_hsv = std::make_unique<CHSVObject>("C:\\Varnix\\HSV");
    return *m_hsv;
  }
  void Reply(const std::string& seed, const std::string& text) { vxtest::WriteFile(records / (seed + ".reply"), text); }

  vxtest::TestRoot root;
  DemoInstallation demo;
  fs::path records;
  std::unique_ptr<CHSVObject> m_hsv;
  vxtest::ScopedEnv dir{"SEED_DOUBLE_DIR", nullptr};
};

// Each test sets SEED_DOUBLE_DIR itself, so the double finds its replies and writes runs.log for
// that test only.
TEST_F(SeedTool, CommandLineFolderVariablesAndOutput) {
  vxtest::ScopedEnv recordsDir("SEED_DOUBLE_DIR", records.c_str());
  // YHB_HUB is set to "earlier" in the process and to "" in the registry; the log still shows
  // YHB_HUB=earlier, so an empty registry value does not replace the process value.
  vxtest::ScopedEnv stale("YHB_HUB", "earlier");
  SetEnvValue("YNW_PORTS", "1918");
  SetEnvValue("YNW_GLBSITES", "C:\\Varnix\\HSV\\glb_site.txt");
  SetEnvValue("HSV_NODEID", "HUB_NODE 1");
  SetEnvValue("YHB_HUB", "");
  Lay("C:\\Seed Data\\HSV\\sqllib\\ydr_base.sql", "x", kBase);
  Reply("ydr_base.sql", "0\nreading ydr_base.sql\nTotal Errors  Encountered: 0\n");
  EXPECT_EQ(hsv().RunSeedTool("ydr_base.sql", "C:\\Seed Data\\HSV\\", "C:\\Tool Dir\\"), 0);
  std::string log = vxtest::ReadFile(records / "runs.log");
  std::string cwd = platform::ResolvePath("C:\\Seed Data\\HSV").string();
  // "HUB_NODE 1" arrives as one argument even though it holds a blank.
  EXPECT_NE(log.find("arg ydr_base.sql\narg HUB_NODE 1\n"), std::string::npos) << log;
  EXPECT_NE(log.find("YNW_PORTS=1918\nYNW_GLBSITES=C:\\Varnix\\HSV\\glb_site.txt\n"), std::string::npos) << log;
  EXPECT_NE(log.find("HSV_NODEID=HUB_NODE 1\nYHB_HUB=earlier\nSQLLIB=SQLLIB\nsqllib yes\n"), std::string::npos) << log;
  EXPECT_NE(log.find("cwd "), std::string::npos);
  EXPECT_EQ(fs::canonical(log.substr(log.find("cwd ") + 4, log.find('\n', log.find("cwd ")) - log.find("cwd ") - 4)),
            fs::canonical(cwd));
  EXPECT_EQ(vxtest::ReadFile(platform::ResolvePath("C:\\Seed Data\\HSV\\logs\\seedydr_base.log")),
            "reading ydr_base.sql\nTotal Errors  Encountered: 0\n");
  EXPECT_EQ(SeedOutputPath("C:\\Seed Data\\HSV\\", "seed", "ydr_base.sql"), "C:\\Seed Data\\HSV\\logs\\seedydr_base.log");

  // Without a node id the tool is told "*HUB".
  SetEnvValue("HSV_NODEID", "");
  // With the node id blank in the registry and unset in the process, the argument after the seed
  // file must be "*HUB".
  vxtest::ScopedEnv node("HSV_NODEID", nullptr);
  fs::remove(records / "runs.log");
  EXPECT_EQ(hsv().RunSeedTool("ydr_base.sql", "C:\\Seed Data\\HSV\\", "C:\\Tool Dir\\"), 0);
  EXPECT_NE(vxtest::ReadFile(records / "runs.log").find("arg ydr_base.sql\narg *HUB\n"), std::string::npos);
}

// Each seed file is named after its case so that every case has its own reply and its own output
// file.
TEST_F(SeedTool, ResultOfEveryOutputAndExitCode) {
  vxtest::ScopedEnv recordsDir("SEED_DOUBLE_DIR", records.c_str());
  struct Case {
    const char* name;
    const char* reply;
    int result;
  } cases[] = {
      {"success_line", "0\nTotal Errors  Encountered: 0\n", 0},
      {"success_line_wins_over_status", "0\n status = 80\nTotal Errors  Encountered: 0\n status = 350\n", 0},
      {"last_status_80_exists", "0\n status = 12\n status = 80\n", 80},
      {"status_350_invalid_sql", "0\n status = 350\n", 350},
      {"other_status", "0\nTotal Errors  Encountered: 3\n status = 7\n", 7},
      {"delete_with_79_is_success", "0\nDELETE FROM T1\n status = 79\n", 0},
      {"status_79_without_delete", "0\n status = 79\n", 79},
      {"no_status", "0\nnothing to say\n", 99},
      {"status_zero", "0\n status = 0\n", 99},
      {"exit_code_wins", "5\n status = 80\n", 5},
      {"exit_code_200", "200\nTotal Errors  Encountered: 0\n", 200},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string seed = std::string(c.name) + ".sql";
    Reply(seed, c.reply);
    // Examples: "exit_code_wins" exits 5, so its status 80 is never read; "status_zero" exits 0
    // and has only status 0, which counts as no status and gives 99; "delete_with_79_is_success"
    // has a DELETE FROM line, so its 79 becomes 0.
    EXPECT_EQ(hsv().RunSeedTool(seed.c_str(), "C:\\Seed Data\\HSV\\", "C:\\Tool Dir\\"), c.result);
  }
  // No tool in that folder: it cannot start, and an empty output holds no status.
  EXPECT_EQ(hsv().RunSeedTool("ydr_base.sql", "C:\\Seed Data\\HSV\\", "C:\\Seed Data\\"), 99);
  // An output file that cannot be created: the tool is not run.
  platform::CreateDirectoryTree("C:\\Seed Data\\HSV\\logs\\seedblocked.log");
  fs::remove(records / "runs.log");
  EXPECT_EQ(hsv().RunSeedTool("blocked.sql", "C:\\Seed Data\\HSV\\", "C:\\Tool Dir\\"), -1);
  // No runs.log shows that the double was never started after the output failed.
  EXPECT_FALSE(fs::exists(records / "runs.log"));
  // A "logs" that is a file: the output goes beside it.
  platform::CreateDirectoryTree("C:\\Other");
  // A file named logs cannot serve as the output folder, so the output lands directly in C:\Other.
  Lay("C:\\Other\\logs", "not a folder", kBase);
  Reply("ydr_x.sql", "0\nTotal Errors  Encountered: 0\n");
  EXPECT_EQ(hsv().RunSeedTool("ydr_x.sql", "C:\\Other\\", "C:\\Tool Dir\\"), 0);
  EXPECT_EQ(vxtest::ReadFile(platform::ResolvePath("C:\\Other\\seedydr_x.log")), "Total Errors  Encountered: 0\n");
}

// A delete kind is set to show that the text for 80 is the same as for a seed run, while the text
// for 0 names a delete.
TEST_F(SeedTool, FormatSeedResultWritesTheTextAndSetsTheFlags) {
  hsv().m_nSeedKind = DELETE_BOTH;
  CStdioFile summary;
  ASSERT_TRUE(summary.Open("C:\\Seed Data\\sum.log", CFile::modeCreate | CFile::modeWrite | CFile::typeText));
  BOOL succeeded = FALSE, exists = FALSE;
  // Result -1 writes nothing and sets neither flag.
  hsv().FormatSeedResult(succeeded, &summary, -1, exists, "a", "p", "o");
  EXPECT_FALSE(succeeded || exists);
  // 80 sets only the exists flag.
  hsv().FormatSeedResult(succeeded, &summary, 80, exists, "a", "p", "o");
  EXPECT_TRUE(exists);
  EXPECT_FALSE(succeeded);
  hsv().FormatSeedResult(succeeded, &summary, 0, exists, "b", "q", "r");
  EXPECT_TRUE(succeeded);
  summary.Close();
  // The file holds "\r\n" where SeedResultText gives "\n", so writing in text mode adds each "\r".
  EXPECT_EQ(vxtest::ReadFile(platform::ResolvePath("C:\\Seed Data\\sum.log")),
            "\r\nSeed data already exists for component: a\r\np\r\nOutput from the seed data operation was written to "
            "log file:\r\no\r\n\r\nDelete seed data operation for component: b\r\ncompleted with rc: 0\r\nq\r\nOutput "
            "from the seed data operation was written to log file:\r\nr\r\n");
}

// All cases share one component, seed path and output path, so only the kind and the result vary
// the text.
TEST(SeedResults, TextsOfEveryResultAndKind) {
  struct Case {
    const char* name;
    int kind, result;
    const char* text;
  } cases[] = {
      {"seed_success", SEED_HSV_DATA, 0,
       "\nSeed data operation for component: ydr_base\ncompleted with rc: 0\nC:\\H\\sqllib\\ydr_base.sql\nOutput from "
       "the seed data operation was written to log file:\nC:\\H\\logs\\seedydr_base.log\n"},
      {"delete_other", DELETE_HSV_DATA, 12,
       "\nDelete seed data operation for component: ydr_base\ncompleted with rc: 12\nC:\\H\\sqllib\\ydr_base.sql\n"
       "Output from the seed data operation was written to log file:\nC:\\H\\logs\\seedydr_base.log\n"},
      {"exists_same_for_delete", DELETE_BOTH, 80,
       "\nSeed data already exists for component: ydr_base\nC:\\H\\sqllib\\ydr_base.sql\nOutput from the seed data "
       "operation was written to log file:\nC:\\H\\logs\\seedydr_base.log\n"},
      {"invalid_sql", SEED_VPQ_DATA, 350,
       "\nSeed data operation for component: ydr_base\ncompleted with rc: 350 - Invalid SQL syntax encountered.\n"
       "C:\\H\\sqllib\\ydr_base.sql\nOutput from the seed data operation was written to log file:\n"
       "C:\\H\\logs\\seedydr_base.log\n"},
      {"no_output_file", SEED_BOTH, -1, ""},
  };
  // Example invalid_sql: result 350 appends " - Invalid SQL syntax encountered." to the rc line,
  // and a portal kind reads "Seed data operation" just as an HSV kind does.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(SeedResultText(c.kind, c.result, "ydr_base", "C:\\H\\sqllib\\ydr_base.sql", "C:\\H\\logs\\seedydr_base.log"),
              c.text);
  }
}

}  // namespace
