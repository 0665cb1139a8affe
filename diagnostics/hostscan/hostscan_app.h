// The application object of hostscan: its one dialog, shown modally.
#pragma once

#include "diagnostics/hostscan/resource.h"

class CHostscanApp : public CWinApp {
 public:
  CHostscanApp() : CWinApp("hostscan") {}
  BOOL InitInstance() override;
};
