// The routine list: for the call chosen in the tree, every line of its routine within the
// call, one row each.
//
//   list->FillList("ywpx \"Open\"", 12, 40);
#pragma once

#include <string>

#include "diagnostics/logscope/resource.h"

class CEEDataView : public CListView {
  DECLARE_DYNCREATE(CEEDataView)
 public:
  BOOL PreCreateWindow(CREATESTRUCT& cs) override;
  void OnInitialUpdate() override;
  void FillList(const std::string& callText, int64_t first, int64_t last);
};
