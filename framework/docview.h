// Frames, documents, views and document templates (the multiple-document model).
#pragma once

#include "framework/dialog.h"

class CDocument;
class CView;
class CFrameWnd;
class CDocTemplate;

// Carries the view class, document and template from OpenDocumentFile into LoadFrame and
// OnCreateClient.
struct CCreateContext {
  const CRuntimeClass* m_pNewViewClass = nullptr;
  CDocument* m_pCurrentDoc = nullptr;
  CDocTemplate* m_pNewDocTemplate = nullptr;
};

class CStatusBar : public CWnd {
  DECLARE_DYNAMIC(CStatusBar)
 public:
  BOOL Create(CWnd* parent, DWORD style = WS_CHILD | WS_VISIBLE, UINT id = AFX_IDW_STATUS_BAR);
  // Ids of the panes; ID_SEPARATOR is the message pane; other panes take their width from
  // their string and show it (e.g. Caps Lock).
  BOOL SetIndicators(const UINT* ids, int count);
  // The third argument is not used; the text is stored and the backend notified at once.
  BOOL SetPaneText(int index, const char* text, BOOL update = TRUE);
  CString GetPaneText(int index) const;
  // -1 when no pane has that id.
  int CommandToIndex(UINT id) const;
  // 0 for an index out of range.
  UINT GetItemID(int index) const;
  int GetCount() const;
  // Runs the update handlers of the panes through `target`.
  void OnUpdateCmdUI(CFrameWnd* target);
};

class CToolBar : public CWnd {
  DECLARE_DYNAMIC(CToolBar)
 public:
  BOOL CreateEx(CWnd* parent, DWORD = 0, DWORD style = WS_CHILD | WS_VISIBLE, CRect = {}, UINT id = AFX_IDW_TOOLBAR);
  BOOL Create(CWnd* parent, DWORD style = WS_CHILD | WS_VISIBLE, UINT id = AFX_IDW_TOOLBAR) { return CreateEx(parent, 0, style, {}, id); }
  // Accepts any id and loads nothing.
  BOOL LoadToolBar(UINT) { return TRUE; }
  void SetBarStyle(DWORD s) { m_barStyle = s; }
  DWORD GetBarStyle() const { return m_barStyle; }
  void EnableDocking(DWORD) {}

 private:
  // Only stored, for GetBarStyle to return.
  DWORD m_barStyle = 0;
};
// Style bits taken by SetBarStyle and the frame's docking calls, which only store or ignore them.
constexpr DWORD CBRS_ALIGN_ANY = 0xF000, CBRS_TOP = 0x2000, CBRS_BOTTOM = 0x8000,
                CBRS_TOOLTIPS = 0x10, CBRS_FLYBY = 0x20, CBRS_SIZE_DYNAMIC = 0x40,
                TBSTYLE_FLAT = 0x800;

class CFrameWnd : public CWnd {
  DECLARE_DYNCREATE(CFrameWnd)
 public:
  ~CFrameWnd() override;
  // FWS_ADDTOTITLE in the default style is what makes OnUpdateFrameTitle add the document title.
  virtual BOOL LoadFrame(UINT resourceId, DWORD style = WS_OVERLAPPEDWINDOW | FWS_ADDTOTITLE,
                         CWnd* parent = nullptr, CCreateContext* context = nullptr);
  virtual CView* GetActiveView() const;
  // The notify flag is ignored; this only swaps the pointer.
  void SetActiveView(CView* view, BOOL notify = TRUE);
  virtual CDocument* GetActiveDocument();
  // A plain frame is its own active frame; the MDI parent returns its active child instead.
  virtual CFrameWnd* GetActiveFrame() { return this; }
  virtual void ActivateFrame(int cmdShow = -1);
  void InitialUpdateFrame(CDocument* doc, BOOL makeVisible);
  virtual void OnUpdateFrameTitle(BOOL addToTitle);
  void SetMessageText(const char* text);
  void EnableDocking(DWORD) {}
  void DockControlBar(CWnd*) {}
  void RecalcLayout() {}
  CWnd* GetMessageBar();
  BOOL OnCmdMsg(UINT nID, int nCode, void* pExtra, bool probe = false) override;
  BOOL DestroyWindow() override;
  void PostNcDestroy() override;  // frames live on the heap and go with their window
  // Runs the update handlers of the frame's status bar.
  virtual void OnIdleUpdateCmdUI();

