/*
 * Implements status and tool bars, frame windows (plain, MDI parent and MDI child), views,
 * documents and document templates on top of the window-state backend. A template's
 * OpenDocumentFile creates a document and then a frame. The frame's LoadFrame sends WM_CREATE and
 * then, through the thread-local pending create context, runs OnCreateClient, which builds the
 * view and links it to the document. Commands go from a frame to its active view, then to the
 * view's document, then to the frame's own map, then to the application unless the frame is an MDI
 * child; an MDI parent tries its active child first. Closing a document destroys the frame of each
 * view, and when the view list of an auto-delete document empties, the document closes and deletes
 * itself.
 */
#include "framework/ui_backend.h"

using vx::ui::Change;

// --- status and tool bars ------------------------------------------------------------------------

IMPLEMENT_DYNAMIC(CStatusBar, CWnd)
IMPLEMENT_DYNAMIC(CToolBar, CWnd)

BOOL CStatusBar::Create(CWnd* parent, DWORD style, UINT id) { return CreateKind(WndKind::StatusBar, style, "", parent, id); }

// Stores the ids and one text per pane. Separator panes stay empty, and every other id must have a
// string from vx::FindString. A missing string returns FALSE with the ids and earlier texts
// already stored and no change notice sent.
BOOL CStatusBar::SetIndicators(const UINT* ids, int count) {
  if (!m_hWnd) return FALSE;
  m_hWnd->paneIds.assign(ids, ids + count);
  m_hWnd->panes.assign(size_t(count), CString());
  for (int i = 0; i < count; ++i)
    if (ids[i] != ID_SEPARATOR) {
      const char* s = vx::FindString(ids[i]);
      if (!s) return FALSE;
      m_hWnd->panes[size_t(i)] = s;
    }
  // Tells the backend once, after all panes are filled.
  vx::ui::GetBackend().WindowChanged(m_hWnd, Change::Panes);
  return TRUE;
}

BOOL CStatusBar::SetPaneText(int index, const char* text, BOOL) {
  if (!m_hWnd || index < 0 || size_t(index) >= m_hWnd->panes.size()) return FALSE;
  // Unchanged text returns TRUE without a change notice, so repeated idle updates stay quiet; a
  // null text compares equal to an empty pane.
  if (m_hWnd->panes[size_t(index)] == (text ? text : "")) return TRUE;
  m_hWnd->panes[size_t(index)] = text;
  vx::ui::GetBackend().WindowChanged(m_hWnd, Change::Panes);
  return TRUE;
}

CString CStatusBar::GetPaneText(int index) const {
  return m_hWnd && index >= 0 && size_t(index) < m_hWnd->panes.size() ? m_hWnd->panes[size_t(index)] : CString();
}

// Linear search over the stored ids; returns -1 when there is no window or the id is absent.
int CStatusBar::CommandToIndex(UINT id) const {
  if (!m_hWnd) return -1;
  for (size_t i = 0; i < m_hWnd->paneIds.size(); ++i)
    if (m_hWnd->paneIds[i] == id) return int(i);
  return -1;
}

UINT CStatusBar::GetItemID(int index) const {
  return m_hWnd && index >= 0 && size_t(index) < m_hWnd->paneIds.size() ? m_hWnd->paneIds[size_t(index)] : 0;
}
int CStatusBar::GetCount() const { return m_hWnd ? int(m_hWnd->paneIds.size()) : 0; }

namespace {
// Command-UI object given to update handlers for one pane: disabling blanks the pane's text,
// SetText writes it, and check marks are ignored.
class CStatusCmdUI : public CCmdUI {
 public:
  CStatusBar* bar = nullptr;
  void Enable(BOOL on) override {
    m_bEnableChanged = TRUE;
    if (!on) bar->SetPaneText(int(m_nIndex), "");
  }
  void SetCheck(int) override {}
  void SetText(const char* text) override { bar->SetPaneText(int(m_nIndex), text); }
};
}  // namespace

// Asks the handlers reachable from target about every non-separator pane, with a fresh
// CStatusCmdUI carrying that pane's id and index.
void CStatusBar::OnUpdateCmdUI(CFrameWnd* target) {
  if (!m_hWnd) return;
  for (int i = 0; i < GetCount(); ++i) {
    UINT id = GetItemID(i);
    if (id == ID_SEPARATOR) continue;
    CStatusCmdUI ui;
    ui.bar = this;
    ui.m_nID = id;
    ui.m_nIndex = UINT(i);
    ui.DoUpdate(target, FALSE);
  }
}

