// The management server program that a batch seeding run starts itself. It appends
// "started <pid> <working folder>" to $SEED_DOUBLE_DIR/runs.log and runs until it is
// closed ("closed" is appended), or ends at once with code 1 when the file
// $SEED_DOUBLE_DIR/yhbmain.exit exists.
#include <signal.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace fs = std::filesystem;

namespace {

volatile sig_atomic_t g_closed = 0;
void OnClose(int) { g_closed = 1; }

}  // namespace

int main() {
  const char* dir = std::getenv("SEED_DOUBLE_DIR");
  fs::path log = dir && *dir ? fs::path(dir) / "runs.log" : fs::path("/dev/null");
  std::ofstream(log, std::ios::app) << "started " << getpid() << " " << fs::current_path().string() << "\n";
  if (dir && *dir && fs::exists(fs::path(dir) / "yhbmain.exit")) return 1;
  signal(SIGTERM, OnClose);
  while (!g_closed) pause();
  std::ofstream(log, std::ios::app) << "closed\n";
  return 0;
}
