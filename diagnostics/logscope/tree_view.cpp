/*
 * Shows the call tree of a log's copy and connects it to the document's views. A build first sets
 * m_building. BuildTreeFor, run on a worker thread, sends WM_TREE_BEGIN to clear the tree and show
 * a placeholder item, reads the copy line by line into a CallTreeBuilder, and sends the finished
 * CallTree with WM_TREE_FILL. OnTreeFill takes ownership of that tree, and Fill inserts one item
 * per call, storing the call's index as the item data and the item in m_itemOf. While m_building
 * is set, selection changes and SelectCallForLine do nothing; otherwise, selecting an item passes
 * its call's line range to the document's views.
 */
#include "diagnostics/logscope/tree_view.h"

#include "diagnostics/logscope/line_reader.h"
#include "diagnostics/logscope/log_doc.h"
#include "diagnostics/logscope/main_frame.h"

namespace {
// The image list: four pictures 8 pixels wide, grown by 2, masked by this colour.
constexpr int kImageWidth = 8;
constexpr int kImageGrow = 2;
const COLORREF kImageMask = RGB(100, 0, 0);
constexpr int TVSIL_NORMAL = 0;
}  // namespace

IMPLEMENT_DYNCREATE(CEETreeView, CView)

BEGIN_MESSAGE_MAP(CEETreeView, CView)
ON_NOTIFY_REFLECT(TVN_SELCHANGED, OnSelChanged)
ON_MESSAGE(WM_TREE_BEGIN, OnTreeBegin)
ON_MESSAGE(WM_TREE_FILL, OnTreeFill)
ON_COMMAND(ID_EXPAND_TREE, OnExpandTree)
END_MESSAGE_MAP()

BOOL CEETreeView::PreCreateWindow(CREATESTRUCT& cs) {
  // Lines between items and at the root make the nesting of calls visible.
  cs.style |= TVS_HASLINES | TVS_LINESATROOT | WS_BORDER;
  return CView::PreCreateWindow(cs);
}

CTreeCtrl& CEETreeView::GetTreeCtrl() const {
  // m_tree is pointed at this view's own window on every call, so the returned wrapper always
  // addresses this view's tree control.
  m_tree.m_hWnd = m_hWnd;
  return m_tree;
}

CLogDoc* CEETreeView::GetLogDoc() const { return dynamic_cast<CLogDoc*>(GetDocument()); }

void CEETreeView::OnInitialUpdate() {
  CView::OnInitialUpdate();
  // The bitmap is cut into images 8 pixels wide, and pixels of the mask colour are drawn as
  // transparent.
  m_images.Create(IDB_TREE_IMAGES, kImageWidth, kImageGrow, kImageMask);
  GetTreeCtrl().SetImageList(&m_images, TVSIL_NORMAL);
}

void CEETreeView::BuildTreeFor(HWND window, const std::string& path) {
  if (!::IsWindow(window)) return;
  ::SendMessage(window, WM_TREE_BEGIN, 0, 0);
  logscope::LineReader in;
  if (in.Open(path) != ERROR_SUCCESS) {
    // The copy went: the tree keeps its " Processing View..." item.
    if (::IsWindow(window)) ::SendMessage(window, WM_TREE_FILL, 0, 0);
    return;
  }
  logscope::CallTreeBuilder builder;
  for (std::string_view line; in.Next(&line);) builder.Add(line);
  auto tree = std::make_unique<logscope::CallTree>(builder.Finish());
  // A view closed while the tree was built takes nothing: the tree stays with this thread.
  if (::IsWindow(window) && ::SendMessage(window, WM_TREE_FILL, 0, reinterpret_cast<LPARAM>(tree.get())) == kTreeTaken)
    tree.release();
}

LRESULT CEETreeView::OnTreeBegin(WPARAM, LPARAM) {
  m_building = true;
  // The wait cursor started here is ended in OnTreeFill, so each begin pairs with exactly one
  // fill.
  AfxGetApp()->BeginWaitCursor();
  CTreeCtrl& tree = GetTreeCtrl();
  tree.DeleteAllItems();
  tree.InsertItem(logscope::kProcessingViewText);
  m_itemOf.clear();
  // The old calls are dropped together with their items, so RangeOf returns nothing for an item of
  // an earlier tree.
  m_calls.reset();
  UpdatePane();
  return 0;
}