// The extended style and rectangle are ignored; only the style, parent and id reach the window
// state.
BOOL CToolBar::CreateEx(CWnd* parent, DWORD, DWORD style, CRect, UINT id) {
  return CreateKind(WndKind::ToolBar, style, "", parent, id);
}

// --- frames ---------------------------------------------------------------------------------------

IMPLEMENT_DYNCREATE(CFrameWnd, CWnd)
IMPLEMENT_DYNAMIC(CMDIFrameWnd, CFrameWnd)
IMPLEMENT_DYNCREATE(CMDIChildWnd, CFrameWnd)
BEGIN_MESSAGE_MAP(CFrameWnd, CWnd)
END_MESSAGE_MAP()

namespace {
// Create context of the frame being loaded. CreateFrame sets it just before WM_CREATE, and
// OnCreateClient or the end of LoadFrame clears it. Being thread-local, each thread has its own.
thread_local CCreateContext* t_pendingContext = nullptr;
}

// Destroys the window tree only while this object is still the window's wrapper. It detaches first
// so the tree is torn down without a wrapper pointing at the object being destroyed.
CFrameWnd::~CFrameWnd() {
  if (m_hWnd && m_hWnd->wrapper == this) {
    HWND h = Detach();
    vx::ui::DestroyWindowTree(h);
  }
}

// Creation shared by all three frame kinds. PreCreateWindow may adjust the style, and a FALSE
// aborts. The title is the resource string up to its first newline, so "Editor\nDoc" gives
// "Editor". The function then creates and attaches the window state, loads a menu with the same id
// if one exists, gives an MDI parent its client window, and sends WM_CREATE.
static BOOL CreateFrame(CFrameWnd* f, WndKind kind, UINT id, DWORD style, HWND parent, CCreateContext* ctx) {
  f->m_nIDResource = id;
  CREATESTRUCT cs;
  cs.style = style;
  if (!f->PreCreateWindow(cs)) return FALSE;
  const char* title = vx::FindString(id);
  CString t = title ? title : "";
  int nl = t.Find('\n');
  if (nl >= 0) t = t.Left(nl);
  f->m_strTitle = t;
  HWND h = vx::ui::CreateWindowState(kind, cs.style, t, parent, int(id));
  f->Attach(h);
  if (vx::FindMenu(id)) {
    CMenu m;
    if (m.LoadMenu(id)) h->menu = m.Detach();
  }
  if (kind == WndKind::MDIFrame) {
    static_cast<CMDIFrameWnd*>(f)->m_hWndMDIClient = vx::ui::CreateWindowState(WndKind::MDIClient, WS_CHILD | WS_VISIBLE, "", h, AFX_IDW_PANE_FIRST);
  }
  // Published before WM_CREATE so handlers of that message and the LoadFrame that follows can
  // reach it. A -1 from WM_CREATE clears it, detaches, destroys the new window and fails.
  t_pendingContext = ctx;
  LRESULT r = f->SendMessage(WM_CREATE, 0, LPARAM(&cs));
  if (r == -1) {
    t_pendingContext = nullptr;
    f->Detach();
    vx::ui::DestroyWindowTree(h);
    return FALSE;
  }
  return TRUE;
}

BOOL CFrameWnd::LoadFrame(UINT id, DWORD style, CWnd* parent, CCreateContext* ctx) {
  if (!CreateFrame(this, WndKind::Frame, id, style, parent ? parent->m_hWnd : nullptr, ctx)) return FALSE;
  // Builds the view here unless something already consumed the context during WM_CREATE; clearing
  // it afterwards keeps a later load from seeing a stale pointer.
  if (t_pendingContext) OnCreateClient(t_pendingContext);
  t_pendingContext = nullptr;
  return TRUE;
}

// Clears the pending context first so LoadFrame will not run this again. With no context or no
// view class, it succeeds without a view. The view takes its window kind from ViewKind and the id
// AFX_IDW_PANE_FIRST. It joins the document before its WM_CREATE, so its create handler can
// already reach GetDocument, and then becomes the active view.
BOOL CFrameWnd::OnCreateClient(CCreateContext* ctx) {
  t_pendingContext = nullptr;
  if (!ctx || !ctx->m_pNewViewClass) return TRUE;
  auto* v = static_cast<CView*>(ctx->m_pNewViewClass->CreateObject());
  if (!v) return FALSE;
  CREATESTRUCT cs;
  cs.style = WS_CHILD | WS_VISIBLE | WS_BORDER;
  v->PreCreateWindow(cs);
  v->CreateKind(v->ViewKind(), cs.style, "", this, AFX_IDW_PANE_FIRST);
  if (ctx->m_pCurrentDoc) ctx->m_pCurrentDoc->AddView(v);
  v->SendMessage(WM_CREATE, 0, LPARAM(&cs));
  m_pViewActive = v;
  return TRUE;
}

