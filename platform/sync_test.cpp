// Events, waits, threads and critical sections.
#include "platform/sync.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include <sys/wait.h>
#include <unistd.h>

#include "platform/clock.h"
#include "platform/shared_memory.h"
#include "tests/support/test_root.h"

namespace {

// Trace: only autoReset starts set, so the first wait picks index 1 and clears it. With manual and
// third set, index 0 wins, and because manual stays set it wins again while third stays set. The
// wait for all fails until autoReset is set, then succeeds and clears the auto-reset third.
TEST(Events, ManualAndAutoResetAndTheLowestSignalledIndex) {
  HANDLE manual = platform::CreateEvent(nullptr, TRUE, FALSE, nullptr);
  HANDLE autoReset = platform::CreateEvent(nullptr, FALSE, TRUE, nullptr);
  HANDLE third = platform::CreateEvent(nullptr, FALSE, FALSE, nullptr);
  HANDLE all[] = {manual, autoReset, third};
  EXPECT_EQ(platform::WaitForMultipleObjects(3, all, FALSE, 0), WAIT_OBJECT_0 + 1);
  EXPECT_EQ(platform::WaitForSingleObject(autoReset, 0), WAIT_TIMEOUT);  // consumed by the wait
  platform::SetEvent(third);
  platform::SetEvent(manual);
  EXPECT_EQ(platform::WaitForMultipleObjects(3, all, FALSE, 0), WAIT_OBJECT_0);  // lowest index first
  EXPECT_EQ(platform::WaitForMultipleObjects(3, all, FALSE, 0), WAIT_OBJECT_0);  // manual stays set
  EXPECT_EQ(platform::WaitForMultipleObjects(3, all, TRUE, 0), WAIT_TIMEOUT);    // autoReset is clear
  platform::SetEvent(autoReset);
  EXPECT_EQ(platform::WaitForMultipleObjects(3, all, TRUE, 0), WAIT_OBJECT_0);
  EXPECT_EQ(platform::WaitForSingleObject(third, 0), WAIT_TIMEOUT);  // the wait for all consumed it
  platform::ResetEvent(manual);
  EXPECT_EQ(platform::WaitForSingleObject(manual, 0), WAIT_TIMEOUT);
  // A zero count fails as an invalid parameter, and a null handle fails even on the single-object
  // path.
  EXPECT_EQ(platform::WaitForMultipleObjects(0, all, FALSE, 0), WAIT_FAILED);
  EXPECT_EQ(platform::GetLastError(), ERROR_INVALID_PARAMETER);
  HANDLE none[] = {nullptr};
  EXPECT_EQ(platform::WaitForMultipleObjects(1, none, FALSE, 0), WAIT_FAILED);
  EXPECT_EQ(platform::SetEvent(nullptr), FALSE);
  for (HANDLE h : all) EXPECT_TRUE(platform::CloseHandle(h));
}

TEST(Events, TimedWaitsFollowTheInstalledClock) {
  // Under a test's clock a wait nothing satisfies takes its time on that clock, and no real time.
  platform::FakeClock clock;
  platform::ScopedClock use(clock);
  HANDLE event = platform::CreateEvent(nullptr, FALSE, FALSE, nullptr);
  HANDLE other = platform::CreateEvent(nullptr, FALSE, FALSE, nullptr);
  HANDLE two[] = {event, other};
  // Nothing sets either event, so each timed wait ends only after the fake clock has advanced at
  // least 90000 ms. The multi-object loop gets there in jumps between short real pauses.
  uint64_t before = clock.NowMs();
  EXPECT_EQ(platform::WaitForSingleObject(event, 90000), WAIT_TIMEOUT);
  EXPECT_GE(clock.NowMs() - before, 90000u);
  before = clock.NowMs();
  EXPECT_EQ(platform::WaitForMultipleObjects(2, two, FALSE, 90000), WAIT_TIMEOUT);
  EXPECT_GE(clock.NowMs() - before, 90000u);

  // The infinite wait on the fake clock keeps jumping fake time. After about 20 real ms it sees
  // the event this thread sets and returns index 1.
  std::thread setter([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    platform::SetEvent(other);
  });
  EXPECT_EQ(platform::WaitForMultipleObjects(2, two, FALSE, INFINITE), WAIT_OBJECT_0 + 1);
  setter.join();
  platform::CloseHandle(event);
  platform::CloseHandle(other);
}

TEST(Threads, ExitCodesAndWaits) {
  HANDLE go = platform::CreateEvent(nullptr, TRUE, FALSE, nullptr);
  // This is static because the start routine is a captureless lambda, converted to a function
  // pointer, and so it cannot capture go.
  static HANDLE s_go;
  s_go = go;
  HANDLE t = platform::CreateThread(
      nullptr, 0, [](LPVOID p) -> DWORD {
        // Holding the thread on go keeps the STILL_ACTIVE and timeout checks from racing with its
        // return.
        platform::WaitForSingleObject(s_go, INFINITE);
        return static_cast<DWORD>(reinterpret_cast<uintptr_t>(p));
      },
      reinterpret_cast<LPVOID>(42), 0, nullptr);
  ASSERT_NE(t, nullptr);
  DWORD code = 0;
  EXPECT_TRUE(platform::GetExitCodeThread(t, &code));
  EXPECT_EQ(code, STILL_ACTIVE);
  EXPECT_EQ(platform::WaitForSingleObject(t, 0), WAIT_TIMEOUT);
  platform::SetEvent(go);
  EXPECT_EQ(platform::WaitForSingleObject(t, INFINITE), WAIT_OBJECT_0);
  EXPECT_TRUE(platform::GetExitCodeThread(t, &code));
  EXPECT_EQ(code, 42u);
  EXPECT_TRUE(platform::CloseHandle(t));
  // A handle closed while its thread runs stays valid for the thread.
  HANDLE quick = platform::CreateThread(nullptr, 0, [](LPVOID) -> DWORD { return 0; }, nullptr, 0, nullptr);
  EXPECT_TRUE(platform::CloseHandle(quick));
  EXPECT_EQ(platform::CreateThread(nullptr, 0, nullptr, nullptr, 0, nullptr), nullptr);
  platform::CloseHandle(go);
}

TEST(Threads, OneWaitOverThreadsEventsAndSemaphores) {
  // The root holds the files of the named semaphore.
  vxtest::TestRoot root;
  HANDLE event = platform::CreateEvent(nullptr, FALSE, FALSE, nullptr);
  HANDLE semaphore = platform::CreateSemaphore(nullptr, 0, 1, "MIXED.WAIT");
  HANDLE thread = platform::CreateThread(
      nullptr, 0, [](LPVOID) -> DWORD {
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
        return 7;
      },
      nullptr, 0, nullptr);
  HANDLE all[] = {event, semaphore, thread};
  // The event and the semaphore stay clear, so only the thread, returning after 30 ms, satisfies
  // the wait: index 2, timed on the real clock.
  EXPECT_EQ(platform::WaitForMultipleObjects(3, all, FALSE, 5000), WAIT_OBJECT_0 + 2);
  // Another process posts the semaphore: the wait sees it although nothing here changed.
  pid_t child = ::fork();
  if (child == 0) {
    // The child posts after 50 ms, and the parent's wait finds it by looking again each real
    // slice. The child's exit status is 0 only if both the open and the release worked.
    HANDLE s = platform::OpenSemaphore(platform::SEMAPHORE_ALL_ACCESS, FALSE, "MIXED.WAIT");
    ::usleep(50000);
    ::_exit(s && platform::ReleaseSemaphore(s, 1, nullptr) ? 0 : 1);
  }
  HANDLE two[] = {event, semaphore};
  EXPECT_EQ(platform::WaitForMultipleObjects(2, two, FALSE, 5000), WAIT_OBJECT_0 + 1);
  int status = 0;
  ::waitpid(child, &status, 0);
  EXPECT_EQ(WEXITSTATUS(status), 0);
  // Waiting for all: the thread is done, the event and the semaphore are taken together.
  platform::SetEvent(event);
  // A wait for all checks every object before taking any, so the unmet semaphore leaves the event
  // set.
  EXPECT_EQ(platform::WaitForMultipleObjects(2, two, TRUE, 0), WAIT_TIMEOUT) << "the semaphore is at 0";
  EXPECT_EQ(platform::WaitForSingleObject(event, 0), WAIT_OBJECT_0) << "a failed wait for all takes nothing";
  platform::SetEvent(event);
  platform::ReleaseSemaphore(semaphore, 1, nullptr);
  EXPECT_EQ(platform::WaitForMultipleObjects(2, two, TRUE, 0), WAIT_OBJECT_0);
  // Both were taken together, leaving the semaphore back at 0.
  EXPECT_EQ(platform::WaitForSingleObject(semaphore, 0), WAIT_TIMEOUT);
  for (HANDLE h : all) platform::CloseHandle(h);
}

TEST(CriticalSections, ReenterableByTheOwner) {
  platform::CRITICAL_SECTION cs;
  platform::InitializeCriticalSection(&cs);
  // This thread enters twice. Another thread's try fails while the section is held and succeeds
  // only after both leaves; that thread then leaves, so the mutex is unlocked before it is
  // deleted.
  platform::EnterCriticalSection(&cs);
  platform::EnterCriticalSection(&cs);
  std::atomic<int> other{-1};
  std::thread t([&] { other = platform::TryEnterCriticalSection(&cs); });
  t.join();
  EXPECT_EQ(other.load(), FALSE);
  platform::LeaveCriticalSection(&cs);
  platform::LeaveCriticalSection(&cs);
  std::thread t2([&] {
    other = platform::TryEnterCriticalSection(&cs);
    if (other) platform::LeaveCriticalSection(&cs);
  });
  t2.join();
  EXPECT_EQ(other.load(), TRUE);
  platform::DeleteCriticalSection(&cs);
}

}  // namespace
