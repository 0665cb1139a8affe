/*
 * Keeps the agent framework's registration in process-wide state under one mutex: the AGF_ setters
 * record product, node type, affinities, loader and command callbacks, and tests read a copy or
 * reset it. ygtmain calls the loader, then loops on RPC listening until AGF_Shutdown sets the
 * flag, marking running while inside. InjectCommand plays the framework's side, passing a command
 * to the product's callback through a capsule over a request on its own stack.
 */
#include "runtime/ygt/agent.h"

#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <thread>

#include "runtime/ynw/rpc.h"
#include "runtime/yrs/ras1.h"

RAS1_UNIT("ygtagent");

struct vxagf::AutomationRequest {
  std::string command;
  ygt::CommandAnswer answer;
};

namespace {

std::mutex g_mutex;
std::condition_variable g_changed;
ygt::Registration g_reg;
AGF_AgentLoader g_loader = nullptr;
std::map<std::string, AGF_CommandCallback> g_callbacks;
bool g_shutdown = false;

}  // namespace

// Only marks the answer finished; result and message are whatever the callback set.
void vxagf::FinishedAutomationCommand(AutomationRequest* request) {
  if (request) request->answer.finished = true;
}

const char* VxagfAutomationCapsule::Command() const { return m_request->command.c_str(); }
void VxagfAutomationCapsule::SetResults(uint32_t result) { m_request->answer.result = result; }
void VxagfAutomationCapsule::SetMessage(const char* text) { m_request->answer.message = text ? text : ""; }

extern "C" int AGF_SetProduct(const char* product, const char* version) {
  std::lock_guard<std::mutex> l(g_mutex);
  g_reg.product = product ? product : "";
  g_reg.version = version ? version : "";
  return 0;
}

extern "C" int AGF_RegisterAgentLoader(AGF_AgentLoader loader) {
  std::lock_guard<std::mutex> l(g_mutex);
  g_loader = loader;
  return 0;
}

extern "C" int AGF_SetNodeType(const char* nodeType) {
  std::lock_guard<std::mutex> l(g_mutex);
  g_reg.nodeType = nodeType ? nodeType : "";
  return 0;
}

extern "C" int AGF_SetAffinity(const char* affinity) {
  std::lock_guard<std::mutex> l(g_mutex);
  if (affinity) g_reg.affinities.push_back(affinity);
  return 0;
}

extern "C" int AGF_RegisterCommandCallback(const char* product, AGF_CommandCallback callback) {
  if (!product || !callback) return 1;
  std::lock_guard<std::mutex> l(g_mutex);
  // Registering a product again replaces its callback but lists it in commandProducts a second
  // time.
  g_callbacks[product] = callback;
  g_reg.commandProducts.push_back(product);
  return 0;
}

extern "C" int ygtmain(int, char**) {
  RAS1_ENTRY("ygtmain");
  AGF_AgentLoader loader;
  {
    std::lock_guard<std::mutex> l(g_mutex);
    loader = g_loader;
    // running is set before the loader runs, so a shutdown during loading already waits for this
    // loop.
    g_reg.running = true;
  }
  // Called without the lock, so the loader can call the AGF_ setters, which take the same
  // non-recursive mutex.
  if (loader) loader();
  {
    std::lock_guard<std::mutex> l(g_mutex);
    g_reg.loaderCalled = loader != nullptr;
  }
  for (;;) {
    {
      std::lock_guard<std::mutex> l(g_mutex);
      if (g_shutdown) break;
    }
    uint32_t st = 0;
    rpc__listen(5, &st);
    // Without listen sockets there is nothing to serve: wait for the shutdown.
    std::unique_lock<std::mutex> l(g_mutex);
    if (st) g_changed.wait_for(l, std::chrono::milliseconds(200), [] { return g_shutdown; });
  }
  std::lock_guard<std::mutex> l(g_mutex);
  // Clearing running and notifying wakes the wait in AGF_Shutdown.
  g_reg.running = false;
  g_changed.notify_all();
  return 0;
}

extern "C" int AGF_Shutdown(int) {
  RAS1_ENTRY("AGF_Shutdown");
  std::unique_lock<std::mutex> l(g_mutex);
  // The flag stays set until ResetAgentFramework, so a ygtmain started later leaves its loop at
  // once.
  g_shutdown = true;
  g_changed.notify_all();
  // The main loop may be between two listens: stop each until it has left.
  for (int i = 0; i < 500 && g_reg.running; ++i) {
    // The lock is released around rpc__shutdown so the main loop can take it and leave; at most
    // 500 rounds of up to 10 ms each, and 0 is returned whether or not it left.
    l.unlock();
    uint32_t st;
    rpc__shutdown(&st);
    l.lock();
    g_changed.wait_for(l, std::chrono::milliseconds(10), [] { return !g_reg.running; });
  }
  return 0;
}

namespace ygt {

CommandAnswer InjectCommand(const std::string& product, const std::string& command) {
  AGF_CommandCallback callback = nullptr;
  {
    std::lock_guard<std::mutex> l(g_mutex);
    auto it = g_callbacks.find(product);
    // The callback is copied under the lock and called without it, so it may register further
    // callbacks.
    if (it != g_callbacks.end()) callback = it->second;
  }
  vxagf::AutomationRequest request;
  request.command = command;
  // With no callback, delivered stays false and the default answer is returned.
  if (!callback) return request.answer;
  request.answer.delivered = true;
  // The capsule points at this stack request, so it is valid only during the callback.
  VxagfAutomationCapsule capsule(&request);
  callback(&capsule);
  return request.answer;
}

Registration CurrentRegistration() {
  std::lock_guard<std::mutex> l(g_mutex);
  return g_reg;
}

void ResetAgentFramework() {
  std::lock_guard<std::mutex> l(g_mutex);
  g_reg = Registration{};
  g_loader = nullptr;
  g_callbacks.clear();
  g_shutdown = false;
}

}  // namespace ygt