CView* CFrameWnd::GetActiveView() const { return m_pViewActive; }
void CFrameWnd::SetActiveView(CView* view, BOOL) { m_pViewActive = view; }
CDocument* CFrameWnd::GetActiveDocument() { return m_pViewActive ? m_pViewActive->GetDocument() : nullptr; }

void CFrameWnd::ActivateFrame(int cmdShow) {
  // -1 stands for the default show command.
  ShowWindow(cmdShow == -1 ? SW_SHOW : cmdShow);
  OnUpdateFrameTitle(TRUE);
}

// The active view gets its initial update before the frame is shown.
void CFrameWnd::InitialUpdateFrame(CDocument*, BOOL makeVisible) {
  if (m_pViewActive) m_pViewActive->OnInitialUpdate();
  if (makeVisible) ActivateFrame(-1);
}

// Only with FWS_ADDTOTITLE: the frame title becomes "title - document title", for example "Editor
// - Report1", or just the frame title when there is no active document.
void CFrameWnd::OnUpdateFrameTitle(BOOL) {
  if (!(GetStyle() & FWS_ADDTOTITLE)) return;
  CDocument* d = GetActiveDocument();
  SetWindowText(d ? CString(m_strTitle + " - " + d->GetTitle()) : m_strTitle);
}

void CFrameWnd::SetMessageText(const char* text) {
  if (auto* bar = static_cast<CStatusBar*>(GetMessageBar())) bar->SetPaneText(0, text);
}

// The status bar is whichever child carries the id AFX_IDW_STATUS_BAR.
CWnd* CFrameWnd::GetMessageBar() { return GetDlgItem(int(AFX_IDW_STATUS_BAR)); }

// The active view (which itself falls back to its document) goes first, then the frame's own map.
// The application is asked only by frames that are not MDI children, so an MDI child leaves that
// step to its parent.
BOOL CFrameWnd::OnCmdMsg(UINT nID, int nCode, void* pExtra, bool probe) {
  if (m_pViewActive && m_pViewActive->OnCmdMsg(nID, nCode, pExtra, probe)) return TRUE;
  if (CWnd::OnCmdMsg(nID, nCode, pExtra, probe)) return TRUE;
  if (m_hWnd && m_hWnd->kind != WndKind::MDIChild)
    if (CWinApp* app = AfxGetApp()) return app->OnCmdMsg(nID, nCode, pExtra, probe);
  return FALSE;
}

BOOL CFrameWnd::DestroyWindow() {
  CWinApp* app = AfxGetApp();
  // Destroying the main window clears the application's pointer to it and posts the quit message
  // before the window goes.
  bool isMain = app && app->m_pMainWnd == this;
  if (isMain) {
    app->m_pMainWnd = nullptr;
    AfxPostQuitMessage(0);
  }
  return CWnd::DestroyWindow();
}

void CFrameWnd::OnIdleUpdateCmdUI() {
  // Prefers the permanent wrapper of the message bar's window when it is a CStatusBar, else uses
  // whatever GetMessageBar returned.
  if (auto* bar = dynamic_cast<CStatusBar*>(CWnd::FromHandlePermanent(GetMessageBar() ? GetMessageBar()->m_hWnd : nullptr)))
    bar->OnUpdateCmdUI(this);
  else if (CWnd* w = GetMessageBar())
    static_cast<CStatusBar*>(w)->OnUpdateCmdUI(this);
}

// An MDI parent has no view of its own, so the pending context is dropped without running
// OnCreateClient.
BOOL CMDIFrameWnd::LoadFrame(UINT id, DWORD style, CWnd* parent, CCreateContext* ctx) {
  if (!CreateFrame(this, WndKind::MDIFrame, id, style, parent ? parent->m_hWnd : nullptr, ctx)) return FALSE;
  t_pendingContext = nullptr;
  return TRUE;
}

