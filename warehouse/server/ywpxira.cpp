// The export server's agent thread and its automation commands.
#include "warehouse/server/ywpxira.h"

#include <fcntl.h>
#include <stdio.h>
#include <string.h>
#include <strings.h>

#include <memory>
#include <string>

#include "platform/env.h"
#include "platform/path.h"
#include "runtime/ygt/agent.h"
#include "runtime/yrs/bss1.h"
#include "runtime/yrs/pfm1.h"
#include "runtime/yrs/ras1.h"
#include "warehouse/foundation/ywpxglob.h"
#include "warehouse/foundation/ywpxparm.h"
#include "warehouse/server/ywpxodex.h"
#include "warehouse/server/ywpxrpci.h"

RAS1_UNIT("ywpxira");

// Set only by InitAgentOnce in agent mode and cleared by termAgent; it is null otherwise, which
// LoadAgents and termAgent check.
VXExporterAgent* TheExporterAgent = nullptr;

namespace {

BSS1_OnceGate g_agentOnce;
// kVerbMax and kArgumentMax must match the widths 63 and 127 in RunCommand's sscanf format, which
// leaves one byte of each array for the terminator.
constexpr int kVerbMax = 63, kArgumentMax = 127, kPathMax = 255;
constexpr const char* kAffinityG = "00000000000000000000G0000000000000000000000";
constexpr const char* kAffinity400 = "0000000000000000000000000000000000000000400";
// A writable array because ygtmain takes a char* argv.
char kProgram[] = "ywpxport.exe";

void InitAgentOnce(void*) {
  RAS1_ENTRY("initAgentOnce");
  if (!TheGlobalParms || !TheGlobalParms->isAgentMode()) return;
  TheExporterAgent = new (std::nothrow) VXExporterAgent();
  // An agent whose initInstance fails is deleted, so initAgent still returns 0 and termAgent later
  // does nothing.
  if (TheExporterAgent && TheExporterAgent->initInstance() != 0) {
    delete TheExporterAgent;
    TheExporterAgent = nullptr;
  }
}

// The file name a SQLFILE command names: a bare name, no folder parts.
bool BareName(const std::string& name) {
  return !name.empty() && name.find_first_of("/\\:") == std::string::npos && name != "." && name != "..";
}

// The statement of the file, or the status: 77 when missing, 22 when longer than the buffer.
int ReadSqlFile(const std::string& path, char* buffer, size_t capacity) {
  int error = 0;
  // A native folder in SQLLIB takes the file after a "/" as well.
  std::string name = path;
  // For example, SQLLIB=/t/sqllib and create.sql build /t/sqllib\create.sql, which is read as
  // /t/sqllib/create.sql.
  if (!name.empty() && name[0] == '/')
    for (char& c : name)
      if (c == '\\') c = '/';
  std::unique_ptr<platform::EnvFile> f =
      platform::CurrentEnv().OpenFile(platform::ResolvePath(name), O_RDONLY | O_CLOEXEC, 0, &error);
  if (!f) return VXAGT_SQLFileNotFound;
  int64_t size = f->Size();
  // The file must leave one byte for the terminator: with capacity 8192, a file of 8191 bytes fits
  // and one of 8192 does not. The memset then zero-fills the buffer, so the text ends in NUL.
  if (size < 0 || static_cast<uint64_t>(size) > capacity - 1) return VXX_ParmDataLengthError;
  memset(buffer, 0, capacity);
  long n = f->ReadAt(0, buffer, static_cast<size_t>(size));
  f->Close();
  return n == size ? 0 : VXX_InternalError;
}

// The statement is everything after the first colon, or the whole text if there is none:
// "run:SQLFILE create.sql" gives verb SQLFILE and argument create.sql. work holds the statement
// unless SQLFILE replaces it with the file's text.
uint32_t RunCommand(VxagfAutomationCapsule* capsule, char* work, std::string* message) {
  const char* text = capsule->Command();
  if (!text) text = "";
  const char* colon = strchr(text, ':');
  const char* statement = colon ? colon + 1 : text;
  char verb[kVerbMax + 1] = {}, argument[kArgumentMax + 1] = {};
  sscanf(statement, "%63s %127s", verb, argument);
  snprintf(work, VXAGT_WorkBufferSize, "%s", statement);
  uint32_t result = 0;
  // The verb matches in any case, so sqlfile works too.
  if (!strcasecmp(verb, "SQLFILE")) {
    std::string dir = BSS1_GetEnv("SQLLIB", ".\\");
    if (dir.empty() || (dir.back() != '\\' && dir.back() != '/')) dir += '\\';
    std::string name(argument, strnlen(argument, kPathMax));
    std::string path = dir + name;
    // The name is checked after the path is built but before any read, so ../secret.sql fails on
    // its '/' without a file being opened.
    if (!BareName(name)) {
      *message = "SQL file \"" + name + "\" must be a file name inside SQLLIB";
      return VXX_InvalidParameter;
    }
    int rc = ReadSqlFile(path, work, VXAGT_WorkBufferSize);
    if (rc == VXAGT_SQLFileNotFound) {
      *message = "SQL file \"" + path + "\" not found";
      return rc;
    }
    if (rc) {
      *message = "SQL file \"" + path + "\" is longer than " + std::to_string(VXAGT_WorkBufferSize - 1) + " bytes";
      return static_cast<uint32_t>(rc);
    }
  }
  // Each command gets its own exporter with default parameters; disconnect runs only after a
  // successful connect.
  std::unique_ptr<VXExporterParameters> parms(new (std::nothrow) VXExporterParameters());
  std::unique_ptr<VXODBCExporter> exporter(parms ? new (std::nothrow) VXODBCExporter(parms.get()) : nullptr);
  if (!exporter) return VXX_NoMemory;
  int st = exporter->initInstance();
  if (!st) {
    st = exporter->connectDatasource();
    if (!st) {
      st = exporter->executeDirect(work);
      exporter->disconnectDatasource();
    }
  }
  result = static_cast<uint32_t>(st);
  if (result) {
    // The driver's message is in the last error of the exporter or of its connection.
    const char* lastMessage = exporter->lastMessage();
    // If the exporter has no message, the connection's is used; with neither, the message stays
    // empty and none is sent.
    if ((!lastMessage || !*lastMessage) && exporter->getDatabase()) lastMessage = exporter->getDatabase()->lastMessage();
    if (lastMessage && *lastMessage) *message = lastMessage;
  }
  return result;
}

}  // namespace

