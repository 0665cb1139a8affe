/*
 * Tests the Windows-style file layer against a temporary root in which drive C: maps to the root's
 * drives/c folder, matched without regard to case. They cover open dispositions and their
 * last-error codes, CRLF text reading and writing, whole-file rewrites that must leave the old or
 * the new content intact under faults, crashes and a killed process, wildcard listing, times and
 * attributes, copy, move, delete and folder calls, and temporary names. Fault cases install a
 * FaultEnv through a scoped UseEnv, so only calls made while that guard lives see the faults.
 */
#include "platform/file.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <sstream>

#include "platform/errors.h"
#include "platform/fault_env.h"
#include "platform/root.h"
#include "tests/support/files.h"
#include "tests/support/test_root.h"

namespace fs = std::filesystem;
using namespace platform;

namespace {

TEST(FileTest, OpensThroughCaseInsensitiveWindowsPath) {
  vxtest::TestRoot root;
  vxtest::WriteFile(root.path() / "drives/c/srv/ycq.ini", "[a]\r\nk=v\r\n");
  File f;
  ASSERT_EQ(f.OpenRead("C:\\Srv\\YCQ.INI", File::kText), ERROR_SUCCESS);
  EXPECT_EQ(f.NativePath(), root.path() / "drives/c/srv/ycq.ini");
  std::string line;
  // In text mode ReadLine strips the CRLF, and once the lines run out it returns ERROR_HANDLE_EOF
  // rather than an empty line.
  ASSERT_EQ(f.ReadLine(line), ERROR_SUCCESS);
  EXPECT_EQ(line, "[a]");
  ASSERT_EQ(f.ReadLine(line), ERROR_SUCCESS);
  EXPECT_EQ(line, "k=v");
  EXPECT_EQ(f.ReadLine(line), ERROR_HANDLE_EOF);
}

TEST(FileTest, OpenDispositionsAndErrors) {
  vxtest::TestRoot root;
  vxtest::WriteFile(root.path() / "drives/c/d/have.txt", "x");
  vxtest::WriteFile(root.path() / "drives/c/d/ro.txt", "x");
  // Owner-read only, so opening it for writing below must give ERROR_ACCESS_DENIED.
  fs::permissions(root.path() / "drives/c/d/ro.txt", fs::perms::owner_read);
  struct Case {
    const char* path;
    DWORD disposition;
    DWORD want;
    DWORD lastError;
  } cases[] = {
      {"C:\\d\\have.txt", CREATE_NEW, ERROR_FILE_EXISTS, ERROR_FILE_EXISTS},
      {"C:\\d\\HAVE.TXT", OPEN_EXISTING, ERROR_SUCCESS, ERROR_SUCCESS},
      {"C:\\d\\have.txt", OPEN_ALWAYS, ERROR_SUCCESS, ERROR_ALREADY_EXISTS},
      {"C:\\d\\have.txt", CREATE_ALWAYS, ERROR_SUCCESS, ERROR_ALREADY_EXISTS},
      {"C:\\d\\new.txt", CREATE_NEW, ERROR_SUCCESS, ERROR_SUCCESS},
      {"C:\\d\\missing.txt", OPEN_EXISTING, ERROR_FILE_NOT_FOUND, ERROR_FILE_NOT_FOUND},
      {"C:\\nodir\\x.txt", OPEN_ALWAYS, ERROR_PATH_NOT_FOUND, ERROR_PATH_NOT_FOUND},
      {"C:\\d", OPEN_EXISTING, ERROR_ACCESS_DENIED, ERROR_ACCESS_DENIED},
      {"C:\\d\\ro.txt", OPEN_EXISTING, ERROR_ACCESS_DENIED, ERROR_ACCESS_DENIED},
      {"\\\\NOSUCH\\C$\\x.txt", OPEN_EXISTING, ERROR_BAD_NETPATH, ERROR_BAD_NETPATH},
  };
  // The cases share one folder and run in order; new.txt does not exist until the CREATE_NEW case
  // makes it. GetLastError is checked too because OPEN_ALWAYS and CREATE_ALWAYS succeed on an
  // existing file yet report ERROR_ALREADY_EXISTS, and a plain success must leave ERROR_SUCCESS.
  for (const auto& c : cases) {
    File f;
    EXPECT_EQ(f.Open(c.path, File::kRead | File::kWrite, c.disposition), c.want) << c.path << " " << c.disposition;
    EXPECT_EQ(GetLastError(), c.lastError) << c.path << " " << c.disposition;
  }
}

TEST(FileTest, TextWritesEndLinesWithCrLf) {
  vxtest::TestRoot root;
  struct Case {
    std::vector<std::string> writes;
    std::string onDisk;
  } cases[] = {
      {{"a\nb\n"}, "a\r\nb\r\n"},
      {{"a\r\nb"}, "a\r\nb"},       // an existing CRLF is not doubled
      {{"a\r", "\nb"}, "a\r\nb"},   // nor when it is split over two writes
      {{"\n\n"}, "\r\n\r\n"},
      {{"no end"}, "no end"},
  };
  // Create must start t.txt empty each time, since a shorter case follows a longer one and the
  // whole file is compared. A lone LF becomes CRLF, so "\n\n" grows from 2 to 4 bytes.
  for (const auto& c : cases) {
    File f;
    ASSERT_EQ(f.Create("C:\\t.txt", File::kText), ERROR_SUCCESS);
    for (const auto& w : c.writes) ASSERT_EQ(f.Write(w), ERROR_SUCCESS);
    f.Close();
    EXPECT_EQ(vxtest::ReadFile(root.path() / "drives/c/t.txt"), c.onDisk);
  }
  File f;
  ASSERT_EQ(f.Create("C:\\lines.txt", File::kText), ERROR_SUCCESS);
  f.WriteLine("one");
  f.WriteLine("");
  f.WriteLine("three");
  f.Close();
  // WriteLine appends CRLF even to an empty line, which gives the empty middle line.
  EXPECT_EQ(vxtest::ReadFile(root.path() / "drives/c/lines.txt"), "one\r\n\r\nthree\r\n");
}

TEST(FileTest, TextReadsReturnLinesWithoutEnds) {
  vxtest::TestRoot root;
  struct Case {
    std::string onDisk;
    std::vector<std::string> lines;
    std::string all;
  } cases[] = {
      {"a\r\nb\r\n", {"a", "b"}, "a\nb\n"},
      {"a\nb", {"a", "b"}, "a\nb"},  // Unix ends and a last line without end
      {"x\r\n\r\n", {"x", ""}, "x\n\n"},
      {"", {}, ""},
      {"keep\rinside\r\n", {"keep\rinside"}, "keep\rinside\n"},
  };
  // ReadTextLines drops each line end while ReadAll turns CRLF into LF, and both keep a CR that no
  // LF follows. An empty file gives no lines rather than one empty line.
  for (const auto& c : cases) {
    vxtest::WriteFile(root.path() / "drives/c/r.txt", c.onDisk);
    std::vector<std::string> lines;
    ASSERT_EQ(ReadTextLines("c:\\R.TXT", lines), ERROR_SUCCESS);
    EXPECT_EQ(lines, c.lines) << c.onDisk;
    File f;
    ASSERT_EQ(f.OpenRead("C:\\r.txt", File::kText), ERROR_SUCCESS);
    std::string all;
    ASSERT_EQ(f.ReadAll(all), ERROR_SUCCESS);
    EXPECT_EQ(all, c.all);
  }
  // A long line crosses the read-ahead buffer.
  std::string big(20000, 'z');
  vxtest::WriteFile(root.path() / "drives/c/big.txt", big + "\r\nend\r\n");
  std::vector<std::string> lines;
  ASSERT_EQ(ReadTextLines("C:\\big.txt", lines), ERROR_SUCCESS);
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0], big);
  EXPECT_EQ(lines[1], "end");
}