CMDIChildWnd* CMDIFrameWnd::MDIGetActive(BOOL* maximized) const {
  // The active child is whatever the MDI client recorded; "maximized" reflects the child's
  // WS_MAXIMIZE style.
  HWND a = m_hWndMDIClient ? m_hWndMDIClient->mdiActive : nullptr;
  auto* c = dynamic_cast<CMDIChildWnd*>(CWnd::FromHandlePermanent(a));
  if (maximized) *maximized = c && (c->GetStyle() & WS_MAXIMIZE);
  return c;
}

// Records the new child before notifying, so OnMDIActivate handlers already see it through
// MDIGetActive. The old child is told first. Re-activating the current child sends no
// notifications but still refreshes the selection and the title.
void CMDIFrameWnd::MDIActivate(CWnd* child) {
  if (!m_hWndMDIClient || !child) return;
  CMDIChildWnd* old = MDIGetActive();
  m_hWndMDIClient->mdiActive = child->m_hWnd;
  auto* c = dynamic_cast<CMDIChildWnd*>(child);
  if (old && old != child) old->OnMDIActivate(FALSE, child, old);
  if (c && old != child) c->OnMDIActivate(TRUE, child, old);
  vx::ui::GetBackend().WindowChanged(m_hWndMDIClient, Change::Selection);
  OnUpdateFrameTitle(TRUE);
}

void CMDIFrameWnd::MDINext() {
  if (!m_hWndMDIClient || m_hWndMDIClient->children.empty()) return;
  auto& ch = m_hWndMDIClient->children;
  // Finds the active child's index; with three children and the second active, next is the third,
  // from the third it wraps to the first, and with none active it picks the first.
  size_t i = 0;
  while (i < ch.size() && ch[i].get() != m_hWndMDIClient->mdiActive) ++i;
  size_t next = i >= ch.size() ? 0 : (i + 1) % ch.size();
  if (CWnd* w = CWnd::FromHandlePermanent(ch[next].get())) MDIActivate(w);
}

CFrameWnd* CMDIFrameWnd::GetActiveFrame() {
  // Falls back to the MDI parent itself when no child is active.
  CMDIChildWnd* c = MDIGetActive();
  return c ? static_cast<CFrameWnd*>(c) : this;
}

CView* CMDIFrameWnd::GetActiveView() const {
  CMDIChildWnd* c = MDIGetActive();
  return c ? c->GetActiveView() : nullptr;
}

CDocument* CMDIFrameWnd::GetActiveDocument() {
  CMDIChildWnd* c = MDIGetActive();
  return c ? c->GetActiveDocument() : nullptr;
}

BOOL CMDIFrameWnd::OnCmdMsg(UINT nID, int nCode, void* pExtra, bool probe) {
  if (CMDIChildWnd* c = MDIGetActive())
    if (c->OnCmdMsg(nID, nCode, pExtra, probe)) return TRUE;
  return CFrameWnd::OnCmdMsg(nID, nCode, pExtra, probe);
}

void CMDIFrameWnd::OnUpdateFrameTitle(BOOL) {
  if (!(GetStyle() & FWS_ADDTOTITLE)) return;
  CDocument* d = GetActiveDocument();
  SetWindowText(d ? CString(m_strTitle + " - " + d->GetTitle()) : m_strTitle);
}

// The parent defaults to the main window. The child's window state goes under that frame's MDI
// client, or gets no parent when there is no MDI frame.
BOOL CMDIChildWnd::LoadFrame(UINT id, DWORD style, CWnd* parent, CCreateContext* ctx) {
  auto* main = dynamic_cast<CMDIFrameWnd*>(parent ? parent : AfxGetMainWnd());
  HWND client = main ? main->m_hWndMDIClient : nullptr;
  if (!CreateFrame(this, WndKind::MDIChild, id, style, client, ctx)) return FALSE;
  if (t_pendingContext) OnCreateClient(t_pendingContext);
  t_pendingContext = nullptr;
  return TRUE;
}

CMDIFrameWnd* CMDIChildWnd::GetMDIFrame() const {
  // A child's parent is the MDI client, whose parent is the MDI frame.
  HWND client = m_hWnd ? m_hWnd->parent : nullptr;
  return client ? dynamic_cast<CMDIFrameWnd*>(CWnd::FromHandlePermanent(client->parent)) : nullptr;
}

void CMDIChildWnd::MDIActivate() {
  if (CMDIFrameWnd* f = GetMDIFrame()) f->MDIActivate(this);
}

void CMDIChildWnd::ActivateFrame(int cmdShow) {
  ShowWindow(cmdShow == -1 ? SW_SHOW : cmdShow);
  MDIActivate();
  OnUpdateFrameTitle(TRUE);
}