LRESULT CEETreeView::OnTreeFill(WPARAM, LPARAM l) {
  // Takes ownership of the tree from the worker; l is 0 when the copy could not be read.
  std::unique_ptr<logscope::CallTree> tree(reinterpret_cast<logscope::CallTree*>(l));
  const bool taken = tree != nullptr;
  if (tree) Fill(std::move(tree));
  m_building = false;
  // Counted whether or not a tree arrived; tests wait on this count.
  ++m_buildsDone;
  AfxGetApp()->EndWaitCursor();
  UpdatePane();
  return taken ? kTreeTaken : 0;
}

void CEETreeView::Fill(std::unique_ptr<logscope::CallTree> calls) {
  CTreeCtrl& tree = GetTreeCtrl();
  tree.DeleteAllItems();
  m_calls = std::move(calls);
  m_itemOf.assign(m_calls->items.size(), nullptr);
  // Items come parents first, so each parent's tree item exists when its children come.
  for (size_t i = 0; i < m_calls->items.size(); ++i) {
    const logscope::CallTree::Item& it = m_calls->items[i];
    HTREEITEM parent = it.parent < 0 ? TVI_ROOT : m_itemOf[size_t(it.parent)];
    // The call's index is stored as the item data, so RangeOf can map an item back to its call.
    m_itemOf[i] = tree.InsertItem(TVIF_TEXT | TVIF_IMAGE | TVIF_SELECTEDIMAGE | TVIF_PARAM, it.text->c_str(), it.image,
                                  it.image, 0, 0, LPARAM(i), parent, TVI_LAST);
  }
  // When the first root carries kImageNoEntries, nothing is selected and the views are not
  // updated.
  const logscope::CallTree::Item& first = m_calls->items[size_t(m_calls->roots.front())];
  if (first.image == logscope::kImageNoEntries) return;
  // The first call is chosen (the selection handler ignores it while building) and the
  // views follow it.
  tree.SelectItem(m_itemOf[size_t(m_calls->roots.front())]);
  if (CLogDoc* doc = GetLogDoc()) doc->UpdateViews(*first.text, first.range.first, first.range.last);
}

const logscope::CallRange* CEETreeView::RangeOf(HTREEITEM item) const {
  if (!m_calls || !item) return nullptr;
  size_t i = size_t(GetTreeCtrl().GetItemData(item));
  // The index must lie inside the calls and map back to this very item; the placeholder, or an
  // item with data from an earlier tree, yields null.
  return i < m_calls->items.size() && m_itemOf[i] == item ? &m_calls->items[i].range : nullptr;
}

void CEETreeView::OnSelChanged(NMHDR*, LRESULT* result) {
  if (result) *result = 0;
  if (m_building) return;
  HTREEITEM item = GetTreeCtrl().GetSelectedItem();
  const logscope::CallRange* range = RangeOf(item);
  CLogDoc* doc = GetLogDoc();
  if (!range || !doc) return;
  doc->UpdateViews(GetTreeCtrl().GetItemText(item).GetString(), range->first, range->last);
}

void CEETreeView::SelectCallForLine(int64_t line) {
  if (m_building || !m_calls) return;
  // CallForLine gives a negative index when no call holds the line, and then the selection is left
  // unchanged.
  int i = m_calls->CallForLine(line);
  if (i >= 0) GetTreeCtrl().SelectItem(m_itemOf[size_t(i)]);
}

void CEETreeView::ExpandAll() {
  CTreeCtrl& tree = GetTreeCtrl();
  // Each call's item is expanded if it has children; leaves are skipped.
  for (HTREEITEM item : m_itemOf)
    if (item && tree.ItemHasChildren(item)) tree.Expand(item, TVE_EXPAND);
}

void CEETreeView::OnExpandTree() { ExpandAll(); }

CString CEETreeView::TreePaneText() const {
  if (m_building) return kTreeLoadingText;
  CLogDoc* doc = GetLogDoc();
  // "Tree View Loaded." shows only when the document has a title other than kStatusFileName;
  // otherwise the pane holds a single space.
  if (doc && !doc->GetTitle().IsEmpty() && doc->GetTitle() != kStatusFileName) return kTreeLoadedText;
  return " ";
}

void CEETreeView::UpdatePane() {
  // Does nothing when the parent frame is not a CMainFrame.
  if (auto* frame = dynamic_cast<CMainFrame*>(GetParentFrame())) frame->UpdatePanes();
}
