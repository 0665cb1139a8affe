// The agent framework as the warehouse proxy registers with it: product, node type and
// affinities, the agent loader, automation-command callbacks per product, and the main
// loop ygtmain, which serves the process's RPC listening until AGF_Shutdown.
//
//   AGF_SetProduct("WP", "01.00.00");
//   AGF_RegisterCommandCallback("WP", processCommand);
//   ygtmain(1, argv);                                  // returns after AGF_Shutdown(1)
//
//   // a test, as the framework delivering a command:
//   ygt::CommandAnswer a = ygt::InjectCommand("WP", "run:SQLFILE create.sql");
//   EXPECT_EQ(a.result, 0u);
#pragma once

#include <stdint.h>

#include <string>
#include <vector>

class VxagfAutomationCapsule;

typedef int (*AGF_AgentLoader)();
typedef uint32_t (*AGF_CommandCallback)(VxagfAutomationCapsule* capsule);

namespace vxagf {
struct AutomationRequest;
// Answers the command: its results and message are final.
void FinishedAutomationCommand(AutomationRequest* request);
}  // namespace vxagf

// One automation command as the framework hands it to a callback.
class VxagfAutomationCapsule {
 public:
  explicit VxagfAutomationCapsule(vxagf::AutomationRequest* request) : m_request(request) {}
  const char* Command() const;
  void SetResults(uint32_t result);
  void SetMessage(const char* text);  // copied
  vxagf::AutomationRequest* Request() const { return m_request; }

 private:
  vxagf::AutomationRequest* m_request;
};

extern "C" {
int AGF_SetProduct(const char* product, const char* version);
int AGF_RegisterAgentLoader(AGF_AgentLoader loader);
int AGF_SetNodeType(const char* nodeType);
int AGF_SetAffinity(const char* affinity);
int AGF_RegisterCommandCallback(const char* product, AGF_CommandCallback callback);
// Calls the agent loader, then serves RPC calls (when the process has listen sockets)
// until AGF_Shutdown; 0.
int ygtmain(int argc, char** argv);
int AGF_Shutdown(int how);
}

namespace ygt {

struct CommandAnswer {
  bool delivered = false;  // a callback of the product took it
  bool finished = false;   // FinishedAutomationCommand came
  uint32_t result = 0;
  std::string message;
};
// Delivers a command to the product's callback on this thread and returns its answer.
CommandAnswer InjectCommand(const std::string& product, const std::string& command);

struct Registration {
  std::string product, version, nodeType;
  std::vector<std::string> affinities;
  std::vector<std::string> commandProducts;
  bool loaderCalled = false;
  bool running = false;  // inside ygtmain
};
Registration CurrentRegistration();
// Forgets every registration (tests).
void ResetAgentFramework();

}  // namespace ygt
