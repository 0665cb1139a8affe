#include "diagnostics/logscope/work_thread.h"

#include "diagnostics/logscope/log_doc.h"
#include "diagnostics/logscope/tree_view.h"

IMPLEMENT_DYNCREATE(CWorkThread, CWinThread)

BEGIN_MESSAGE_MAP(CWorkThread, CWinThread)
ON_THREAD_MESSAGE(WM_BUILD_TREE, OnBuildTree)
END_MESSAGE_MAP()

void CWorkThread::OnBuildTree(WPARAM w, LPARAM) {
  auto* doc = reinterpret_cast<CLogDoc*>(w);
  if (CEETreeView* tree = doc ? doc->TreeView() : nullptr) tree->BuildTree(doc->m_documentPath);
  AfxPostQuitMessage(0);
}
