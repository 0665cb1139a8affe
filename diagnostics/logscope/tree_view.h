// The call-tree view: one item per call of the log, with its line range, built on the
// worker thread (its scratch tree is the builder's, in memory) and filled into the tree
// through window messages.
//
//   tree->BuildTree(copyPath);       // on the worker: reads the copy, then sends the tree
//   tree->SelectCallForLine(17);     // the innermost call holding line 17
#pragma once

#include <atomic>
#include <memory>
#include <string>
#include <vector>

#include "diagnostics/logscope/call_tree.h"
#include "diagnostics/logscope/resource.h"

class CLogDoc;

class CEETreeView : public CView {
  DECLARE_DYNCREATE(CEETreeView)
 public:
  WndKind ViewKind() const override { return WndKind::TreeCtrl; }
  BOOL PreCreateWindow(CREATESTRUCT& cs) override;
  void OnInitialUpdate() override;
  CTreeCtrl& GetTreeCtrl() const;
  CLogDoc* GetLogDoc() const;

  // Worker thread: builds the tree of the copy at `path` for the tree view whose window is
  // `window`. The view is reached only through its window, so a view closed meanwhile is
  // left alone. The copy not readable: the tree keeps its " Processing View..." item.
  static void BuildTreeFor(HWND window, const std::string& path);
  void BuildTree(const std::string& path) {
    MarkBuilding();
    BuildTreeFor(GetSafeHwnd(), path);
  }
  // From the moment a build is asked for, nothing acts on the tree.
  void MarkBuilding() { m_building = true; }
  void SelectCallForLine(int64_t line);
  void ExpandAll();
  bool IsBuilding() const { return m_building.load(); }
  // How many builds have ended (each open of a log starts one).
  int BuildsDone() const { return m_buildsDone.load(); }
  // The range of a tree item (null for none).
  const logscope::CallRange* RangeOf(HTREEITEM item) const;
  // The status pane text of the tree.
  CString TreePaneText() const;

  void OnSelChanged(NMHDR*, LRESULT* result);
  LRESULT OnTreeBegin(WPARAM, LPARAM);
  // kTreeTaken when the view took the tree it was given.
  LRESULT OnTreeFill(WPARAM, LPARAM tree);
  static constexpr LRESULT kTreeTaken = 1;
  void OnExpandTree();

  CImageList m_images;

 private:
  void Fill(std::unique_ptr<logscope::CallTree> tree);
  void UpdatePane();

  mutable CTreeCtrl m_tree;  // a second wrapper of the view's own window
  std::unique_ptr<logscope::CallTree> m_calls;
  std::vector<HTREEITEM> m_itemOf;  // the tree item of each call
  std::atomic<bool> m_building{false};
  std::atomic<int> m_buildsDone{0};

  DECLARE_MESSAGE_MAP()
};
