// The network discovery library of the agent proxy, for tests: its start entry reports,
// through the callback of the parameter block, the nodes of the file YUQS_NODES_FILE names
// (one "name address" line each), then waits until the stop entry ends it. No network.
#include <condition_variable>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <sstream>
#include <string>

namespace {

struct NodeRecord {
  char* text[5];
  uint32_t word;
};
typedef int (*NodeCallback)(NodeRecord*);

std::mutex g_mutex;
std::condition_variable g_cond;
bool g_stop = false;

}  // namespace

extern "C" __attribute__((visibility("default"))) void* YUQS_StartLocalNetworkDiscovery(void* parms) {
  void** word = static_cast<void**>(parms);
  auto cb = reinterpret_cast<NodeCallback>(word[0]);
  {
    std::lock_guard<std::mutex> hold(g_mutex);
    g_stop = false;
  }
  if (const char* path = getenv("YUQS_NODES_FILE"); path && cb) {
    std::ifstream in(path);
    std::string line;
    while (std::getline(in, line)) {
      std::istringstream fields(line);
      std::string name, address;
      fields >> name >> address;
      if (name.empty()) continue;
      char empty[1] = "";
      NodeRecord r{{name.data(), address.data(), empty, empty, empty}, 1};
      cb(&r);
    }
  }
  std::unique_lock<std::mutex> hold(g_mutex);
  g_cond.wait(hold, [] { return g_stop; });
  return nullptr;
}

extern "C" __attribute__((visibility("default"))) void YUQS_StopLocalNetworkDiscovery() {
  std::lock_guard<std::mutex> hold(g_mutex);
  g_stop = true;
  g_cond.notify_all();
}
