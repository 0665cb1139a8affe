// Events, waits, threads and critical sections.
#include "platform/sync.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "platform/clock.h"

namespace {

TEST(Events, ManualAndAutoResetAndTheLowestSignalledIndex) {
  HANDLE manual = CreateEvent(nullptr, TRUE, FALSE, nullptr);
  HANDLE autoReset = CreateEvent(nullptr, FALSE, TRUE, nullptr);
  HANDLE third = CreateEvent(nullptr, FALSE, FALSE, nullptr);
  HANDLE all[] = {manual, autoReset, third};
  EXPECT_EQ(WaitForMultipleObjects(3, all, FALSE, 0), WAIT_OBJECT_0 + 1);
  EXPECT_EQ(WaitForSingleObject(autoReset, 0), WAIT_TIMEOUT);  // consumed by the wait
  SetEvent(third);
  SetEvent(manual);
  EXPECT_EQ(WaitForMultipleObjects(3, all, FALSE, 0), WAIT_OBJECT_0);  // lowest index first
  EXPECT_EQ(WaitForMultipleObjects(3, all, FALSE, 0), WAIT_OBJECT_0);  // manual stays set
  EXPECT_EQ(WaitForMultipleObjects(3, all, TRUE, 0), WAIT_TIMEOUT);    // autoReset is clear
  SetEvent(autoReset);
  EXPECT_EQ(WaitForMultipleObjects(3, all, TRUE, 0), WAIT_OBJECT_0);
  EXPECT_EQ(WaitForSingleObject(third, 0), WAIT_TIMEOUT);  // the wait for all consumed it
  ResetEvent(manual);
  EXPECT_EQ(WaitForSingleObject(manual, 0), WAIT_TIMEOUT);
  EXPECT_EQ(WaitForMultipleObjects(0, all, FALSE, 0), WAIT_FAILED);
  EXPECT_EQ(platform::GetLastError(), ERROR_INVALID_PARAMETER);
  HANDLE none[] = {nullptr};
  EXPECT_EQ(WaitForMultipleObjects(1, none, FALSE, 0), WAIT_FAILED);
  EXPECT_EQ(SetEvent(nullptr), FALSE);
  for (HANDLE h : all) EXPECT_TRUE(CloseHandle(h));
}

TEST(Events, TimedWaitsFollowTheInstalledClock) {
  platform::FakeClock clock;
  platform::ScopedClock use(clock);
  HANDLE event = CreateEvent(nullptr, FALSE, FALSE, nullptr);
  std::atomic<DWORD> result{0xDEAD};
  std::thread waiter([&] { result = WaitForSingleObject(event, 90000); });
  std::this_thread::sleep_for(std::chrono::milliseconds(30));
  EXPECT_EQ(result.load(), 0xDEADu);  // 90 s of the test clock have not passed
  clock.Advance(90000);
  waiter.join();
  EXPECT_EQ(result.load(), WAIT_TIMEOUT);

  std::thread setter([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    SetEvent(event);
  });
  EXPECT_EQ(WaitForSingleObject(event, INFINITE), WAIT_OBJECT_0);
  setter.join();
  CloseHandle(event);
}

TEST(Threads, ExitCodesAndWaits) {
  HANDLE go = CreateEvent(nullptr, TRUE, FALSE, nullptr);
  static HANDLE s_go;
  s_go = go;
  HANDLE t = CreateThread(
      nullptr, 0, [](LPVOID p) -> DWORD {
        WaitForSingleObject(s_go, INFINITE);
        return static_cast<DWORD>(reinterpret_cast<uintptr_t>(p));
      },
      reinterpret_cast<LPVOID>(42), 0, nullptr);
  ASSERT_NE(t, nullptr);
  DWORD code = 0;
  EXPECT_TRUE(GetExitCodeThread(t, &code));
  EXPECT_EQ(code, STILL_ACTIVE);
  EXPECT_EQ(WaitForSingleObject(t, 0), WAIT_TIMEOUT);
  SetEvent(go);
  EXPECT_EQ(WaitForSingleObject(t, INFINITE), WAIT_OBJECT_0);
  EXPECT_TRUE(GetExitCodeThread(t, &code));
  EXPECT_EQ(code, 42u);
  EXPECT_TRUE(CloseHandle(t));
  // A handle closed while its thread runs stays valid for the thread.
  HANDLE quick = CreateThread(nullptr, 0, [](LPVOID) -> DWORD { return 0; }, nullptr, 0, nullptr);
  EXPECT_TRUE(CloseHandle(quick));
  EXPECT_EQ(CreateThread(nullptr, 0, nullptr, nullptr, 0, nullptr), nullptr);
  CloseHandle(go);
}

TEST(CriticalSections, ReenterableByTheOwner) {
  CRITICAL_SECTION cs;
  InitializeCriticalSection(&cs);
  EnterCriticalSection(&cs);
  EnterCriticalSection(&cs);
  std::atomic<int> other{-1};
  std::thread t([&] { other = TryEnterCriticalSection(&cs); });
  t.join();
  EXPECT_EQ(other.load(), FALSE);
  LeaveCriticalSection(&cs);
  LeaveCriticalSection(&cs);
  std::thread t2([&] {
    other = TryEnterCriticalSection(&cs);
    if (other) LeaveCriticalSection(&cs);
  });
  t2.join();
  EXPECT_EQ(other.load(), TRUE);
  DeleteCriticalSection(&cs);
}

}  // namespace