TEST(FileTest, RewriteReplacesWholeAndKeepsPermissions) {
  vxtest::TestRoot root;
  fs::path p = root.path() / "drives/c/srv/ycq.ini";
  vxtest::WriteFile(p, "old\r\n");
  // Owner read/write plus group read, a set the rewrite must carry over to the new file.
  fs::permissions(p, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
  ASSERT_EQ(RewriteTextFile("C:\\SRV\\YCQ.INI", {"new", "lines"}), ERROR_SUCCESS);
  EXPECT_EQ(vxtest::ReadFile(p), "new\r\nlines\r\n");
  // Only the permission bits are compared; masking with perms::all drops any other flags status
  // reports.
  EXPECT_EQ(fs::status(p).permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
  // Nothing is left beside it.
  EXPECT_EQ(std::distance(fs::directory_iterator(p.parent_path()), fs::directory_iterator()), 1);
  // A read-only file is not replaced.
  fs::permissions(p, fs::perms::owner_read);
  EXPECT_EQ(RewriteFileBytes("C:\\srv\\ycq.ini", "x"), ERROR_ACCESS_DENIED);
  EXPECT_EQ(vxtest::ReadFile(p), "new\r\nlines\r\n");
}

TEST(FileTest, FailedRewriteKeepsOldFile) {
  vxtest::TestRoot root;
  fs::path p = root.path() / "drives/c/a.ini";
  vxtest::WriteFile(p, "old content\r\n");
  // A failing writer and a failure just before the rename both leave the old file.
  EXPECT_EQ(RewriteFile("C:\\a.ini", [](File& f) {
              f.Write("partial");
              return ERROR_WRITE_FAULT;
            }),
            ERROR_WRITE_FAULT);
  // One entry in the folder: the temporary file from the failed writer is gone.
  EXPECT_EQ(std::distance(fs::directory_iterator(p.parent_path()), fs::directory_iterator()), 1);
  FaultEnv faults(CurrentEnv());
  // The first rename attempt crashes, so the new content never replaces a.ini.
  faults.CrashBeforeRename(1);
  {
    UseEnv use(faults);
    EXPECT_NE(RewriteTextFile("C:\\a.ini", {"new"}), ERROR_SUCCESS);
  }
  // Crashed confirms the fault fired, so the unchanged file is not just a rewrite that never ran.
  EXPECT_TRUE(faults.Crashed());
  EXPECT_EQ(vxtest::ReadFile(p), "old content\r\n");
}

TEST(FileTest, ProcessKilledBeforeRenameLeavesOldFileWhole) {
  vxtest::TestRoot root;
  fs::path p = root.path() / "drives/c/srv/ycq.ini";
  std::string old;
  // About 20 KB of old content, so a torn or partial replacement would show in the comparison.
  for (int i = 0; i < 2000; ++i) old += "line " + std::to_string(i) + "\r\n";
  vxtest::WriteFile(p, old);
  // The child does the rewrite and is killed inside it; the parent only checks the outcome, so the
  // kill cannot take down the test runner.
  pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    // The new content is complete and synced in the temporary file when the process dies.
    struct KilledAtRename : EnvWrapper {
      using EnvWrapper::EnvWrapper;
      // SIGKILL cannot be caught, so the child dies right at the rename with no cleanup and the
      // temporary file stays behind.
      int RenameFile(const fs::path&, const fs::path&) override {
        raise(SIGKILL);
        return 0;
      }
    } killer(CurrentEnv());
    UseEnv use(killer);
    RewriteTextFile("C:\\Srv\\YCQ.INI", std::vector<std::string>(5000, "replacement line"));
    // _exit keeps the child from running the rest of the test program; if the kill never came,
    // this normal exit makes the WIFSIGNALED check fail.
    _exit(0);
  }
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFSIGNALED(status));
  EXPECT_EQ(vxtest::ReadFile(p), old);
  // The next rewrite works although a stale temporary file lies beside it.
  ASSERT_EQ(RewriteTextFile("C:\\Srv\\YCQ.INI", {"after"}), ERROR_SUCCESS);
  EXPECT_EQ(vxtest::ReadFile(p), "after\r\n");
}

