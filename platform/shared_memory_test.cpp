/*
 * Checks the mappings and named semaphores of platform/shared_memory.h: their Windows error codes,
 * lifetimes, file modes and sharing between processes made with fork. Each test gets a fresh root
 * from the fixture. The table tests record an expected and an actual code for each step and check
 * them all at the end, so one wrong code does not stop the later steps.
 */
#include "platform/shared_memory.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>

#include "platform/clock.h"
#include "platform/errors.h"
#include "tests/support/test_root.h"

namespace platform {
namespace {

// Returns the forked child's exit status, or -1 if it did not exit normally. The child leaves by
// _exit, so no destructor runs there and its handles and views stay unclosed, as after a killed
// process.
template <class F>
int InChild(F body) {
  pid_t pid = ::fork();
  if (pid == 0) ::_exit(body());
  int status = 0;
  ::waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

HANDLE Area(const char* name, DWORD size) {
  return CreateFileMapping(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, size, name);
}

class SharedMemory : public ::testing::Test {
 protected:
  vxtest::TestRoot root;
};

TEST_F(SharedMemory, MappingCodesAndLifetime) {
  struct Row {
    const char* call;
    DWORD code;
    DWORD got;
  };
  std::vector<Row> rows;
  auto err = [] { return GetLastError(); };
  // A failing call records its last error. A call that unexpectedly succeeds records 0, or 1 where
  // success is expected, so its row mismatches.
  rows.push_back({"open missing", 2, OpenFileMapping(FILE_MAP_ALL_ACCESS, FALSE, "AREA") ? 0 : err()});
  rows.push_back({"size 0", 87, Area("AREA", 0) ? 0 : err()});
  HANDLE a = Area("AREA", 4096);
  rows.push_back({"create new", 0, a ? err() : 1});
  HANDLE b = Area("Global\\AREA", 100);
  rows.push_back({"create existing", 183, b ? err() : 1});
  char* va = static_cast<char*>(MapViewOfFile(a, FILE_MAP_ALL_ACCESS, 0, 0, 0));
  char* vb = static_cast<char*>(MapViewOfFile(b, FILE_MAP_ALL_ACCESS, 0, 0, 4096));
  rows.push_back({"existing keeps its size", 0, vb ? 0 : err()});
  // Offset 4000 plus 200 bytes reaches 4200, which is past the 4096-byte object.
  rows.push_back({"view past the end", 5, MapViewOfFile(a, FILE_MAP_READ, 0, 4000, 200) ? 0 : err()});
  ASSERT_TRUE(va && vb);
  std::strcpy(va + 10, "seen");
  EXPECT_STREQ(vb + 10, "seen");
  CloseHandle(a);
  CloseHandle(b);
  // The views keep the object alive after its handles are gone.
  HANDLE c = OpenFileMapping(FILE_MAP_ALL_ACCESS, FALSE, "AREA");
  rows.push_back({"open while views remain", 0, c ? 0 : err()});
  CloseHandle(c);
  UnmapViewOfFile(va);
  UnmapViewOfFile(vb);
  rows.push_back({"open after the last close", 2, OpenFileMapping(FILE_MAP_ALL_ACCESS, FALSE, "AREA") ? 0 : err()});
  // va was already unmapped above, so this second unmap fails.
  rows.push_back({"unmap twice", 487, UnmapViewOfFile(va) ? 0 : err()});
  for (const Row& r : rows) EXPECT_EQ(r.got, r.code) << r.call;
}

TEST_F(SharedMemory, AreaCrossesProcessesAndOneLeftByAKilledProcessStartsAfresh) {
  HANDLE a = Area("AREA", 64);
  char* v = static_cast<char*>(MapViewOfFile(a, FILE_MAP_ALL_ACCESS, 0, 0, 0));
  // The parent still holds a handle and a view, so the child's create opens the existing area and
  // its write shows in the parent's view.
  EXPECT_EQ(InChild([] {
              HANDLE h = Area("AREA", 64);
              if (GetLastError() != ERROR_ALREADY_EXISTS) return 1;
              auto* p = static_cast<char*>(MapViewOfFile(h, FILE_MAP_ALL_ACCESS, 0, 0, 0));
              std::strcpy(p, "child");
              return 0;  // ends without closing anything
            }),
            0);
  EXPECT_STREQ(v, "child");
  UnmapViewOfFile(v);
  CloseHandle(a);

  EXPECT_EQ(InChild([] {
              HANDLE h = Area("LEFT", 64);
              std::strcpy(static_cast<char*>(MapViewOfFile(h, FILE_MAP_ALL_ACCESS, 0, 0, 0)), "stale");
              return 0;
            }),
            0);
  // LEFT's only creator exited without closing it, so this create starts the object afresh: no
  // already-exists code, and zeroed memory instead of "stale".
  HANDLE fresh = Area("LEFT", 64);
  EXPECT_EQ(GetLastError(), ERROR_SUCCESS);
  char* p = static_cast<char*>(MapViewOfFile(fresh, FILE_MAP_ALL_ACCESS, 0, 0, 0));
  EXPECT_EQ(p[0], 0);
  UnmapViewOfFile(p);
  CloseHandle(fresh);
}

TEST_F(SharedMemory, ObjectsAreOwnerOnly) {
  HANDLE a = Area("AREA", 64);
  HANDLE s = CreateSemaphore(nullptr, 0, 1, "SEM");
  struct stat st{};
  ASSERT_EQ(::stat((root.path() / "ipc").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  for (const auto& e : std::filesystem::directory_iterator(root.path() / "ipc")) {
    ASSERT_EQ(::stat(e.path().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u) << e.path();
  }
  CloseHandle(a);
  CloseHandle(s);
}

TEST_F(SharedMemory, SemaphoreCountsWithItsMaximum) {
  // The timed-out 5000 ms wait below runs on this fake clock instead of real time; the check at
  // the end shows that the clock moved.
  FakeClock fake;
  ScopedClock use(fake);
  struct Row {
    const char* call;
    DWORD code;
    DWORD got;
  };
  std::vector<Row> rows;
  auto err = [] { return GetLastError(); };
  rows.push_back({"initial above maximum", 87, CreateSemaphore(nullptr, 2, 1, "SEM") ? 0 : err()});
  rows.push_back({"open missing", 2, OpenSemaphore(SEMAPHORE_ALL_ACCESS, FALSE, "SEM") ? 0 : err()});
  HANDLE s = CreateSemaphore(nullptr, 1, 1, "SEM");
  ASSERT_NE(s, nullptr);
  // This opens the existing semaphore: count 1 and maximum 1 stay, so the initial 0 and maximum 5
  // given here are ignored.
  HANDLE again = CreateSemaphore(nullptr, 0, 5, "SEM");
  rows.push_back({"create existing", 183, again ? err() : 1});
  LONG prev = -1;
  // Trace: the count is 1 at maximum 1, so this release fails. The wait through again takes the
  // count to 0, and a wait on s then times out. A release from 0 reports previous 0 (99 would mark
  // a failure). The count is 1 again, so another release fails, showing the maximum is still 1.
  rows.push_back({"release at maximum", 298, ReleaseSemaphore(s, 1, &prev) ? 0 : err()});
  rows.push_back({"wait takes the count", 0, WaitForSingleObject(again, 5000)});
  rows.push_back({"wait at zero times out", 258, WaitForSingleObject(s, 5000)});
  rows.push_back({"release from zero", 0, ReleaseSemaphore(again, 1, &prev) ? static_cast<DWORD>(prev) : 99u});
  rows.push_back({"release past maximum", 298, ReleaseSemaphore(s, 1, &prev) ? 0 : err()});
  for (const Row& r : rows) EXPECT_EQ(r.got, r.code) << r.call;
  EXPECT_GE(fake.NowMs(), 5000u);
  CloseHandle(s);
  CloseHandle(again);
}

TEST_F(SharedMemory, SemaphoreWakesAWaiterInAnotherProcess) {
  HANDLE s = CreateSemaphore(nullptr, 0, 1, "SEM");
  HANDLE done = CreateSemaphore(nullptr, 0, 1, "DONE");
  pid_t pid = ::fork();
  if (pid == 0) {
    HANDLE w = OpenSemaphore(SEMAPHORE_ALL_ACCESS, FALSE, "SEM");
    HANDLE d = OpenSemaphore(SEMAPHORE_ALL_ACCESS, FALSE, "DONE");
    if (!w || !d || WaitForSingleObject(w, 20000) != WAIT_OBJECT_0) ::_exit(1);
    ReleaseSemaphore(d, 1, nullptr);
    ::_exit(0);
  }
  EXPECT_TRUE(ReleaseSemaphore(s, 1, nullptr));
  EXPECT_EQ(WaitForSingleObject(done, 20000), WAIT_OBJECT_0);
  int status = 0;
  ::waitpid(pid, &status, 0);
  EXPECT_EQ(WEXITSTATUS(status), 0);
  CloseHandle(s);
  CloseHandle(done);
}

}  // namespace
}  // namespace platform
