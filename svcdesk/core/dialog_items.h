// Helpers of the configuration dialogs over their controls: enabling a group of items at
// once, the host-name fields with their length check, and the test of the OK handlers
// that only a click on OK closes (Enter in a field only stores).
//
//   EnableDlgItems(this, {IDC_IP_GROUP, IDC_IP_HOST_LABEL, IDC_IP_HOST}, m_bTcpip);
//   DDX_HostText(pDX, IDC_IP_HOST, m_strTcpipHost);   // in DoDataExchange
//   if (!OkButtonHasFocus(*this)) return;             // in OnOK, after the checks
#pragma once

#include <initializer_list>

#include "framework/afxwin.h"

// The longest host name or address a host field takes.
constexpr int kMaxHostChars = 255;

// Enables or disables each item of the dialog that exists; ids it does not have are passed over.
void EnableDlgItems(CWnd* dlg, std::initializer_list<int> ids, BOOL on);

// DDX_Text of a host field, checked for kMaxHostChars except in silent mode.
void DDX_HostText(CDataExchange* pDX, int id, CString& host);

// Whether the dialog's OK button has the focus.
bool OkButtonHasFocus(CDialog& dlg);