// A crash at every byte and every step of a rewrite leaves the old or the new file, whole.
TEST(FileTest, RewriteInterruptedAnywhereLeavesOldOrNewWhole) {
  vxtest::TestRoot root;
  fs::path p = root.path() / "drives/c/srv/ycq.ini";
  const std::string old = "[YCQ]\r\nA=1\r\n";
  std::string fresh;
  for (int i = 0; i < 40; ++i) fresh += "KEY" + std::to_string(i) + "=value\r\n";
  FaultEnv faults(CurrentEnv());
  // fresh is 10 lines of 12 bytes and 30 of 13, 510 bytes, so the loop tries 73 crash points at 0,
  // 7, ..., 504 and never exactly at the end.
  for (uint64_t byte = 0; byte <= fresh.size(); byte += 7) {
    vxtest::WriteFile(p, old);
    faults.CrashAtByte(byte);
    DWORD rc;
    {
      UseEnv use(faults);
      rc = RewriteFileBytes("C:\\Srv\\YCQ.INI", fresh);
    }
    // A crash must show up as a failed rewrite, and only a crash may.
    EXPECT_EQ(rc == ERROR_SUCCESS, !faults.Crashed()) << byte;
    std::string now = vxtest::ReadFile(p);
    EXPECT_TRUE(now == old || now == fresh) << "crash at byte " << byte << ": " << now.size() << " bytes";
  }
  // No upper bound: the step grows until CrashAtWrite names a step past the last one the rewrite
  // takes, and that first run without a crash ends the loop.
  for (long step = 1;; ++step) {
    vxtest::WriteFile(p, old);
    faults.CrashAtWrite(step);
    DWORD rc;
    {
      UseEnv use(faults);
      rc = RewriteFileBytes("C:\\Srv\\YCQ.INI", fresh);
    }
    std::string now = vxtest::ReadFile(p);
    EXPECT_TRUE(now == old || now == fresh) << "crash at step " << step;
    if (!faults.Crashed()) {
      EXPECT_EQ(rc, ERROR_SUCCESS);
      EXPECT_EQ(now, fresh);
      break;
    }
    // Every crashed step must also report failure.
    EXPECT_NE(rc, ERROR_SUCCESS) << step;
  }
}