  BOOL m_bAutoMenuEnable = TRUE;
  // Set by CreateFrame; the title, menu and document strings are looked up under it.
  UINT m_nIDResource = 0;
  // The first line of the resource string, used as the prefix of the window text.
  CString m_strTitle;

 protected:
  // Builds and attaches the view described by the context; LoadFrame calls it after WM_CREATE.
  virtual BOOL OnCreateClient(CCreateContext* context);
  // Not owned; set by OnCreateClient or SetActiveView and read for command routing and the active
  // document.
  CView* m_pViewActive = nullptr;
  friend class CDocTemplate;
  DECLARE_MESSAGE_MAP()
};

class CMDIChildWnd;

class CMDIFrameWnd : public CFrameWnd {
  DECLARE_DYNAMIC(CMDIFrameWnd)
 public:
  BOOL LoadFrame(UINT resourceId, DWORD style = WS_OVERLAPPEDWINDOW | FWS_ADDTOTITLE,
                 CWnd* parent = nullptr, CCreateContext* context = nullptr) override;
  // Null when the client is missing or no child is active.
  CMDIChildWnd* MDIGetActive(BOOL* maximized = nullptr) const;
  void MDIActivate(CWnd* child);
  // Activates the child after the active one, wrapping to the first.
  void MDINext();
  CFrameWnd* GetActiveFrame() override;
  CView* GetActiveView() const override;
  CDocument* GetActiveDocument() override;
  BOOL OnCmdMsg(UINT nID, int nCode, void* pExtra, bool probe = false) override;
  void OnUpdateFrameTitle(BOOL addToTitle) override;
  // Window state of the MDI client created with the frame. Its children are the MDI children, and
  // it records which one is active.
  HWND m_hWndMDIClient = nullptr;
};

class CMDIChildWnd : public CFrameWnd {
  DECLARE_DYNCREATE(CMDIChildWnd)
 public:
  // The default style keeps FWS_ADDTOTITLE, so the child's text follows its document's title.
  BOOL LoadFrame(UINT resourceId, DWORD style = WS_CHILD | WS_VISIBLE | WS_OVERLAPPEDWINDOW | FWS_ADDTOTITLE,
                 CWnd* parent = nullptr, CCreateContext* context = nullptr) override;
  CMDIFrameWnd* GetMDIFrame() const;
  void MDIActivate();
  void MDIMaximize() { ShowWindow(SW_SHOWMAXIMIZED); }
  void ActivateFrame(int cmdShow = -1) override;
  virtual void OnMDIActivate(BOOL activate, CWnd* activated, CWnd* deactivated);
  BOOL DestroyWindow() override;
  // Reports m_bMaximized, not the WS_MAXIMIZE style that MDIGetActive reads.
  BOOL IsMaximized() const { return m_bMaximized; }
  BOOL ShowWindowState(int cmd);
  void OnUpdateFrameTitle(BOOL addToTitle) override;

 protected:
  BOOL m_bMaximized = FALSE;
  friend class CMDIFrameWnd;
};

class CView : public CWnd {
  DECLARE_DYNAMIC(CView)
 public:
  ~CView() override;
  CDocument* GetDocument() const { return m_pDocument; }
  CFrameWnd* GetParentFrame() const;
  virtual void OnInitialUpdate();
  virtual void OnUpdate(CView* sender, LPARAM hint, CObject* hintObject);
  virtual void OnDraw(void*) {}
  virtual void OnActivateView(BOOL, CView*, CView*) {}
  BOOL OnCmdMsg(UINT nID, int nCode, void* pExtra, bool probe = false) override;
  BOOL DestroyWindow() override;
  void PostNcDestroy() override;
  // The kind of window the view is (a list view is a list control).
  virtual WndKind ViewKind() const { return WndKind::View; }

