// The question of Build VPQS Database when both or neither of the portal server's data-source
// programs are there: "MSSQL" (the OK button) or "VRD" (Cancel, and any other close).
//
//   CDataSourceChoiceDialog choice;
//   bool sqlServer = choice.DoModal() == IDOK;
#pragma once

#include "framework/afxwin.h"

class CDataSourceChoiceDialog : public CDialog {
 public:
  enum { IDD = 212 };
  explicit CDataSourceChoiceDialog(CWnd* parent = nullptr) : CDialog(IDD, parent) {}
};
