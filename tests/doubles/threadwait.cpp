// Starts the number of threads of its first argument (default 3) that wait, and waits
// itself, until it is ended or the seconds of its second argument (default 60) have passed.
// Prints "ready" once every thread runs.
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <thread>
#include <vector>

int main(int argc, char** argv) {
  int n = argc > 1 ? std::atoi(argv[1]) : 3;
  int seconds = argc > 2 ? std::atoi(argv[2]) : 60;
  std::atomic<int> running{0};
  std::vector<std::thread> threads;
  for (int i = 0; i < n; ++i) {
    threads.emplace_back([&] {
      ++running;
      for (;;) pause();
    });
    threads.back().detach();
  }
  while (running < n) std::this_thread::yield();
  std::printf("ready\n");
  std::fflush(stdout);
  sleep(unsigned(seconds));
  return 0;
}