TEST(FileTest, FailingSyncFailsTheRewriteAndKeepsOldFile) {
  vxtest::TestRoot root;
  fs::path p = root.path() / "drives/c/a.ini";
  vxtest::WriteFile(p, "old\r\n");
  FaultEnv faults(CurrentEnv());
  // The first sync fails, so the rewrite must give up before the rename.
  faults.FailSync(1);
  {
    UseEnv use(faults);
    EXPECT_NE(RewriteTextFile("C:\\a.ini", {"new"}), ERROR_SUCCESS);
  }
  EXPECT_EQ(vxtest::ReadFile(p), "old\r\n");
  // No temporary file is left beside a.ini after the failed sync.
  EXPECT_EQ(std::distance(fs::directory_iterator(p.parent_path()), fs::directory_iterator()), 1);
}

TEST(FileTest, TornWriteThroughFileIsReported) {
  vxtest::TestRoot root;
  root.Drive('C');
  FaultEnv faults(CurrentEnv());
  faults.CrashAtWrite(2, /*torn=*/true);  // the create is step 1
  UseEnv use(faults);
  File f;
  ASSERT_EQ(f.Create("C:\\log.txt"), ERROR_SUCCESS);
  EXPECT_NE(f.Write("abcdefgh"), ERROR_SUCCESS);
  // The torn write lands only "abcd", four of the eight bytes, and is still reported as an error.
  EXPECT_EQ(vxtest::ReadFile(root.path() / "drives/c/log.txt"), "abcd");
  EXPECT_NE(f.Write("more"), ERROR_SUCCESS);  // dead from then on
}

TEST(FileTest, WildcardMatch) {
  struct Case {
    const char* pattern;
    const char* name;
    bool match;
  } cases[] = {
      {"*.sql", "a.sql", true},     {"*.sql", "A.SQL", true},      {"*.sql", "a.sqlx", false},
      {"*.sql", "sql", false},      {"x?.sql", "x1.sql", true},    {"x?.sql", "x12.sql", false},
      {"*.*", "readme", true},      {"*", ".hidden", true},        {"readme.*", "readme", true},
      {"*.", "readme", true},       {"*.", "a.b", false},          {"a*b*c", "aXXbYYc", true},
      {"a*b*c", "aXXbYY", false},   {"*ab", "aab", true},          {"?", "", false},
  };
  // * matches any run and ? exactly one character, without regard to case; as on Windows, *.* also
  // matches a name without a dot, and *. matches only such names.
  for (const auto& c : cases) EXPECT_EQ(MatchWildcard(c.pattern, c.name), c.match) << c.pattern << " " << c.name;
}

