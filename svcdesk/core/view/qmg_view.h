// The main list view: one row per installed component of the local computer with its
// configuration and service state, kept current by a 10-second pass over the pending rows;
// and the same view over another computer's registered services.
//
//   CMultiDocTemplate(129, &CYcqConfigDoc::classCYcqConfigDoc, &CChildFrame::classCChildFrame,
//                     &CQMGView::classCQMGView);
//   view->UpdateRow(row);       // after a change of the row's component
#pragma once

#include <memory>
#include <vector>

#include "framework/afxwin.h"
#include "svcdesk/core/component_list.h"
#include "svcdesk/core/view/command_flags.h"

constexpr UINT IDS_COL_APPLICATION = 32906;
constexpr UINT IDS_COL_INSTANCE = 32907;
constexpr UINT IDS_COL_HOST = 32908;
constexpr UINT IDS_COL_PORT = 32909;
constexpr UINT IDS_COL_VERSION = 32910;
constexpr UINT IDS_COL_SERVICE = 32911;
constexpr UINT IDS_COL_CONFIGURED = 32912;
constexpr UINT IDS_COL_TASK = 32913;
constexpr UINT IDS_COL_STATUS = 32914;
constexpr UINT IDS_COL_STARTUP = 32915;
constexpr UINT IDS_COL_ACCOUNT = 32916;
constexpr UINT IDS_COL_DESKTOP = 32917;
constexpr UINT IDS_COL_HOTSTDBY = 32918;
constexpr UINT IDS_REMOTE_ACCESS_REASON = 32971;
constexpr UINT IDS_REMOTE_ACCESS_CODE = 32972;
constexpr UINT IDS_NO_BROWSER = 32987;
constexpr UINT IDS_STARTING_SERVICE = 32978;
constexpr UINT IDS_NO_WORKER_THREAD = 32979;
constexpr UINT IDS_STOPPING_SERVICE = 32980;
constexpr UINT ID_VIEW_REFRESH = 32695;
// Menus of the view: the local computer's (main and context) and another computer's.
constexpr UINT kLocalMenu = 129, kLocalContextMenu = 130, kRemoteMenu = 131, kRemoteContextMenu = 132;
constexpr UINT_PTR kRefreshTimer = 1;
constexpr UINT kRefreshMs = 10000;
constexpr UINT_PTR kLaunchTimer = 2;
constexpr UINT kLaunchMs = 5000;

// The worker thread's messages (thread messages, and its completion message to the view).
constexpr UINT WM_SVC_START = WM_USER + 1;
constexpr UINT WM_SVC_STOP = WM_USER + 2;
constexpr UINT WM_SVC_SEED_LOCAL = WM_USER + 3;
constexpr UINT WM_SVC_RECYCLE = WM_USER + 4;
constexpr UINT WM_SVC_DONE = WM_USER + 5;
constexpr UINT WM_SVC_SEED_REMOTE = WM_USER + 6;

// What the worker asks of the view's list; sent, so they run on the view's thread.
struct QmgRow {
  CServiceConfigObject* component;
  bool selected;
};
constexpr UINT WM_QMG_GET_ROWS = WM_USER + 110;   // lParam: std::vector<QmgRow>*
constexpr UINT WM_QMG_SET_STATE = WM_USER + 111;  // wParam: row; lParam: const char* state text
constexpr UINT WM_QMG_UPDATE_ROW = WM_USER + 112; // wParam: row

class CConnectionSettings;
class CJavaAppObject;

class CQMGView : public CListView {
  DECLARE_DYNCREATE(CQMGView)
 public:
  CQMGView();
  ~CQMGView() override;

  virtual void LoadComponents();
  virtual void InsertAllRows();
  virtual void InsertColumns();
  // The command-enable flags from the selected rows; nothing changes while busy.
  virtual void UpdateCommandFlags();
  const QmgCommandFlags& GetCommandFlags() const { return m_flags; }
  // What the enabling rules read besides the flags.
  QmgCommandContext CommandContext();

  BOOL PreCreateWindow(CREATESTRUCT& cs) override;
  void OnInitialUpdate() override;

  void InsertRow(CServiceConfigObject* component);
  void UpdateRow(int row);
  static int CompareRows(CServiceConfigObject* a, CServiceConfigObject* b, int column);
  CServiceConfigObject* FindHsvComponent();
  CServiceConfigObject* FindComponentByProduct(const CString& code);
  CServiceConfigObject* FindRowByProduct(const CString& code, int& row);
  void ReadProductFilter(BOOL& showHsv, BOOL& showVpqs);
  BOOL IsHsvModeByFile();
  void SortByColumn(int column);
  // The Refresh command: every object deleted, the list rebuilt.
  void OnRefresh();
  // Timer 1: re-reads only the rows whose state is pending or unknown.
  void RefreshPendingRows();
  void OnTimer(UINT_PTR id);

  CComponentList& GetComponents() { return m_components; }
  BOOL m_bBusy = FALSE;

