#include "diagnostics/hostscan/hostscan_app.h"

#include "diagnostics/hostscan/hostscan_dlg.h"

BOOL CHostscanApp::InitInstance() {
  vx::SetResourceModule(HostscanResources());
  Enable3dControls();
  CHostscanDlg dlg;
  m_pMainWnd = &dlg;
  dlg.DoModal();
  m_pMainWnd = nullptr;
  return FALSE;  // the program ends with its dialog
}
