#include "diagnostics/logscope/work_thread.h"

#include <memory>

#include "diagnostics/logscope/log_doc.h"
#include "diagnostics/logscope/tree_view.h"

IMPLEMENT_DYNCREATE(CWorkThread, CWinThread)

BEGIN_MESSAGE_MAP(CWorkThread, CWinThread)
ON_THREAD_MESSAGE(WM_BUILD_TREE, OnBuildTree)
END_MESSAGE_MAP()

void CWorkThread::OnBuildTree(WPARAM w, LPARAM) {
  // The request holds copies: the document and its views may be closed while the tree builds.
  std::unique_ptr<TreeBuildRequest> request(reinterpret_cast<TreeBuildRequest*>(w));
  if (request) CEETreeView::BuildTreeFor(request->treeWindow, request->path);
  AfxPostQuitMessage(0);
}
