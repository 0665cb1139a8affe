// The main window of logscope: the call tree and the routine list side by side above, the
// log text below, a toolbar and a status bar with the message, tree, filtering and
// auto-scroll panes.
//
//   frame->UpdatePanes();    // after the views changed mode
#pragma once

#include "diagnostics/logscope/resource.h"

class CEETreeView;
class CEEDataView;
class CLogView;

class CMainFrame : public CFrameWnd {
  DECLARE_DYNCREATE(CMainFrame)
 public:
  int OnCreate(LPCREATESTRUCT cs);
  BOOL OnCreateClient(CCreateContext* context) override;
  // The tree, filtering and auto-scroll panes from the views' states.
  void UpdatePanes();

  CEETreeView* m_treeView = nullptr;
  CEEDataView* m_dataView = nullptr;
  CLogView* m_logView = nullptr;
  CStatusBar m_wndStatusBar;
  CToolBar m_wndToolBar;
  CSplitterWnd m_wndSplitter;       // two rows: the upper pair, the text
  CSplitterWnd m_wndInnerSplitter;  // in the upper row: the tree, the list

 private:
  DECLARE_MESSAGE_MAP()
};