TEST(FileTest, DirectoryListingWithWildcards) {
  vxtest::TestRoot root;
  fs::path dir = root.path() / "drives/c/db";
  // Each file holds 5 bytes, the size the finder reports for a.sql below.
  for (const char* n : {"b.SQL", "a.sql", "c.txt", "readme", "x1.sql", "x22.sql"}) vxtest::WriteFile(dir / n, "12345");
  // A folder whose name matches *.sql, showing that folders are listed too.
  fs::create_directories(dir / "sub.sql");
  struct Case {
    const char* pattern;
    std::vector<std::string> names;
    DWORD error;
  } cases[] = {
      {"C:\\DB\\*.sql", {"a.sql", "b.SQL", "sub.sql", "x1.sql", "x22.sql"}, ERROR_SUCCESS},
      {"C:\\db\\x?.sql", {"x1.sql"}, ERROR_SUCCESS},
      {"C:\\db\\*.*", {"a.sql", "b.SQL", "c.txt", "readme", "sub.sql", "x1.sql", "x22.sql"}, ERROR_SUCCESS},
      {"c:/db/README", {"readme"}, ERROR_SUCCESS},
      {"C:\\db\\*.none", {}, ERROR_FILE_NOT_FOUND},
      {"C:\\nodir\\*.sql", {}, ERROR_PATH_NOT_FOUND},
  };
  for (const auto& c : cases) {
    // 99 is none of the expected codes, so each case proves ListFiles set err, even to
    // ERROR_SUCCESS.
    DWORD err = 99;
    std::vector<std::string> got;
    for (const FileInfo& fi : ListFiles(c.pattern, &err)) got.push_back(fi.name);
    EXPECT_EQ(err, c.error) << c.pattern;
    // No match gives ERROR_FILE_NOT_FOUND and a missing folder ERROR_PATH_NOT_FOUND; names come
    // back in the order listed.
    EXPECT_EQ(got, c.names) << c.pattern;
  }
  FileFinder finder;
  FileInfo fi;
  ASSERT_EQ(finder.First("C:\\db\\s*", fi), ERROR_SUCCESS);
  EXPECT_EQ(fi.name, "sub.sql");
  EXPECT_TRUE(fi.attributes & FILE_ATTRIBUTE_DIRECTORY);
  // Next both returns ERROR_NO_MORE_FILES and sets it as the last error.
  EXPECT_EQ(finder.Next(fi), ERROR_NO_MORE_FILES);
  EXPECT_EQ(GetLastError(), ERROR_NO_MORE_FILES);
  // First starts a new search on the same finder.
  ASSERT_EQ(finder.First("C:\\db\\a.sql", fi), ERROR_SUCCESS);
  EXPECT_EQ(fi.size, 5u);
  // A plain file reports ARCHIVE alone.
  EXPECT_EQ(fi.attributes, FILE_ATTRIBUTE_ARCHIVE);
}

TEST(FileTest, TimesSizesAndAttributes) {
  vxtest::TestRoot root;
  // The epoch of time_t in FILETIME units, as Windows gives it.
  EXPECT_EQ(FileTimeTicks(TimeToFileTime(0)), 116444736000000000ull);
  // The 123456700 ns are dropped: FileTimeToTime gives whole seconds.
  EXPECT_EQ(FileTimeToTime(TimeToFileTime(1700000000, 123456700)), 1700000000);

  vxtest::WriteFile(root.path() / "drives/c/f.bin", std::string(1234, 'x'));
  uint64_t size = 0;
  ASSERT_EQ(GetFileSize("C:\\F.BIN", size), ERROR_SUCCESS);
  EXPECT_EQ(size, 1234u);
  FILETIME when = TimeToFileTime(1600000000, 500000000);
  // when carries half a second, 5,000,000 ticks; the write time read back compares equal, so
  // sub-second precision is kept.
  ASSERT_EQ(SetFileTimes("C:\\f.bin", &when, &when), ERROR_SUCCESS);
  FILETIME write{}, access{};
  // nullptr for an unwanted time is accepted.
  ASSERT_EQ(GetFileTimes("C:\\f.bin", nullptr, &access, &write), ERROR_SUCCESS);
  EXPECT_EQ(CompareFileTime(&write, &when), 0);
  FileInfo info;
  ASSERT_EQ(GetFileInfo("C:\\f.bin", info), ERROR_SUCCESS);
  EXPECT_EQ(info.LastWriteTime(), 1600000000);
  // Creation time is not after the last write time.
  EXPECT_LE(CompareFileTime(&info.creationTime, &info.lastWriteTime), 0);

  EXPECT_EQ(GetFileAttributes("C:\\f.bin"), FILE_ATTRIBUTE_ARCHIVE);
  // The attributes set are the attributes read back, every bit of them, as on Windows.
  ASSERT_EQ(SetFileAttributes("C:\\f.bin", FILE_ATTRIBUTE_READONLY), ERROR_SUCCESS);
  // READONLY set alone reads back alone, without ARCHIVE.
  EXPECT_EQ(GetFileAttributes("C:\\f.bin"), FILE_ATTRIBUTE_READONLY);
  const DWORD hiddenTemporary = FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_TEMPORARY;
  ASSERT_EQ(SetFileAttributes("C:\\f.bin", FILE_ATTRIBUTE_ARCHIVE | hiddenTemporary), ERROR_SUCCESS);
  EXPECT_EQ(GetFileAttributes("C:\\f.bin"), FILE_ATTRIBUTE_ARCHIVE | hiddenTemporary);
  // They stay with the file when it is renamed.
  ASSERT_EQ(MoveFile("C:\\f.bin", "C:\\g.bin"), ERROR_SUCCESS);
  EXPECT_EQ(GetFileAttributes("C:\\g.bin"), FILE_ATTRIBUTE_ARCHIVE | hiddenTemporary);
  ASSERT_EQ(MoveFile("C:\\g.bin", "C:\\f.bin"), ERROR_SUCCESS);
  ASSERT_EQ(SetFileAttributes("C:\\f.bin", FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_READONLY), ERROR_SUCCESS);
  EXPECT_EQ(GetFileAttributes("C:\\f.bin"), FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_READONLY);
  // The drive root reports DIRECTORY alone.
  EXPECT_EQ(GetFileAttributes("C:\\"), FILE_ATTRIBUTE_DIRECTORY);
  EXPECT_EQ(GetFileAttributes("C:\\missing"), INVALID_FILE_ATTRIBUTES);
  // A missing file sets ERROR_FILE_NOT_FOUND, a path through a missing folder
  // ERROR_PATH_NOT_FOUND.
  EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(GetFileAttributes("C:\\missing\\x"), INVALID_FILE_ATTRIBUTES);
  EXPECT_EQ(GetLastError(), ERROR_PATH_NOT_FOUND);
}

