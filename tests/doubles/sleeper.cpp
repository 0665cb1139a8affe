// Ignores the polite stop (SIGTERM) and sleeps for the milliseconds of its first argument
// (for ever without one); only a forced end stops it early. When $SLEEPER_READY names a
// file, it is created once SIGTERM is ignored, so a test knows the moment has come.
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv) {
  signal(SIGTERM, SIG_IGN);
  if (const char* ready = std::getenv("SLEEPER_READY"); ready && *ready) {
    if (FILE* f = std::fopen(ready, "w")) std::fclose(f);
  }
  long ms = argc > 1 ? std::atol(argv[1]) : -1;
  if (ms < 0) {
    for (;;) pause();
  }
  while (ms > 0) {
    long step = ms > 100 ? 100 : ms;
    usleep(useconds_t(step) * 1000);
    ms -= step;
  }
  return 0;
}
