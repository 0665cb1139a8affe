/*
 * Builds static splitter grids. CreateStatic makes the splitter window and a row-major table of
 * pane sizes. CreateView then makes one view per pane as a child whose id encodes its row and
 * column, and GetPane finds that child again by the same id. The grid lives in the window state,
 * so CreateStatic must come first.
 */
#include "framework/splitter.h"

#include <algorithm>

#include "framework/window_state.h"

IMPLEMENT_DYNAMIC(CSplitterWnd, CWnd)

BOOL CSplitterWnd::CreateStatic(CWnd* parent, int rows, int cols, DWORD style, UINT id) {
  if (rows < 1 || cols < 1 || !parent) return FALSE;
  if (!CreateKind(WndKind::Splitter, style, "", parent, id)) return FALSE;
  m_hWnd->splitRows = rows;
  m_hWnd->splitCols = cols;
  // There is one CSize per pane, indexed row * cols + col; in a 2x3 grid pane (1, 2) is entry 5.
  m_hWnd->splitSizes.assign(size_t(rows * cols), CSize());
  return TRUE;
}

BOOL CSplitterWnd::CreateView(int row, int col, const CRuntimeClass* viewClass, CSize initial, CCreateContext* ctx) {
  if (!m_hWnd || row < 0 || col < 0 || row >= m_hWnd->splitRows || col >= m_hWnd->splitCols || !viewClass) return FALSE;
  auto* v = dynamic_cast<CView*>(viewClass->CreateObject());
  if (!v) return FALSE;
  CREATESTRUCT cs;
  cs.style = WS_CHILD | WS_VISIBLE | WS_BORDER;
  v->PreCreateWindow(cs);
  if (!v->CreateKind(v->ViewKind(), cs.style, "", this, UINT(IdFromRowCol(row, col)))) {
    delete v;
    return FALSE;
  }
  if (ctx && ctx->m_pCurrentDoc) ctx->m_pCurrentDoc->AddView(v);
  v->SendMessage(WM_CREATE, 0, LPARAM(&cs));
  m_hWnd->splitSizes[size_t(row * m_hWnd->splitCols + col)] = initial;
  return TRUE;
}

CWnd* CSplitterWnd::GetPane(int row, int col) const { return GetDlgItem(IdFromRowCol(row, col)); }
int CSplitterWnd::GetRowCount() const { return m_hWnd ? m_hWnd->splitRows : 0; }
int CSplitterWnd::GetColumnCount() const { return m_hWnd ? m_hWnd->splitCols : 0; }

void CSplitterWnd::SetRowInfo(int row, int ideal, int minimum) {
  if (!m_hWnd || row < 0 || row >= m_hWnd->splitRows) return;
  // Every pane in the row gets the larger value as its height: ideal 30 with minimum 50 stores 50.
  for (int c = 0; c < m_hWnd->splitCols; ++c) m_hWnd->splitSizes[size_t(row * m_hWnd->splitCols + c)].cy = std::max(ideal, minimum);
}