VXExporterAgent::VXExporterAgent()
    : VXRPCListenTask(nullptr, nullptr, nullptr, nullptr, VXRPC_ObjectUUID, VXRPC_TypeUUID,
                      &YWP_EXPORT_v100_s_ifspec.id, VXRPC_Annotation) {
  // leftMain is set up here and destroyed in the destructor; run posts it, and stopListenTask
  // waits on it.
  VEM_InitEvent(&leftMain);
}

VXExporterAgent::~VXExporterAgent() { VEM_DestroyEvent(&leftMain); }

int VXExporterAgent::run() {
  // Everything is registered before ygtmain runs the framework's loop; the post after the loop
  // marks that this thread has left it.
  AGF_SetProduct("WP", "01.00.00");
  AGF_RegisterAgentLoader(LoadAgents);
  AGF_SetNodeType("Warehouse");
  AGF_SetAffinity(kAffinityG);
  AGF_SetAffinity(kAffinity400);
  AGF_RegisterCommandCallback("WP", processAGFCommand);
  char* argv[] = {kProgram, nullptr};
  ygtmain(1, argv);
  VEM_PostEvent(&leftMain, 1);
  return 0;
}

int VXExporterAgent::stopListenTask() {
  AGF_Shutdown(1);
  // The object may go only once its thread has left the framework's loop.
  int32_t value = 0;
  VEM_WaitForEvent(&leftMain, &value);
  return 0;
}

int initAgent() {
  BSS1_INITIALIZE_ONCE(g_agentOnce, InitAgentOnce, nullptr);
  return 0;
}

int termAgent() {
  if (!TheExporterAgent) return 0;
  // stopListenTask returns only after the agent thread has posted leftMain, so the delete comes
  // after that.
  TheExporterAgent->stopListenTask();
  delete TheExporterAgent;
  TheExporterAgent = nullptr;
  return 0;
}

// The loader's answer is registerAgent's, or 0 when there is no agent.
int LoadAgents() { return TheExporterAgent ? TheExporterAgent->registerAgent() : 0; }

uint32_t processAGFCommand(VxagfAutomationCapsule* capsule) {
  RAS1_ENTRY("processAGFCommand");
  uint32_t result = 0;
  std::string message;
  char* work = nullptr;
  // An abend inside RunCommand is recovered as VXX_InternalError with a fixed message, so the
  // command still gets its answer below.
  PFM1_PROTECT {
    work = static_cast<char*>(VXMalloc(VXAGT_WorkBufferSize, nullptr, "ywpxira", __LINE__, "execBuffer"));
    if (!work) {
      result = VXX_NoMemory;
      message = "Unable to Allocate Storage";
    } else {
      memset(work, 0, VXAGT_WorkBufferSize);
      result = RunCommand(capsule, work, &message);
    }
  } PFM1_RECOVER(code) {
    (void)code;
    RAS1_ALWAYS("Abend detected");
    result = VXX_InternalError;
    message = "Internal error processing request";
  } PFM1_END_PROTECT;
  // Every command is answered, an allocation failure included.
  if (result && !message.empty()) capsule->SetMessage(message.c_str());
  capsule->SetResults(result);
  vxagf::FinishedAutomationCommand(capsule->Request());
  VXFree(work);
  return result;
}
