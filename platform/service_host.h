// The service side: what a service program calls to run under the service control manager
// of platform/service.h.
//
//   void WINAPI Handler(DWORD control) { ... SetServiceStatus(g_status, &st); }
//   void WINAPI ServiceMain(DWORD argc, LPSTR* argv) {
//     g_status = RegisterServiceCtrlHandler("MySvc", Handler);
//     ... SetServiceStatus(g_status, &running);
//   }
//   int main() {
//     SERVICE_TABLE_ENTRY table[] = {{(LPSTR)"MySvc", ServiceMain}, {nullptr, nullptr}};
//     return StartServiceCtrlDispatcher(table) ? 0 : 1;
//   }
//
// StartServiceCtrlDispatcher runs ServiceMain on a thread of its own (argv[0] is the service
// name, then the start arguments), serves the controls the manager sends on the calling
// thread (the handler runs there) and returns once the service has reported
// SERVICE_STOPPED. A program not started by the manager gets FALSE and
// ERROR_FAILED_SERVICE_CONTROLLER_CONNECT (1063).
#pragma once

#include "platform/service.h"
#include "platform/wintypes.h"

#ifndef WINAPI
#define WINAPI
#endif

using LPSERVICE_MAIN_FUNCTION = void (*)(DWORD argc, LPSTR* argv);
using LPHANDLER_FUNCTION = void (*)(DWORD control);
using LPHANDLER_FUNCTION_EX = DWORD (*)(DWORD control, DWORD eventType, LPVOID eventData, LPVOID context);

struct SERVICE_TABLE_ENTRY {
  LPSTR lpServiceName;
  LPSERVICE_MAIN_FUNCTION lpServiceProc;
};
using SERVICE_TABLE_ENTRYA = SERVICE_TABLE_ENTRY;
using LPSERVICE_TABLE_ENTRY = SERVICE_TABLE_ENTRY*;

struct SERVICE_STATUS_HANDLE__;
using SERVICE_STATUS_HANDLE = SERVICE_STATUS_HANDLE__*;

BOOL StartServiceCtrlDispatcher(const SERVICE_TABLE_ENTRY* table);
SERVICE_STATUS_HANDLE RegisterServiceCtrlHandler(LPCSTR serviceName, LPHANDLER_FUNCTION handler);
SERVICE_STATUS_HANDLE RegisterServiceCtrlHandlerEx(LPCSTR serviceName, LPHANDLER_FUNCTION_EX handler, LPVOID context);
// Reports the service's status to the manager; a stop report ends the dispatcher.
BOOL SetServiceStatus(SERVICE_STATUS_HANDLE handle, LPSERVICE_STATUS status);

inline BOOL StartServiceCtrlDispatcherA(const SERVICE_TABLE_ENTRY* t) { return StartServiceCtrlDispatcher(t); }
inline SERVICE_STATUS_HANDLE RegisterServiceCtrlHandlerA(LPCSTR n, LPHANDLER_FUNCTION h) {
  return RegisterServiceCtrlHandler(n, h);
}
inline SERVICE_STATUS_HANDLE RegisterServiceCtrlHandlerExA(LPCSTR n, LPHANDLER_FUNCTION_EX h, LPVOID c) {
  return RegisterServiceCtrlHandlerEx(n, h, c);
}