  // A double click selects the row alone, then starts a stopped service, stops a running
  // one, or (a browser client) guards its launch with timer 2.
  void OnDblClk(NMHDR* header, LRESULT* result);
  // The worker road of Start and Stop: the view busy and disabled until WM_SVC_DONE.
  void StartSelectedServices();
  void StopSelectedServices();
  // `lParam` -1: the thread message carries the main frame.
  void BeginWorkerAction(UINT message, UINT busyTextId, LPARAM lParam = -1);

  // --- the commands on the selected rows (in row order) ---
  void OnStart();
  void OnStop();
  void OnRecycle();
  void OnConfigure();
  void OnUnconfigure();
  void OnReconfigure();
  void OnChangeStartup();
  void OnChangeStartupParms();
  void OnSetNetworkAdapter();
  void OnEnableHsvMode();
  void OnAboutServices();
  void OnBrowseSettings();
  void OnEditTraceParms();
  void OnViewTraceLog();
  void OnEditEnvFile();
  void OnEditVariables();
  void OnRemoveInstance();
  void OnConfigureJava();
  void OnConfigureJavaApp();
  void OnUserOptions();
  void OnConfigureAdvanced();
  void OnSetDefaults();
  void OnCreateInstance();
  // --- the server, database and utility commands ---
  void OnSeedHsv();
  void OnDeleteHsvData();
  void OnSoapHubs();
  void OnVpqsInterfaces();
  void OnBuildVpqsDatabase();
  void OnFtpCatalog();
  void OnBackupRegistry();
  void OnViewProcesses();
  static BOOL HasSqlFiles(const CString& folder);
  virtual void StartLocalSeed(DWORD request);
  virtual void StartRemoteSeed(DWORD request);
  void OnUpdateCommand(CCmdUI* ui);
  // The status pane: in portal-launch mode it asks the user to pick an instance.
  void OnUpdateStatusPane(CCmdUI* ui);
  void OnContextMenu(CWnd* window, CPoint point);
  void OnColumnClick(NMHDR* header, LRESULT* result);
  // Tool tips first; a click while busy, or on the empty area below the rows, is swallowed
  // so that it cannot change or clear the selection.
  BOOL PreTranslateMessage(MSG* msg) override;
  // Re-lays each column's tool tip over its header item (after a width change).
  void UpdateHeaderTips();
  CToolTipCtrl* GetToolTips() { return m_pToolTips.get(); }
  void OnListClick(NMHDR* header, LRESULT* result);
  // The browser client's launch URL in the browser.
  void OpenComponentUrl(CServiceConfigObject* c);

  std::vector<int> SelectedRows();
  CServiceConfigObject* RowComponent(int row);
  CServiceConfigObject* FirstSelected(int* row = nullptr);

  LRESULT OnGetRows(WPARAM, LPARAM rows);
  LRESULT OnSetState(WPARAM row, LPARAM text);
  LRESULT OnUpdateRowMessage(WPARAM row, LPARAM);
  // The end of a worker action: enabled again, the frame not busy, timer 1 again.
  LRESULT OnSvcDone(WPARAM, LPARAM);

 protected:
  // A new agent instance named by the user, added and configured with `settings`; taken
  // out again when its configuration fails.
  void InstanceFromTemplate(CServiceConfigObject* c, CConnectionSettings& settings);
  // A Java application's instance named by the user; true when the list is to be rebuilt.
  bool CreateJavaInstance(CJavaAppObject* app);
  // The browser-client dialog (nothing for another component).
  void ConfigureBrowserClient(CServiceConfigObject* c);
  // Configure, Configure Advanced and Reconfigure of the portal server.
  void ConfigurePortalServer(CServiceConfigObject* c, int row, BOOL updateRowOnly);
  // The portal server's protocols, firewall and address-translation dialog (the server
  // configuration's); IDOK when `settings` holds the accepted values.
  virtual INT_PTR RunPortalProtocolsDialog(CServiceConfigObject* portal, CConnectionSettings& settings);
  // The [ENV_Files] choice (when the component lists files): FALSE when cancelled.
  BOOL ChooseEnvFile(CServiceConfigObject* c, const CString& title);
  // Notepad on an existing file (waits); message 32984 and FALSE when it is missing.
  BOOL EditExistingFile(const CString& path);

  CComponentList m_components;
  CString m_strStandaloneCfgPath;
  QmgCommandFlags m_flags;
  UINT m_nPopupMenu;  // the context menu's resource
  std::unique_ptr<CToolTipCtrl> m_pToolTips;
  std::unique_ptr<CFont> m_pFont;  // the list's font of User Options; null: the default
  DECLARE_MESSAGE_MAP()
};

class CQMGRemoteView : public CQMGView {
  DECLARE_DYNCREATE(CQMGRemoteView)
 public:
  CQMGRemoteView();
  void LoadComponents() override;
  void OnInitialUpdate() override;
};

// Opens an http or https URL in the platform's browser; any other URL is refused.
BOOL OpenUrlInBrowser(const CString& url);
