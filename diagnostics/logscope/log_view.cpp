/*
 * A text view that keeps the loaded text in m_text and the start offset of each line in
 * m_lineStarts; all the line functions answer from those offsets. Load loads a copy whole when it
 * is small enough or when a whole load was already chosen. Otherwise the selection dialog chooses
 * two stamps, and their byte bounds put the view into segment mode, which later loads reuse.
 * Filtering reloads the document, marks the lines kept, erases the removed runs from m_text and
 * then resets the text. Scrolling to a line is ignored in segment and filter modes.
 */
#include "diagnostics/logscope/log_view.h"

#include <algorithm>

#include "diagnostics/logscope/dialogs.h"
#include "diagnostics/logscope/log_doc.h"
#include "diagnostics/logscope/log_text.h"
#include "diagnostics/logscope/main_frame.h"
#include "platform/file.h"

namespace {
// Scroll to line puts the line this many lines below the top.
constexpr int kLinesAboveCall = 3;
}  // namespace

IMPLEMENT_DYNCREATE(CLogView, CView)

BEGIN_MESSAGE_MAP(CLogView, CView)
ON_COMMAND(ID_CHANGE_DATA_VIEW, OnChangeDataView)
ON_UPDATE_COMMAND_UI(ID_CHANGE_DATA_VIEW, OnUpdateChangeDataView)
ON_COMMAND(ID_SELECT_FILTERS, OnSelectFilters)
ON_COMMAND(ID_RESET_FILTERS, OnResetFilters)
ON_MESSAGE(WM_LBUTTONDBLCLK, OnLButtonDblClk)
END_MESSAGE_MAP()

BOOL CLogView::PreCreateWindow(CREATESTRUCT& cs) {
  cs.style |= ES_MULTILINE | ES_READONLY | WS_HSCROLL | WS_VSCROLL;  // no word wrapping
  return CView::PreCreateWindow(cs);
}

CLogDoc* CLogView::GetLogDoc() const { return dynamic_cast<CLogDoc*>(GetDocument()); }

void CLogView::OnInitialUpdate() { CView::OnInitialUpdate(); }

void CLogView::SetText(std::string text) {
  m_text = std::move(text);
  m_lineStarts.assign(1, 0);
  for (size_t at = m_text.find('\n'); at != std::string::npos; at = m_text.find('\n', at + 1))
    if (at + 1 < m_text.size()) m_lineStarts.push_back(int64_t(at + 1));
  m_firstVisible = 0;
  m_selStart = m_selEnd = 0;
  m_modified = false;
  SetWindowText(m_text.c_str());
}

int64_t CLogView::LineIndex(int line) const {
  return line >= 0 && size_t(line) < m_lineStarts.size() ? m_lineStarts[size_t(line)] : -1;
}

int CLogView::LineLength(int line) const {
  int64_t start = LineIndex(line);
  if (start < 0) return 0;
  size_t end = m_text.find('\n', size_t(start));
  if (end == std::string::npos) end = m_text.size();
  // A carriage return before the newline is not counted, so "ab\r\n" has a length of 2.
  if (end > size_t(start) && m_text[end - 1] == '\r') --end;
  return int(end - size_t(start));
}

int CLogView::LineFromChar(int64_t at) const {
  auto it = std::upper_bound(m_lineStarts.begin(), m_lineStarts.end(), at);
  return int(it - m_lineStarts.begin()) - 1;
}

std::string CLogView::GetLine(int line, size_t max) const {
  int64_t start = LineIndex(line);
  if (start < 0) return {};
  return m_text.substr(size_t(start), std::min<size_t>(size_t(LineLength(line)), max));
}

void CLogView::LineScroll(int lines) {
  // The first visible line is kept between 0 and the last line.
  m_firstVisible = std::clamp(m_firstVisible + lines, 0, std::max(0, GetLineCount() - 1));
}

void CLogView::SetSel(int64_t start, int64_t end) {
  m_selStart = start;
  m_selEnd = end;
}

void CLogView::Load(const std::string& path) {
  // Once a segment has been chosen, each load reads the same byte range again without asking.
  if (m_segmentMode) {
    SegmentLoad(path, m_segmentStart, m_segmentEnd);
    return;
  }
  uint64_t size = 0;
  platform::GetFileSize(path, size);
  // m_wholeChosen stops a large copy from asking again once no segment was chosen.
  if (logscope::LoadsWhole(size) || m_wholeChosen) {
    std::string text;
    platform::ReadFileBytes(path, text);
    SetText(std::move(text));
    return;
  }
  CLogDoc* doc = GetLogDoc();
  logscope::SegmentBounds bounds;
  if (!doc) return;
  CLogSelectionDlg dlg(doc->m_index.stamps, this);
  // Cancelling the dialog leaves bounds not found, and the whole copy loads.
  if (dlg.DoModal() == IDOK) bounds = logscope::BoundsAtOpen(doc->m_index, dlg.m_first, dlg.m_second);
  if (!bounds.found) {
    // No segment chosen: the whole copy, and no more asking.
    m_wholeChosen = true;
    std::string text;
    platform::ReadFileBytes(path, text);
    SetText(std::move(text));
    return;
  }
  m_segmentMode = true;
  m_segmentStart = bounds.start;
  m_segmentEnd = bounds.end;
  SegmentLoad(path, m_segmentStart, m_segmentEnd);
  UpdatePanes();
}