void CMDIChildWnd::OnMDIActivate(BOOL, CWnd*, CWnd*) {}

// A child shows only the document title and leaves its text unchanged when there is no document.
void CMDIChildWnd::OnUpdateFrameTitle(BOOL) {
  if (!(GetStyle() & FWS_ADDTOTITLE)) return;
  if (CDocument* d = GetActiveDocument()) SetWindowText(d->GetTitle());
}

BOOL CMDIChildWnd::ShowWindowState(int cmd) { return ShowWindow(cmd); }

BOOL CMDIChildWnd::DestroyWindow() {
  // Frame and client are captured before the base call. If the destroyed child was the active one,
  // the last remaining child, if any, is activated and the frame title refreshed.
  CMDIFrameWnd* f = GetMDIFrame();
  HWND me = m_hWnd;
  HWND client = me ? me->parent : nullptr;
  BOOL r = CWnd::DestroyWindow();  // `this` may be gone now
  if (client && ::IsWindow(client) && client->mdiActive == me) {
    client->mdiActive = nullptr;
    if (f && !client->children.empty())
      if (CWnd* w = CWnd::FromHandlePermanent(client->children.back().get())) f->MDIActivate(w);
    if (f) f->OnUpdateFrameTitle(TRUE);
  }
  return r;
}

// --- views and documents ---------------------------------------------------------------------------

IMPLEMENT_DYNAMIC(CView, CWnd)
IMPLEMENT_DYNAMIC(CListView, CView)
IMPLEMENT_DYNAMIC(CDocument, CCmdTarget)
IMPLEMENT_DYNAMIC(CDocTemplate, CCmdTarget)

void CFrameWnd::PostNcDestroy() { delete this; }
void CView::PostNcDestroy() { delete this; }

// Leaving the document can close it when this was its last view and it auto-deletes.
CView::~CView() {
  if (m_pDocument) m_pDocument->RemoveView(this);
}

// Walks up the window parents to the first one wrapped by a CFrameWnd; for a view in an MDI child
// that is the child frame.
CFrameWnd* CView::GetParentFrame() const {
  for (HWND h = m_hWnd ? m_hWnd->parent : nullptr; h; h = h->parent)
    if (auto* f = dynamic_cast<CFrameWnd*>(CWnd::FromHandlePermanent(h))) return f;
  return nullptr;
}

// The initial update is an OnUpdate with no sender, hint or hint object.
void CView::OnInitialUpdate() { OnUpdate(nullptr, 0, nullptr); }
void CView::OnUpdate(CView*, LPARAM, CObject*) {}

BOOL CView::OnCmdMsg(UINT nID, int nCode, void* pExtra, bool probe) {
  if (CWnd::OnCmdMsg(nID, nCode, pExtra, probe)) return TRUE;
  return m_pDocument && m_pDocument->OnCmdMsg(nID, nCode, pExtra, probe);
}

BOOL CView::DestroyWindow() { return CWnd::DestroyWindow(); }

CListCtrl& CListView::GetListCtrl() const {
  // Refreshes the second wrapper's handle on each call so it always follows the view's current
  // window.
  m_list.m_hWnd = m_hWnd;
  return m_list;
}

BOOL CListView::PreCreateWindow(CREATESTRUCT& cs) { return CView::PreCreateWindow(cs); }

CDocument::~CDocument() {
  // Unregisters from its template, if it still has one.
  if (m_pDocTemplate) m_pDocTemplate->RemoveDocument(this);
}

BOOL CDocument::OnNewDocument() {
  DeleteContents();
  return TRUE;
}

void CDocument::OnCloseDocument() {
  BOOL autoDelete = m_bAutoDelete;
  m_bAutoDelete = FALSE;  // the views' removal must not delete the document midway
  while (!m_viewList.IsEmpty()) {
    auto* v = static_cast<CView*>(m_viewList.GetHead());
    CFrameWnd* f = v->GetParentFrame();
    if (f) f->DestroyWindow();
    else v->DestroyWindow();
    // If destruction left the same view at the head, it is removed here so the loop still ends.
    if (!m_viewList.IsEmpty() && m_viewList.GetHead() == v) m_viewList.RemoveHead();
  }
  DeleteContents();
  m_bAutoDelete = autoDelete;
  // Auto-delete is restored only after the loop and DeleteContents, so the document deletes itself
  // at most once, here.
  if (m_bAutoDelete) delete this;
}

