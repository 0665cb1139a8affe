/*
 * A report-style list with one column and no header shows a call's routine lines: FillList empties
 * it, asks RoutineLines for rows from the document's path, the call text and the range first to
 * last, and appends them in order.
 */
#include "diagnostics/logscope/data_view.h"

#include <vector>

#include "diagnostics/logscope/log_doc.h"
#include "diagnostics/logscope/log_text.h"

namespace {
constexpr int kColumnWidth = 5000;
constexpr const char* kColumnName = "NoHeading";
}  // namespace

IMPLEMENT_DYNCREATE(CEEDataView, CListView)

BOOL CEEDataView::PreCreateWindow(CREATESTRUCT& cs) {
  cs.style |= LVS_REPORT | LVS_NOCOLUMNHEADER;
  return CListView::PreCreateWindow(cs);
}

void CEEDataView::OnInitialUpdate() {
  CListView::OnInitialUpdate();
  CListCtrl& list = GetListCtrl();
  // The column is added only when none exists, so a repeated initial update still shows one
  // column.
  if (list.GetColumnCount() == 0) list.InsertColumn(0, kColumnName, LVCFMT_LEFT, kColumnWidth);
}

void CEEDataView::FillList(const std::string& callText, int64_t first, int64_t last) {
  CListCtrl& list = GetListCtrl();
  list.DeleteAllItems();
  auto* doc = dynamic_cast<CLogDoc*>(GetDocument());
  if (!doc) return;
  std::vector<std::string> rows;
  logscope::RoutineLines(doc->m_documentPath, callText, first, last, &rows);
  for (const std::string& row : rows) list.InsertItem(list.GetItemCount(), row.c_str());
}