TEST(FileTest, CopyMoveDeleteAndFolders) {
  vxtest::TestRoot root;
  fs::path c = root.path() / "drives/c";
  vxtest::WriteFile(c / "src.txt", "source");
  vxtest::WriteFile(c / "other.txt", "other");
  vxtest::WriteFile(c / "full/inner.txt", "x");
  vxtest::WriteFile(c / "ro.txt", "ro");
  fs::permissions(c / "ro.txt", fs::perms::owner_read);
  FILETIME old = TimeToFileTime(1500000000);
  // An old write time on src.txt lets the check at the end tell a kept time from a fresh one.
  SetFileTimes("C:\\src.txt", &old, &old);

  struct Case {
    const char* what;
    std::function<DWORD()> op;
    DWORD want;
  } cases[] = {
      {"copy onto existing, fail-if-exists", [] { return CopyFile("C:\\src.txt", "C:\\other.txt", true); }, ERROR_FILE_EXISTS},
      {"copy missing", [] { return CopyFile("C:\\nope.txt", "C:\\x.txt", false); }, ERROR_FILE_NOT_FOUND},
      {"copy into missing folder", [] { return CopyFile("C:\\src.txt", "C:\\nodir\\x.txt", false); }, ERROR_PATH_NOT_FOUND},
      {"copy onto read-only", [] { return CopyFile("C:\\src.txt", "C:\\ro.txt", false); }, ERROR_ACCESS_DENIED},
      {"copy", [] { return CopyFile("C:\\SRC.TXT", "C:\\copy.txt", true); }, ERROR_SUCCESS},
      {"move onto existing", [] { return MoveFile("C:\\copy.txt", "C:\\other.txt", 0); }, ERROR_ALREADY_EXISTS},
      {"move replacing", [] { return MoveFile("C:\\copy.txt", "C:\\other.txt", MOVEFILE_REPLACE_EXISTING); }, ERROR_SUCCESS},
      {"move missing", [] { return MoveFile("C:\\copy.txt", "C:\\y.txt"); }, ERROR_FILE_NOT_FOUND},
      {"delete missing", [] { return DeleteFile("C:\\copy.txt"); }, ERROR_FILE_NOT_FOUND},
      {"delete read-only", [] { return DeleteFile("C:\\ro.txt"); }, ERROR_ACCESS_DENIED},
      {"delete folder", [] { return DeleteFile("C:\\full"); }, ERROR_ACCESS_DENIED},
      {"create existing folder", [] { return CreateDirectory("C:\\FULL"); }, ERROR_ALREADY_EXISTS},
      {"create under missing parent", [] { return CreateDirectory("C:\\a\\b"); }, ERROR_PATH_NOT_FOUND},
      {"create tree", [] { return CreateDirectoryTree("C:\\a\\b\\c"); }, ERROR_SUCCESS},
      {"create folder", [] { return CreateDirectory("C:\\new\\"); }, ERROR_SUCCESS},
      {"remove non-empty", [] { return RemoveDirectory("C:\\full"); }, ERROR_DIR_NOT_EMPTY},
      {"remove a file", [] { return RemoveDirectory("C:\\src.txt"); }, ERROR_DIRECTORY},
      {"remove empty", [] { return RemoveDirectory("C:\\new"); }, ERROR_SUCCESS},
      {"delete", [] { return DeleteFile("C:\\Other.txt"); }, ERROR_SUCCESS},
  };
  // Cases run in order on shared files: copy.txt from "copy" is moved onto other.txt by "move
  // replacing", so the later move and delete find it missing, and "delete" then removes other.txt.
  // The last error must equal each result, ERROR_SUCCESS included.
  for (const auto& k : cases) {
    EXPECT_EQ(k.op(), k.want) << k.what;
    EXPECT_EQ(GetLastError(), k.want) << k.what;
  }
  EXPECT_EQ(vxtest::ReadFile(c / "src.txt"), "source");
  EXPECT_FALSE(fs::exists(c / "other.txt"));
  // CreateDirectoryTree made every missing level, where CreateDirectory refused a\b.
  EXPECT_TRUE(fs::is_directory(c / "a/b/c"));
  EXPECT_FALSE(fs::exists(c / "new"));
  // A copy keeps the last write time.
  ASSERT_EQ(CopyFile("C:\\src.txt", "C:\\kept.txt", false), ERROR_SUCCESS);
  FileInfo fi;
  ASSERT_EQ(GetFileInfo("C:\\kept.txt", fi), ERROR_SUCCESS);
  EXPECT_EQ(fi.LastWriteTime(), 1500000000);
  EXPECT_EQ(vxtest::ReadFile(c / "kept.txt"), "source");
}

