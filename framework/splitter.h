// Static splitter windows: a fixed grid of panes, each a view the splitter makes.
//
//   m_outer.CreateStatic(this, 2, 1);
//   m_inner.CreateStatic(&m_outer, 1, 2, WS_CHILD | WS_VISIBLE | WS_BORDER, m_outer.IdFromRowCol(0, 0));
//   m_inner.CreateView(0, 0, RUNTIME_CLASS(CTreeView), CSize(w / 3, h / 2), context);
//   m_outer.CreateView(1, 0, RUNTIME_CLASS(CEditView), CSize(w, h / 2), context);
//   m_outer.SetRowInfo(0, h / 2, 50);
//
// A pane that is itself a splitter is made with its parent and the pane's id. The backends
// lay the panes out; the headless one keeps only the grid and the initial sizes.
#pragma once

#include "framework/docview.h"

class CSplitterWnd : public CWnd {
  DECLARE_DYNAMIC(CSplitterWnd)
 public:
  BOOL CreateStatic(CWnd* parent, int rows, int cols, DWORD style = WS_CHILD | WS_VISIBLE,
                    UINT id = AFX_IDW_PANE_FIRST);
  // Makes a view of `viewClass` in a pane, joined to the context's document.
  BOOL CreateView(int row, int col, const CRuntimeClass* viewClass, CSize initial, CCreateContext* context);
  int IdFromRowCol(int row, int col) const { return int(AFX_IDW_PANE_FIRST) + row * 16 + col; }
  CWnd* GetPane(int row, int col) const;
  int GetRowCount() const;
  int GetColumnCount() const;
  // The wanted and the least height of a row (the wanted one goes to its panes' sizes).
  void SetRowInfo(int row, int ideal, int minimum);
  void RecalcLayout() {}
};
