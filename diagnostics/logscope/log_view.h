// The log text view: the readable copy, read-only, whole or by segment between two time
// stamps, optionally filtered down to the records of chosen keys; it follows the call
// chosen in the tree and reports double-clicked lines back to it.
//
//   view->Load(doc->m_documentPath);   // whole up to 3,000,000 bytes, else a chosen segment
//   view->ScrollToLine(12);            // line 12 becomes the fourth visible line
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "diagnostics/logscope/resource.h"

class CLogDoc;

class CLogView : public CView {
  DECLARE_DYNCREATE(CLogView)
 public:
  // How many bytes the control asks for at each read of a stream-in.
  static constexpr size_t kStreamRead = 4096;
  // The character format set at creation.
  static constexpr const char* kFaceName = "Courier New";

  WndKind ViewKind() const override { return WndKind::RichEdit; }
  BOOL PreCreateWindow(CREATESTRUCT& cs) override;
  void OnInitialUpdate() override;
  CLogDoc* GetLogDoc() const;

  // The view's load from the document path (saving does nothing).
  void Load(const std::string& path);
  void SegmentLoad(const std::string& path, int64_t start, int64_t end);
  void ScrollToLine(int64_t line);

  void OnChangeDataView();
  void OnUpdateChangeDataView(CCmdUI* ui);
  void OnSelectFilters();
  void OnResetFilters();
  // A double-click in the text: the line of the selection start goes to the tree.
  void OnDoubleClick();
  LRESULT OnLButtonDblClk(WPARAM, LPARAM) {
    OnDoubleClick();
    return 0;
  }

  // The control's text, as the rich-edit calls see it.
  const std::string& Text() const { return m_text; }
  int GetLineCount() const { return int(m_lineStarts.size()); }
  int64_t LineIndex(int line) const;
  int LineLength(int line) const;
  int LineFromChar(int64_t at) const;
  std::string GetLine(int line, size_t max) const;
  int GetFirstVisibleLine() const { return m_firstVisible; }
  void LineScroll(int lines);
  void SetSel(int64_t start, int64_t end);
  void GetSel(int64_t& start, int64_t& end) const { start = m_selStart, end = m_selEnd; }
  bool IsModified() const { return m_modified; }

  bool m_segmentMode = false;
  bool m_filtering = false;
  int64_t m_segmentStart = 0, m_segmentEnd = 0;

 private:
  void SetText(std::string text);
  void DeleteRange(int64_t from, int64_t to);
  void UpdatePanes();

  std::string m_text;
  std::vector<int64_t> m_lineStarts;
  int m_firstVisible = 0;
  int64_t m_selStart = 0, m_selEnd = 0;
  bool m_modified = false;
  bool m_wholeChosen = false;  // the segment choice was cancelled: load whole from then on

  DECLARE_MESSAGE_MAP()
};
