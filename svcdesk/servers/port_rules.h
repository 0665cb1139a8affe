// The rules for port texts shared by the management server's protocol dialogs, the portal
// server's connection dialog and the agents' connection dialogs: plain ports and, for
// TCP/IP, pools of ports ("1918 6014-6023").
//
//   CString copy = record.GetField(CHsvSettings::TcpipPort);
//   if (!ValidatePortsAndPools(this, kPortsTcpip, copy, IsSilentMode(), "Invalid Port Pool"))
//     return;   // the dialog stays open; the box was shown unless silent
#pragma once

#include "framework/afxwin.h"

// Protocol codes: TCP/IP takes pools, IP.PIPE only ports.
constexpr int kPortsTcpip = 1;
constexpr int kPortsIppipe = 2;
// The highest port number.
constexpr long kMaxPort = 65535;
// Ports below this are reserved for well-known services.
constexpr long kFirstNonReservedPort = 1025;
// The most ports one pool may hold.
constexpr long kMaxPoolSize = 1024;

BOOL IsPoolSizeValid(long low, long high);
BOOL IsAllDigits(const CString& text);
BOOL IsNonReservedPort(long port);

// Checks a port text and rewrites it as its entries joined by single blanks. A refused
// entry shows its message box (owned by `owner`, none in silent mode) and gives FALSE; a
// reserved port shows a warning and is accepted. `reservedPoolCaption` is the caption of
// the warning for a pool.
BOOL ValidatePortsAndPools(CWnd* owner, int protocol, CString& text, BOOL silent, const char* reservedPoolCaption);

// The OK handler of the connection and hot-standby dialogs: takes the controls' values
// (a failed exchange does not stop it), then ends the dialog with OK only when the OK
// button itself has the focus; Enter in a field only stores.
void SharedDialogOnOK(CDialog& dlg);