void CLogView::SegmentLoad(const std::string& path, int64_t start, int64_t end) {
  std::string text;
  DWORD rc = logscope::ReadSegment(path, start, end, kStreamRead, &text);
  // The text is set even when the read fails, so whatever was read is shown along with the
  // message.
  SetText(std::move(text));
  if (rc != ERROR_SUCCESS) AfxMessageBox(("Cannot read " + path + ": " + platform::ErrorText(rc)).c_str());
}

// Change Data View is enabled only after a segment has been chosen.
void CLogView::OnUpdateChangeDataView(CCmdUI* ui) { ui->Enable(m_segmentMode); }

void CLogView::OnChangeDataView() {
  CLogDoc* doc = GetLogDoc();
  if (!doc || !m_segmentMode) return;
  CLogSelectionDlg dlg(doc->m_index.stamps, this);
  if (dlg.DoModal() != IDOK) return;
  uint64_t size = 0;
  // The size of the copy is the end used when the later stamp is the last one in the log.
  if (platform::GetFileSize(doc->m_documentPath, size) != ERROR_SUCCESS) return;
  logscope::SegmentBounds bounds = logscope::BoundsOnChange(doc->m_index, dlg.m_first, dlg.m_second, size);
  // Stamps that are not in the index leave the current text as it is.
  if (!bounds.found) return;
  SegmentLoad(doc->m_documentPath, bounds.start, bounds.end);
  doc->SetModifiedFlag(FALSE);
}

void CLogView::OnSelectFilters() {
  CLogDoc* doc = GetLogDoc();
  if (!doc) return;
  CFilteringDlg dlg(doc->m_index.categories, this);
  if (dlg.DoModal() != IDOK) return;
  // Choosing no filters does the same as resetting them.
  if (dlg.m_chosen.empty()) {
    OnResetFilters();
    return;
  }
  CWaitCursor wait;
  if (!platform::FileExists(doc->m_documentPath)) return;
  // The text is reloaded first, so the filter works on the full text and not on the result of an
  // earlier filter.
  Load(doc->m_documentPath);
  m_filtering = true;
  std::vector<std::string> lines;
  lines.reserve(m_lineStarts.size());
  // Only the first kFilterLineLength characters of each line reach the filter.
  for (int i = 0; i < GetLineCount(); ++i) lines.push_back(GetLine(i, logscope::kFilterLineLength));
  std::vector<std::string_view> views(lines.begin(), lines.end());
  std::vector<bool> kept = logscope::KeptLines(views, dlg.m_chosen);
  // Runs of removed lines, from the first character of their first line to that of the
  // line after their last; deleted from the last run to the first, the control hidden.
  std::vector<std::pair<int64_t, int64_t>> runs;
  for (size_t i = 0; i < kept.size();) {
    if (kept[i]) {
      ++i;
      continue;
    }
    size_t j = i;
    while (j < kept.size() && !kept[j]) ++j;
    // A run ends at the start of the next kept line, or at the end of the text; with kept {T, F,
    // F, T} and starts {0, 5, 9, 14}, the run is (5, 14).
    int64_t to = j < kept.size() ? LineIndex(int(j)) : int64_t(m_text.size());
    runs.emplace_back(LineIndex(int(i)), to);
    i = j;
  }
  ShowWindow(SW_HIDE);
  // Deleting from the last run back to the first keeps the offsets of the earlier runs valid.
  for (auto it = runs.rbegin(); it != runs.rend(); ++it) DeleteRange(it->first, it->second);
  // A copy is passed because SetText moves its argument into m_text; SetText also rebuilds the
  // line starts from the edited text.
  SetText(std::string(m_text));
  m_modified = false;
  doc->SetModifiedFlag(FALSE);
  ShowWindow(SW_SHOW);
  UpdatePanes();
}

void CLogView::DeleteRange(int64_t from, int64_t to) {
  // Empty, reversed or negative ranges are ignored.
  if (from < 0 || to <= from || size_t(from) > m_text.size()) return;
  m_text.erase(size_t(from), size_t(to - from));
  m_modified = true;
}

void CLogView::OnResetFilters() {
  CLogDoc* doc = GetLogDoc();
  if (!doc) return;
  CWaitCursor wait;
  if (!platform::FileExists(doc->m_documentPath)) return;
  Load(doc->m_documentPath);
  doc->SetModifiedFlag(FALSE);
  m_filtering = false;
  UpdatePanes();
}

void CLogView::ScrollToLine(int64_t line) {
  if (m_segmentMode || m_filtering) return;
  m_firstVisible = 0;
  LineScroll(int(line) - kLinesAboveCall);
  int64_t start = LineIndex(int(line));
  // The selection covers the line without its carriage return.
  if (start >= 0) SetSel(start, start + LineLength(int(line)));
}

void CLogView::OnDoubleClick() {
  // The line that holds the start of the selection is sent to the tree.
  if (CLogDoc* doc = GetLogDoc()) doc->LineToTree(LineFromChar(m_selStart));
}

void CLogView::UpdatePanes() {
  if (auto* frame = dynamic_cast<CMainFrame*>(GetParentFrame())) frame->UpdatePanes();
}
