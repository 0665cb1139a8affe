// A service program for the service layer's tests. Its arguments say how it behaves:
//   -exit-now N       ends at once with code N, before talking to the manager
//   -script STEPS     what ServiceMain does, steps separated by commas (default
//                     "pending,running"):
//                       pending        reports start pending (the checkpoint counts up)
//                       running        reports running, accepting stop unless -nostop
//                       wait=PATH      waits until the file PATH exists
//                       sleep=MS       sleeps
//                       crash          ends the process without reporting
//                       stopped        reports stopped (exit code 0)
//                       fail=N         reports stopped with ERROR_SERVICE_SPECIFIC_ERROR and N
//                       append=PATH:TEXT  appends the line TEXT to the file PATH
//   -onstop STEPS     what a stop control does (default "stoppending=1,stopped"), with the
//                     steps above and stoppending=CP (reports stop pending at checkpoint CP)
//   -nostop           does not accept the stop control
//   -argsfile PATH    writes ServiceMain's arguments there, one a line
//   -pidfile PATH     writes the process id there
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/service_host.h"

namespace {

std::string g_script = "pending,running";
std::string g_onStop = "stoppending=1,stopped";
bool g_noStop = false;
std::string g_argsFile, g_pidFile;

SERVICE_STATUS_HANDLE g_handle = nullptr;
std::mutex g_mutex;
SERVICE_STATUS g_status{SERVICE_WIN32_OWN_PROCESS, SERVICE_START_PENDING, 0, 0, 0, 0, 0};
std::atomic<bool> g_stopping{false};

void Report(DWORD state, DWORD checkpoint, DWORD exitCode = 0, DWORD specific = 0) {
  std::lock_guard<std::mutex> lock(g_mutex);
  g_status.dwCurrentState = state;
  g_status.dwCheckPoint = checkpoint;
  g_status.dwWaitHint = (state == SERVICE_START_PENDING || state == SERVICE_STOP_PENDING) ? 3000 : 0;
  g_status.dwControlsAccepted = (state == SERVICE_RUNNING && !g_noStop) ? SERVICE_ACCEPT_STOP : 0;
  g_status.dwWin32ExitCode = exitCode;
  g_status.dwServiceSpecificExitCode = specific;
  SetServiceStatus(g_handle, &g_status);
}

void RunSteps(const std::string& steps) {
  std::stringstream ss(steps);
  std::string step;
  DWORD checkpoint = 0;
  while (std::getline(ss, step, ',')) {
    std::string arg;
    if (size_t eq = step.find('='); eq != std::string::npos) {
      arg = step.substr(eq + 1);
      step.resize(eq);
    }
    if (step == "pending") {
      Report(SERVICE_START_PENDING, ++checkpoint);
    } else if (step == "running") {
      Report(SERVICE_RUNNING, 0);
    } else if (step == "wait") {
      while (access(arg.c_str(), F_OK) != 0) usleep(5000);
    } else if (step == "sleep") {
      usleep(useconds_t(std::atol(arg.c_str())) * 1000);
    } else if (step == "crash") {
      _exit(70);
    } else if (step == "stopped") {
      Report(SERVICE_STOPPED, 0);
    } else if (step == "fail") {
      Report(SERVICE_STOPPED, 0, ERROR_SERVICE_SPECIFIC_ERROR, DWORD(std::atol(arg.c_str())));
    } else if (step == "append") {
      size_t colon = arg.rfind(':');
      if (FILE* f = std::fopen(arg.substr(0, colon).c_str(), "a")) {
        std::fprintf(f, "%s\n", colon == std::string::npos ? "" : arg.substr(colon + 1).c_str());
        std::fclose(f);
      }
    } else if (step == "stoppending") {
      Report(SERVICE_STOP_PENDING, DWORD(std::atol(arg.c_str())));
    }
  }
}

void WINAPI Handler(DWORD control) {
  if (control == SERVICE_CONTROL_STOP && !g_noStop && !g_stopping.exchange(true)) {
    // The first report answers the control; the rest goes on beside it.
    std::string steps = g_onStop;
    std::string first = steps.substr(0, steps.find(','));
    std::string rest = first.size() < steps.size() ? steps.substr(first.size() + 1) : "";
    RunSteps(first);
    if (!rest.empty()) std::thread([rest] { RunSteps(rest); }).detach();
    return;
  }
  // Interrogate and everything else: report the status as it is.
  std::lock_guard<std::mutex> lock(g_mutex);
  SetServiceStatus(g_handle, &g_status);
}

void WINAPI ServiceMain(DWORD argc, LPSTR* argv) {
  g_handle = RegisterServiceCtrlHandler(argv[0], Handler);
  if (!g_handle) return;
  if (!g_argsFile.empty()) {
    if (FILE* f = std::fopen(g_argsFile.c_str(), "w")) {
      for (DWORD i = 0; i < argc; ++i) std::fprintf(f, "%s\n", argv[i]);
      std::fclose(f);
    }
  }
  RunSteps(g_script);
}

}  // namespace

int main(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    const char* next = i + 1 < argc ? argv[i + 1] : "";
    if (a == "-exit-now") return std::atoi(next);
    if (a == "-script") g_script = next, ++i;
    else if (a == "-onstop") g_onStop = next, ++i;
    else if (a == "-nostop") g_noStop = true;
    else if (a == "-argsfile") g_argsFile = next, ++i;
    else if (a == "-pidfile") g_pidFile = next, ++i;
  }
  if (!g_pidFile.empty()) {
    if (FILE* f = std::fopen(g_pidFile.c_str(), "w")) {
      std::fprintf(f, "%d\n", int(getpid()));
      std::fclose(f);
    }
  }
  SERVICE_TABLE_ENTRY table[] = {{const_cast<LPSTR>("VxTestService"), ServiceMain}, {nullptr, nullptr}};
  if (!StartServiceCtrlDispatcher(table)) {
    std::fprintf(stderr, "testsvc: no service controller (%u)\n", GetLastError());
    return 2;
  }
  return 0;
}
