// Does what its arguments say, in order:
//   out TEXT    writes TEXT and a newline to standard output
//   err TEXT    the same to standard error
//   cwd         writes the current directory to standard output
//   env NAME    writes the value of NAME (empty when unset) to standard output
//   sleep MS    sleeps (SIGTERM ends it, as by default)
//   exit N      ends with exit code N
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

int main(int argc, char** argv) {
  // Unbuffered, so standard output and error interleave in the order written.
  setvbuf(stdout, nullptr, _IONBF, 0);
  for (int i = 1; i < argc; ++i) {
    const char* cmd = argv[i];
    const char* arg = i + 1 < argc ? argv[i + 1] : "";
    if (!std::strcmp(cmd, "out")) {
      std::printf("%s\n", arg);
      ++i;
    } else if (!std::strcmp(cmd, "err")) {
      std::fprintf(stderr, "%s\n", arg);
      ++i;
    } else if (!std::strcmp(cmd, "cwd")) {
      char buf[4096];
      std::printf("%s\n", getcwd(buf, sizeof buf) ? buf : "");
    } else if (!std::strcmp(cmd, "env")) {
      const char* v = std::getenv(arg);
      std::printf("%s\n", v ? v : "");
      ++i;
    } else if (!std::strcmp(cmd, "sleep")) {
      std::fflush(nullptr);
      usleep(useconds_t(std::atol(arg)) * 1000);
      ++i;
    } else if (!std::strcmp(cmd, "exit")) {
      std::fflush(nullptr);
      return std::atoi(arg);
    } else {
      std::fprintf(stderr, "probe: unknown command %s\n", cmd);
      return 99;
    }
  }
  return 0;
}
