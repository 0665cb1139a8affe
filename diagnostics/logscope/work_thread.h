// The worker of an opened log: a user-interface thread that, told WM_BUILD_TREE with the
// document, builds its call tree into the tree view and ends.
//
//   auto* worker = static_cast<CWorkThread*>(AfxBeginThread(RUNTIME_CLASS(CWorkThread)));
//   worker->PostThreadMessage(WM_BUILD_TREE, WPARAM(doc), 0);
#pragma once

#include "diagnostics/logscope/resource.h"

class CWorkThread : public CWinThread {
  DECLARE_DYNCREATE(CWorkThread)
 public:
  BOOL InitInstance() override { return TRUE; }
  void OnBuildTree(WPARAM doc, LPARAM);

  DECLARE_MESSAGE_MAP()
};