 protected:
  // Set by CDocument::AddView and cleared by RemoveView or the view's destructor.
  CDocument* m_pDocument = nullptr;
  friend class CDocument;
  friend class CFrameWnd;
};

class CListView : public CView {
  DECLARE_DYNAMIC(CListView)
 public:
  // Returns a list-control wrapper sharing this view's window.
  CListCtrl& GetListCtrl() const;
  WndKind ViewKind() const override { return WndKind::ListCtrl; }
  BOOL PreCreateWindow(CREATESTRUCT& cs) override;

 private:
  mutable CListCtrl m_list;  // a second wrapper of the view's own window
};

class CDocument : public CCmdTarget {
  DECLARE_DYNAMIC(CDocument)
 public:
  ~CDocument() override;
  virtual BOOL OnNewDocument();
  // With this default, opening by path fails unless a subclass overrides it, and OpenDocumentFile
  // then destroys the new frame.
  virtual BOOL OnOpenDocument(const char*) { return FALSE; }
  virtual void OnCloseDocument();
  // Called by OnNewDocument and again by OnCloseDocument after all views are gone.
  virtual void DeleteContents() {}
  virtual void SetTitle(const char* title);
  const CString& GetTitle() const { return m_strTitle; }
  POSITION GetFirstViewPosition() const { return m_viewList.GetHeadPosition(); }
  CView* GetNextView(POSITION& pos) const { return static_cast<CView*>(m_viewList.GetNext(pos)); }
  void AddView(CView* view);
  void RemoveView(CView* view);
  void UpdateAllViews(CView* sender, LPARAM hint = 0, CObject* hintObject = nullptr);
  CDocTemplate* GetDocTemplate() const { return m_pDocTemplate; }
  BOOL OnCmdMsg(UINT nID, int nCode, void* pExtra, bool probe = false) override;
  // When on, losing the last view closes and deletes the document.
  BOOL m_bAutoDelete = TRUE;

 protected:
  CString m_strTitle;
  // CView pointers in attach order; the document does not own them.
  CPtrList m_viewList;
  CDocTemplate* m_pDocTemplate = nullptr;
  friend class CDocTemplate;
};

class CDocTemplate : public CCmdTarget {
  DECLARE_DYNAMIC(CDocTemplate)
 public:
  // Position of each newline-separated field in the template's resource string.
  enum DocStringIndex { windowTitle, docName, fileNewName, filterName, filterExt, regFileTypeId, regFileTypeName };
  CDocTemplate(UINT resourceId, const CRuntimeClass* docClass, const CRuntimeClass* frameClass,
               const CRuntimeClass* viewClass);
  ~CDocTemplate() override;
  virtual CDocument* OpenDocumentFile(const char* path, BOOL makeVisible = TRUE);
  POSITION GetFirstDocPosition() const { return m_docList.GetHeadPosition(); }
  CDocument* GetNextDoc(POSITION& pos) const { return static_cast<CDocument*>(m_docList.GetNext(pos)); }
  BOOL GetDocString(CString& out, DocStringIndex index) const;
  void RemoveDocument(CDocument* doc);
  void CloseAllDocuments(BOOL endSession);
  UINT m_nIDResource;

 protected:
  const CRuntimeClass* m_pDocClass;
  const CRuntimeClass* m_pFrameClass;
  const CRuntimeClass* m_pViewClass;
  // Documents created by OpenDocumentFile; each removes itself on destruction.
  CPtrList m_docList;
};

// Behaves exactly like CDocTemplate; no single- or multi-document rule is enforced.
class CMultiDocTemplate : public CDocTemplate {
 public:
  using CDocTemplate::CDocTemplate;
};
class CSingleDocTemplate : public CDocTemplate {
 public:
  using CDocTemplate::CDocTemplate;
};