TEST(FileTest, TempPathAndTempFileNames) {
  vxtest::TestRoot root;
  EXPECT_EQ(GetTempPath(), "C:\\TEMP\\");
  EXPECT_TRUE(fs::is_directory(root.path() / "drives/c/TEMP"));
  char small[4];
  // With too small a buffer the return is the size needed, terminator included; with room it is
  // the length copied without it.
  EXPECT_EQ(GetTempPath(sizeof small, small), 9u);  // "C:\TEMP\" and its terminator
  char buf[MAX_PATH];
  EXPECT_EQ(GetTempPath(sizeof buf, buf), 8u);
  EXPECT_STREQ(buf, "C:\\TEMP\\");

  std::string a, b;
  // Unique 0 forms a new name and creates the file; two calls give different names.
  UINT na = GetTempFileName(GetTempPath(), "varnix", 0, a);
  UINT nb = GetTempFileName(GetTempPath(), "varnix", 0, b);
  ASSERT_NE(na, 0u);
  ASSERT_NE(nb, 0u);
  EXPECT_NE(a, b);
  // Only the first three characters of the prefix are used, and the name ends in .TMP.
  EXPECT_EQ(a.rfind("C:\\TEMP\\var", 0), 0u) << a;
  EXPECT_EQ(a.substr(a.size() - 4), ".TMP");
  EXPECT_TRUE(FileExists(a));
  // With a number given, the name is only formed.
  std::string c;
  // A given number is written in hex, 0x1F as 1F, and returned; no file is made.
  EXPECT_EQ(GetTempFileName("C:\\TEMP", "ab", 0x1F, c), 0x1Fu);
  EXPECT_EQ(c, "C:\\TEMP\\ab1F.TMP");
  EXPECT_FALSE(FileExists(c));
  EXPECT_EQ(GetTempFileName("C:\\nodir", "x", 0, c), 0u);
  // A missing folder gives 0 and ERROR_DIRECTORY.
  EXPECT_EQ(GetLastError(), ERROR_DIRECTORY);

  SetRootSetting(root.path(), "paths", "temp", "D:\\Tmp");
  // The temp path follows the root's paths/temp setting, gains a trailing backslash, and its
  // folder is made.
  EXPECT_EQ(GetTempPath(), "D:\\Tmp\\");
  EXPECT_TRUE(fs::is_directory(root.path() / "drives/d/Tmp"));
}

}  // namespace
