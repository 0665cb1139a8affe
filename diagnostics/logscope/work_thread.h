// The worker of an opened log: a user-interface thread that, told WM_BUILD_TREE with a
// request, builds the call tree of the log's copy into the tree view's window and ends.
//
//   auto* worker = static_cast<CWorkThread*>(AfxBeginThread(RUNTIME_CLASS(CWorkThread)));
//   worker->PostThreadMessage(WM_BUILD_TREE, WPARAM(new TreeBuildRequest{tree, path}), 0);
#pragma once

#include "diagnostics/logscope/resource.h"

#include <string>

// What a build needs, copied: the tree view's window and the copy's path. The worker owns it.
struct TreeBuildRequest {
  HWND treeWindow;
  std::string path;
};

class CWorkThread : public CWinThread {
  DECLARE_DYNCREATE(CWorkThread)
 public:
  BOOL InitInstance() override { return TRUE; }
  void OnBuildTree(WPARAM request, LPARAM);

  DECLARE_MESSAGE_MAP()
};