// Every view's frame refreshes its title to show the new name.
void CDocument::SetTitle(const char* title) {
  m_strTitle = title;
  for (void* p : m_viewList)
    if (CFrameWnd* f = static_cast<CView*>(p)->GetParentFrame()) f->OnUpdateFrameTitle(TRUE);
}

void CDocument::AddView(CView* view) {
  m_viewList.AddTail(view);
  view->m_pDocument = this;
}

// A view not in the list still has its document pointer cleared. An auto-delete document whose
// list empties closes and deletes itself, so callers must not use it afterwards.
void CDocument::RemoveView(CView* view) {
  if (POSITION p = m_viewList.Find(view)) m_viewList.RemoveAt(p);
  view->m_pDocument = nullptr;
  if (m_viewList.IsEmpty() && m_bAutoDelete) OnCloseDocument();
}

void CDocument::UpdateAllViews(CView* sender, LPARAM hint, CObject* hintObject) {
  // The sender is skipped; a null sender means every view is updated.
  for (void* p : m_viewList)
    if (p != sender) static_cast<CView*>(p)->OnUpdate(sender, hint, hintObject);
}

BOOL CDocument::OnCmdMsg(UINT nID, int nCode, void* pExtra, bool probe) {
  return CCmdTarget::OnCmdMsg(nID, nCode, pExtra, probe);
}

CDocTemplate::CDocTemplate(UINT id, const CRuntimeClass* doc, const CRuntimeClass* frame, const CRuntimeClass* view)
    : m_nIDResource(id), m_pDocClass(doc), m_pFrameClass(frame), m_pViewClass(view) {}

// Detaches the remaining documents so their destructors will not call back into this template; the
// documents themselves are not deleted.
CDocTemplate::~CDocTemplate() {
  while (!m_docList.IsEmpty()) {
    auto* d = static_cast<CDocument*>(m_docList.RemoveHead());
    d->m_pDocTemplate = nullptr;
  }
}

// The document is registered and put into the create context before the frame loads, so
// OnCreateClient can attach the view. If the frame fails to load, frame and document are deleted
// directly.
CDocument* CDocTemplate::OpenDocumentFile(const char* path, BOOL makeVisible) {
  auto* doc = static_cast<CDocument*>(m_pDocClass->CreateObject());
  if (!doc) return nullptr;
  doc->m_pDocTemplate = this;
  m_docList.AddTail(doc);
  auto* frame = static_cast<CFrameWnd*>(m_pFrameClass->CreateObject());
  CCreateContext ctx;
  ctx.m_pNewViewClass = m_pViewClass;
  ctx.m_pCurrentDoc = doc;
  ctx.m_pNewDocTemplate = this;
  if (!frame || !frame->LoadFrame(m_nIDResource, WS_OVERLAPPEDWINDOW | FWS_ADDTOTITLE, nullptr, &ctx)) {
    delete frame;
    delete doc;
    return nullptr;
  }
  BOOL ok = path ? doc->OnOpenDocument(path) : doc->OnNewDocument();
  if (!ok) {
    // Forced on whatever the document class chose, so the failed document cannot outlive its
    // views.
    doc->m_bAutoDelete = TRUE;
    frame->DestroyWindow();  // takes the view, and with the last view the document
    return nullptr;
  }
  // Reached only after a successful open or new document, so the first OnUpdate sees the loaded
  // contents.
  frame->InitialUpdateFrame(doc, makeVisible);
  return doc;
}

// Fields of the resource string are separated by newlines and selected by DocStringIndex. From
// "Editor\nDoc\nDocument", docName (1) gives "Doc". A missing field returns FALSE with out empty,
// and the last field runs to the end of the string.
BOOL CDocTemplate::GetDocString(CString& out, DocStringIndex index) const {
  const char* s = vx::FindString(m_nIDResource);
  out.Empty();
  if (!s) return FALSE;
  CString all = s;
  for (int i = 0; i < int(index); ++i) {
    int nl = all.Find('\n');
    if (nl < 0) return FALSE;
    all = all.Mid(nl + 1);
  }
  int nl = all.Find('\n');
  out = nl < 0 ? all : all.Left(nl);
  return TRUE;
}

void CDocTemplate::RemoveDocument(CDocument* doc) {
  if (POSITION p = m_docList.Find(doc)) m_docList.RemoveAt(p);
}

void CDocTemplate::CloseAllDocuments(BOOL) {
  while (!m_docList.IsEmpty()) static_cast<CDocument*>(m_docList.GetHead())->OnCloseDocument();
}
