/*
 * Checks that SIG1_Signal routines run on a thread other than the one raising the signal.
 * SIG1_TERMINATE covers both SIGTERM and SIGINT, reaches the routine as 16, and is undone by a
 * null routine. Any other number reaches the routine as the host signal itself.
 */
#include "runtime/yrs/sig1.h"

#include <gtest/gtest.h>
#include <pthread.h>
#include <signal.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace {

std::atomic<int> g_number{0};
std::atomic<bool> g_onOtherThread{false};
pthread_t g_testThread;

void Interrupt(int number) {
  // Records whether the routine ran on a thread other than the test's.
  g_onOtherThread = !pthread_equal(pthread_self(), g_testThread);
  g_number = number;
}

bool WaitFor(const std::atomic<int>& v) {
  // Polls every 10 ms for up to about two seconds, since the routine runs later on another thread.
  for (int i = 0; i < 200 && v.load() == 0; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  return v.load() != 0;
}

TEST(Signal, TerminateRoutineRunsOnALibraryThreadForSigtermAndSigint) {
  g_testThread = pthread_self();
  ASSERT_EQ(SIG1_Signal(SIG1_TERMINATE, Interrupt), 0);
  for (int sig : {SIGTERM, SIGINT}) {
    g_number = 0;
    ASSERT_EQ(raise(sig), 0);
    ASSERT_TRUE(WaitFor(g_number)) << sig;
    EXPECT_EQ(g_number.load(), SIG1_TERMINATE);
    EXPECT_TRUE(g_onOtherThread.load());
  }
  EXPECT_EQ(SIG1_Signal(SIG1_TERMINATE, nullptr), 0);
  struct sigaction now {};
  sigaction(SIGTERM, nullptr, &now);
  EXPECT_EQ(now.sa_handler, SIG_DFL);
  // Signal 0 is outside the accepted range, so the call fails with an error number.
  EXPECT_NE(SIG1_Signal(0, Interrupt), 0);
}

TEST(Signal, OtherNumbersAreHostSignals) {
  g_number = 0;
  ASSERT_EQ(SIG1_Signal(SIGUSR1, Interrupt), 0);
  raise(SIGUSR1);
  ASSERT_TRUE(WaitFor(g_number));
  EXPECT_EQ(g_number.load(), SIGUSR1);
  SIG1_Signal(SIGUSR1, nullptr);
}

}  // namespace
