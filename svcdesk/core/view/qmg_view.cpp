/*
 * Shows one report-list row per loaded component object, with the row's item data pointing at that
 * object. m_components owns the objects, so a row must never outlive its object, and OnRefresh
 * clears both together. The columns and the row text follow portal-launch mode, and the header
 * tool tips are looked up by the same column count. A 10-second timer re-reads rows whose state is
 * pending or unknown. Start and Stop hand the work to a CServiceThread, which reads and updates
 * rows through the messages this view handles and ends with WM_SVC_DONE.
 */
#include "svcdesk/core/view/qmg_view.h"

#include "platform/errors.h"
#include "platform/file.h"
#include "platform/system.h"
#include "svcdesk/core/app/service_manager_app.h"
#include "svcdesk/core/app/service_thread.h"
#include "svcdesk/core/app_state.h"
#include "svcdesk/core/documents.h"
#include "svcdesk/core/install_dirs.h"

namespace {

constexpr UINT IDS_PORTAL_STATUS = 32995;
// Passed as the style argument of CToolTipCtrl::Create in OnInitialUpdate.
constexpr DWORD kAlwaysTip = 0x01;  // TTS_ALWAYSTIP: tips also while the window is inactive

// Pairs each string ID this view loads through LoadString, Format or AfxMessageBox with its text;
// the registrar is built during static initialization, before any view exists.
const vx::ResourceRegistrar kViewResources(
    "svcdesk",
    {{IDS_COL_APPLICATION, "Application"}, {IDS_COL_INSTANCE, "Instance"}, {IDS_COL_HOST, "Host"},
     {IDS_COL_PORT, "Port"}, {IDS_COL_VERSION, "Version"}, {IDS_COL_SERVICE, "Service/Application"},
     {IDS_COL_CONFIGURED, "Configured"}, {IDS_COL_TASK, "Task/SubSystem"}, {IDS_COL_STATUS, "Status"},
     {IDS_COL_STARTUP, "Startup"}, {IDS_COL_ACCOUNT, "Account"}, {IDS_COL_DESKTOP, "Desktop"},
     {IDS_COL_HOTSTDBY, "HotStdby"},
     {IDS_REMOTE_ACCESS_REASON, "Unable to access remote services.\nReason: %s"},
     {IDS_REMOTE_ACCESS_CODE, "Unable to access remote services.\nReturn Code: %d"},
     {IDS_NO_BROWSER, "Unable to locate default internet browser"},
     {IDS_STARTING_SERVICE, "Starting Service..."},
     {IDS_NO_WORKER_THREAD, "Unable to create worker thread"},
     {IDS_STOPPING_SERVICE, "Stopping service..."},
     {IDS_PORTAL_STATUS, "Select instance then select Start Service"}});

// The column's title string ID and its starting width in pixels.
struct Column {
  UINT title;
  int width;
};
// The order is shared with the text[] indices in UpdateRow, the SortKey cases and kNormalTips:
// index 0 is the item label, 1 is Task and so on up to 10, Port.
constexpr Column kNormalColumns[] = {{IDS_COL_SERVICE, 220}, {IDS_COL_TASK, 95},    {IDS_COL_CONFIGURED, 75},
                                     {IDS_COL_STATUS, 80},   {IDS_COL_STARTUP, 50}, {IDS_COL_ACCOUNT, 75},
                                     {IDS_COL_DESKTOP, 55},  {IDS_COL_HOTSTDBY, 57}, {IDS_COL_VERSION, 50},
                                     {IDS_COL_HOST, 80},     {IDS_COL_PORT, 50}};
constexpr Column kPortalColumns[] = {{IDS_COL_APPLICATION, 180}, {IDS_COL_INSTANCE, 140}, {IDS_COL_HOST, 80},
                                     {IDS_COL_PORT, 50},          {IDS_COL_VERSION, 50}};
// The HotStdby entry of kNormalColumns; InsertColumns gives it width 0 unless g_bServerMode is
// set.
constexpr int kHotStdbyColumn = 7;
// Indexed by column number in OnInitialUpdate, so it needs one entry per kNormalColumns entry;
// both have 11.
constexpr const char* kNormalTips[] = {
    "Displays the name of a Varnix Program",
    "Displays the instance name of a Varnix Program",
    "Indicates whether a Varnix Program is configured or not",
    "Indicates whether a Varnix Program is running or not",
    "Displays the startup option for configured Varnix Programs",
    "Displays service startup Log On As account information",
    "Displays whether a service is configured to interact with the Windows Desktop",
    "Indicates whether a service is configured for the Hot Standby feature",
    "Displays the release level of a Varnix program",
    "Displays the host name",
    "Displays the port number"};
// One entry per kPortalColumns entry; both have 5.
constexpr const char* kPortalTips[] = {
    "Displays the name of a Varnix Program", "Displays the instance name of an application", "Displays the host name",
    "Displays the port number", "Displays the release level of a Varnix program"};

// Portal-launch mode (-x first): the view lists the portal's applications only.
bool PortalLaunchMode() {
  // Returns false when there is no application object, so such a view falls back to the normal
  // columns.
  CServiceManagerApp* app = GetServiceManagerApp();
  return app && app->m_bPortalLaunchMode;
}

BOOL IsProduct(CServiceConfigObject* c, const char* code) { return c->GetProductCode().CompareNoCase(code) == 0; }

// The checks run in sequence and the last one that matches wins. For example, a template that is
// also HSV gets 2, and a product-code match overrides every flag above it. The result is the item
// image, not the state image that UpdateRow sets.
int RowImage(CServiceConfigObject* c) {
  int image = 0;
  if (c->IsHsv()) image = 1;
  if (c->IsTemplate()) image = 2;
  if (c->IsInactive()) image = 3;
  if (c->IsJavaComponent() && !c->IsService()) image = IsProduct(c, "YXW") ? 6 : 4;
  if (c->IsBatchApplication() && !c->IsJavaComponent()) image = 5;
  if (IsProduct(c, "YPL")) image = 8;
  if (IsProduct(c, "YKT")) image = 7;
  if (IsProduct(c, "YXN")) image = 9;
  return image;
}

// Returns empty when the key cannot be opened or the value cannot be read, including when the
// value is longer than the buffer. Passing one byte less than the zeroed buffer keeps a
// terminating zero after any value that fits.
CString StandaloneValue(CServiceConfigObject* c) {
  CString value;
  HKEY key = nullptr;
  if (RegOpenKeyEx(HKEY_LOCAL_MACHINE, c->GetEnvironmentKeyPath().GetString(), 0, KEY_READ, &key) != ERROR_SUCCESS)
    return value;
  char buffer[260] = {};
  DWORD size = sizeof buffer - 1, type = 0;
  if (RegQueryValueEx(key, "VXAGF_STANDALONE", nullptr, &type, reinterpret_cast<BYTE*>(buffer), &size) == ERROR_SUCCESS)
    value = buffer;
  RegCloseKey(key);
  return value;
}

// Blank text becomes "ZZ", so a case-insensitive sort puts blank rows after most real values.
// Columns without a case (5, 9, 10) give empty keys, which leaves every pair equal. Column 2
// orders configured services ("A"), other components ("ZA"), inactive ("ZZA"), then templates
// ("ZZB").
CString SortKey(CServiceConfigObject* c, int column) {
  auto orZZ = [](const CString& s) { return s.IsEmpty() ? CString("ZZ") : s; };
  switch (column) {
    case 0: return orZZ(c->GetDescription());
    case 1: return orZZ(c->GetTask());
    case 2:
      if (c->HasService()) return "A";
      if (c->IsInactive()) return "ZZA";
      if (c->IsTemplate()) return "ZZB";
      return "ZA";
    case 3: return orZZ(c->GetStateText());
    case 4: return orZZ(c->GetStartTypeText());
    case 6: return c->InteractsWithDesktop() ? "A" : c->HasService() ? "B" : "ZZ";
    case 7: return c->IsHotStandby() ? "A" : c->HasService() ? "B" : "ZZ";
    case 8: return c->GetReleaseLevel();
    default: return CString();
  }
}

// SortItems passes the two rows' item data, which are component pointers, plus the column given to
// SortByColumn.
int CompareCallback(LPARAM a, LPARAM b, LPARAM column) {
  return CQMGView::CompareRows(reinterpret_cast<CServiceConfigObject*>(a), reinterpret_cast<CServiceConfigObject*>(b),
                               int(column));
}

// Returns the program's folder with its trailing backslash. With no backslash it returns empty, so
// the file names appended by callers become relative to the current directory.
CString ProgramFolder() {
  CString path = GetProgramPath();
  int slash = path.ReverseFind('\\');
  return slash >= 0 ? path.Left(slash + 1) : CString();
}

}  // namespace

// The dynamic-creation support lets the document templates create these views, and it backs the
// IsKindOf test in InsertColumns.
IMPLEMENT_DYNCREATE(CQMGView, CListView)
IMPLEMENT_DYNCREATE(CQMGRemoteView, CQMGView)

BEGIN_MESSAGE_MAP(CQMGView, CListView)
ON_WM_TIMER()
ON_COMMAND(ID_VIEW_REFRESH, OnRefresh)
ON_MESSAGE(WM_QMG_GET_ROWS, OnGetRows)
ON_MESSAGE(WM_QMG_SET_STATE, OnSetState)
ON_MESSAGE(WM_QMG_UPDATE_ROW, OnUpdateRowMessage)
ON_MESSAGE(WM_SVC_DONE, OnSvcDone)
ON_NOTIFY_REFLECT(NM_DBLCLK, OnDblClk)
ON_NOTIFY_REFLECT(NM_CLICK, OnListClick)
ON_NOTIFY_REFLECT(LVN_COLUMNCLICK, OnColumnClick)
ON_WM_CONTEXTMENU()
ON_UPDATE_COMMAND_UI(ID_INDICATOR_BUSY, OnUpdateStatusPane)
ON_NOTIFY_REFLECT(NM_RCLICK, OnListClick)
ON_COMMAND(ID_SVC_START, OnStart)
ON_COMMAND(ID_SVC_STOP, OnStop)
ON_COMMAND(ID_SVC_RECYCLE, OnRecycle)
ON_COMMAND(ID_SVC_CONFIGURE, OnConfigure)
ON_COMMAND(ID_SVC_UNCONFIGURE, OnUnconfigure)
ON_COMMAND(ID_SVC_RECONFIGURE, OnReconfigure)
ON_COMMAND(ID_SVC_CHANGE_STARTUP, OnChangeStartup)
ON_COMMAND(ID_SVC_STARTUP_PARMS, OnChangeStartupParms)
ON_COMMAND(ID_SVC_NETWORK_ADAPTER, OnSetNetworkAdapter)
ON_COMMAND(ID_SVC_HSV_MODE, OnEnableHsvMode)
ON_COMMAND(ID_SVC_ABOUT_SERVICES, OnAboutServices)
ON_COMMAND(ID_SVC_BROWSE_SETTINGS, OnBrowseSettings)
ON_COMMAND(ID_SVC_EDIT_TRACE, OnEditTraceParms)
ON_COMMAND(ID_SVC_VIEW_TRACE_LOG, OnViewTraceLog)
ON_COMMAND(ID_SVC_EDIT_ENV, OnEditEnvFile)
ON_COMMAND(ID_SVC_EDIT_VARIABLES, OnEditVariables)
ON_COMMAND(ID_SVC_REMOVE_INSTANCE, OnRemoveInstance)
ON_COMMAND(ID_SVC_CONFIGURE_JAVA, OnConfigureJava)
ON_COMMAND(ID_SVC_CONFIGURE_JAVA_APP, OnConfigureJavaApp)
ON_COMMAND(ID_SVC_USER_OPTIONS, OnUserOptions)
ON_COMMAND(ID_SVC_CONFIGURE_ADVANCED, OnConfigureAdvanced)
ON_COMMAND(ID_SVC_SET_DEFAULTS, OnSetDefaults)
ON_COMMAND(ID_SVC_CREATE_INSTANCE, OnCreateInstance)
ON_COMMAND(ID_SVC_SEED_HSV, OnSeedHsv)
ON_COMMAND(ID_SVC_DELETE_HSV_DATA, OnDeleteHsvData)
ON_COMMAND(ID_SVC_SOAP_HUBS, OnSoapHubs)
ON_COMMAND(ID_SVC_VPQS_INTERFACES, OnVpqsInterfaces)
ON_COMMAND(ID_SVC_BUILD_VPQS_DB, OnBuildVpqsDatabase)
ON_COMMAND(ID_SVC_FTP_CATALOG, OnFtpCatalog)
ON_COMMAND(ID_SVC_BACKUP_REGISTRY, OnBackupRegistry)
ON_COMMAND(ID_SVC_VIEW_PROCESSES, OnViewProcesses)
VX_MSG_ENTRY(WM_COMMAND, CN_UPDATE_COMMAND_UI, ID_SVC_CONFIGURE, ID_SVC_VPQS_INTERFACES,
             self_->OnUpdateCommand(static_cast<CCmdUI*>(a_.extra)); return 1)
ON_UPDATE_COMMAND_UI(ID_SVC_CONFIGURE_JAVA, OnUpdateCommand)
ON_UPDATE_COMMAND_UI(ID_SVC_HSV_MODE, OnUpdateCommand)
END_MESSAGE_MAP()

CQMGView::CQMGView() : m_nPopupMenu(kLocalContextMenu) {}
// The remote view differs here only in which context-menu resource OnContextMenu loads.
CQMGRemoteView::CQMGRemoteView() { m_nPopupMenu = kRemoteContextMenu; }

// The list rows hold only raw pointers to these objects, so they are deleted here rather than by
// the list.
CQMGView::~CQMGView() { m_components.DeleteAll(); }

BOOL CQMGView::PreCreateWindow(CREATESTRUCT& cs) {
  // Report style is needed for the columns and subitem text that the rest of the view relies on.
  cs.style |= LVS_REPORT;
  return CListView::PreCreateWindow(cs);
}

void CQMGView::OnInitialUpdate() {
  CListView::OnInitialUpdate();
  // This must run before InsertColumns, because the HotStdby width depends on g_bServerMode.
  if (IsHsvModeByFile()) g_bServerMode = TRUE;
  LoadComponents();
  InsertColumns();
  InsertAllRows();
  CListCtrl& list = GetListCtrl();
  auto* frame = dynamic_cast<CMainFrame*>(AfxGetMainWnd());
  // In start-on-launch mode, every service row is selected, or with a start list only rows whose
  // product code appears in it (compared case-insensitively). They are then started together, and
  // the refresh timer is not set here.
  if (frame && (frame->m_bStartAll || frame->m_bStartListed)) {
    // Start on launch (-is): the end of that start sets timer 1.
    for (int row = 0; row < list.GetItemCount(); ++row) {
      auto* c = reinterpret_cast<CServiceConfigObject*>(list.GetItemData(row));
      if (!c || !c->IsService()) continue;
      if (frame->m_bStartListed) {
        bool listed = false;
        for (POSITION pos = frame->m_startList.GetHeadPosition(); pos && !listed;)
          listed = frame->m_startList.GetNext(pos).CompareNoCase(c->GetProductCode()) == 0;
        if (!listed) continue;
      }
      list.SetItemState(row, LVIS_SELECTED, LVIS_SELECTED);
    }
    StartSelectedServices();
  } else {
    SetTimer(kRefreshTimer, kRefreshMs);
  }
  // One tool tip per column header.
  m_pToolTips = std::make_unique<CToolTipCtrl>();
  m_pToolTips->Create(this, kAlwaysTip);
  // Five columns means InsertColumns took the portal branch, so the portal tips apply.
  bool portal = list.GetColumnCount() == int(std::size(kPortalColumns));
  for (int col = 0; col < list.GetColumnCount(); ++col) {
    CRect rect;
    list.GetHeaderItemRect(col, &rect);
    // Tool IDs are the column index plus 1; UpdateHeaderTips finds the tools by the same IDs.
    m_pToolTips->AddTool(&list, portal ? kPortalTips[col] : kNormalTips[col], &rect, UINT_PTR(col + 1));
  }
  m_pToolTips->Activate(TRUE);
  list.SetExtendedStyle(list.GetExtendedStyle() | LVS_EX_FULLROWSELECT);
  // Selects the first row when nothing is selected, so the selection-driven commands have a target
  // from the start.
  if (list.GetSelectedCount() == 0 && list.GetItemCount() > 0) list.SetItemState(0, LVIS_SELECTED, LVIS_SELECTED);
  UpdateCommandFlags();
}

// In portal-launch mode only the Vpq directory is loaded. Otherwise HSV and VPQS are loaded when
// they are present or not hidden by the filter file, and each other non-empty directory is loaded
// in the order written. InsertRow puts each row at index 0, so later components appear above
// earlier ones.
void CQMGView::LoadComponents() {
  auto* doc = dynamic_cast<CYcqConfigDoc*>(GetDocument());
  if (!doc) return;
  if (PortalLaunchMode()) {
    if (!doc->GetVpqDirectory().IsEmpty()) m_components.Load(doc->GetVpqDirectory(), FALSE, TRUE);
    return;
  }
  BOOL showHsv = TRUE, showVpqs = TRUE;
  ReadProductFilter(showHsv, showVpqs);
  CString hsv = doc->GetHsvDirectory();
  if (!hsv.IsEmpty() && (doc->IsHsvPresent() || showHsv)) m_components.Load(hsv, TRUE, TRUE);
  for (const CString& f : {doc->GetQmgDirectory(), doc->GetRzvDirectory()})
    if (!f.IsEmpty()) m_components.Load(f, FALSE, TRUE);
  CString vpqs = doc->GetVpqsDirectory();
  if (!vpqs.IsEmpty() && (doc->IsVpqsPresent() || showVpqs)) m_components.Load(vpqs, TRUE, TRUE);
  for (const CString& f : {doc->GetVpqDirectory(), doc->GetCommonBinDirectory(), doc->GetLdapBinDirectory(),
                           doc->GetBrwDirectory(), doc->GetToolkitBinDirectory(), doc->GetMgmtBinDirectory(),
                           doc->GetMsgeditBinDirectory()})
    if (!f.IsEmpty()) m_components.Load(f, FALSE, TRUE);
}

void CQMGView::InsertAllRows() {
  for (INT_PTR i = 0; i < m_components.GetSize(); ++i) InsertRow(m_components[i]);
}

void CQMGView::InsertColumns() {
  CListCtrl& list = GetListCtrl();
  // Portal columns apply only to the local view; a CQMGRemoteView always gets the normal set.
  if (PortalLaunchMode() && !IsKindOf(&CQMGRemoteView::classCQMGRemoteView)) {
    for (int i = 0; i < int(std::size(kPortalColumns)); ++i) {
      CString title;
      title.LoadString(kPortalColumns[i].title);
      list.InsertColumn(i, title, LVCFMT_LEFT, kPortalColumns[i].width);
    }
    return;
  }
  for (int i = 0; i < int(std::size(kNormalColumns)); ++i) {
    CString title;
    title.LoadString(kNormalColumns[i].title);
    int width = i == kHotStdbyColumn && !g_bServerMode ? 0 : kNormalColumns[i].width;
    list.InsertColumn(i, title, LVCFMT_LEFT, width);
  }
}

void CQMGView::InsertRow(CServiceConfigObject* c) {
  CListCtrl& list = GetListCtrl();
  // Item data is the component pointer that every later lookup casts back; the subitem texts come
  // from UpdateRow.
  int row = list.InsertItem(LVIF_TEXT | LVIF_IMAGE | LVIF_PARAM, 0, c->GetDescription(), 0, 0, RowImage(c),
                            reinterpret_cast<LPARAM>(c));
  UpdateRow(row);
}

// Builds text[1..10] in kNormalColumns order (text[0] is the label set at insert) and a
// state-image index. Host and Port (9, 10) are never filled here, so they stay empty.
void CQMGView::UpdateRow(int row) {
  CListCtrl& list = GetListCtrl();
  auto* c = reinterpret_cast<CServiceConfigObject*>(list.GetItemData(row));
  if (!c) return;
  CString text[11];
  text[2] = "No";
  UINT image = 2;
  const CString na = "N/A";
  if (c->HasService() && c->IsService()) {
    text[1] = c->GetTask();
    text[2] = "Yes";
    // "Yes (HSV)" is shown for a configured service that is not the HSV component itself, whose
    // registry value is not "Y", and that is not stand-alone only.
    if (!c->IsHsv() && StandaloneValue(c) != "Y" && !c->IsStandAloneOnly()) text[2] = "Yes (HSV)";
    text[3] = c->GetStateText();
    text[4] = c->GetStartTypeText();
    c->GetLogOnAccount(text[5]);
    text[6] = c->InteractsWithDesktop() ? "Yes" : "No";
    text[7] = c->IsHotStandby() ? "Yes" : "No";
    image = c->IsRunning() ? 3 : 1;
  } else if (c->IsTemplate() || c->IsInactive()) {
    text[2] = "";
    image = 4;
  } else if (c->IsJavaComponent() && !c->IsService()) {
    CString task = c->GetTask();
    int bar = task.Find('_');
    // The task name is cut at its first underscore: "App_X_Y" becomes "Desktop_X_Y", and a task
    // with no underscore shows just "Desktop".
    text[1] = bar >= 0 ? "Desktop_" + task.Mid(bar + 1) : CString("Desktop");
    text[2] = "Yes";
    text[4] = text[5] = text[6] = text[7] = na;
    image = 4;
  } else if (c->IsBatchApplication() && !c->IsService()) {
    text[1] = c->GetTask();
    text[2] = "Yes";
    text[4] = text[5] = text[6] = text[7] = na;
    image = 4;
  } else if (IsProduct(c, "YXN")) {
    text[1] = c->GetTask();
    text[2] = "Yes";
    text[4] = text[5] = text[6] = text[7] = na;
    image = 4;
  } else {
    text[1] = c->GetTask();
  }
  text[8] = c->GetReleaseLevel();
  // Stores `image` in the item's state-image bits, leaving the selection and focus bits alone.
  list.SetItemState(row, INDEXTOSTATEIMAGEMASK(image), LVIS_STATEIMAGEMASK);
  if (list.GetColumnCount() == int(std::size(kPortalColumns))) {
    // The portal columns Instance, Host, Port and Version take the normal texts 1, 9, 10 and 8.
    const CString portal[] = {text[1], text[9], text[10], text[8]};
    for (int col = 1; col <= 4; ++col) list.SetItemText(row, col, portal[col - 1]);
  } else {
    for (int col = 1; col <= 10; ++col) list.SetItemText(row, col, text[col]);
  }
  list.RedrawItems(row, row);
}

int CQMGView::CompareRows(CServiceConfigObject* a, CServiceConfigObject* b, int column) {
  if (!a || !b) return 0;
  // Each comparison builds both keys again; a null pointer counts as equal.
  return SortKey(a, column).CompareNoCase(SortKey(b, column));
}

// Always sorts ascending; clicking the same header again gives the same order, not the reverse.
void CQMGView::SortByColumn(int column) { GetListCtrl().SortItems(CompareCallback, DWORD_PTR(column)); }

// Returns the first HSV component in load order, or null when there is none.
CServiceConfigObject* CQMGView::FindHsvComponent() {
  for (INT_PTR i = 0; i < m_components.GetSize(); ++i)
    if (m_components[i]->IsHsv()) return m_components[i];
  return nullptr;
}

CServiceConfigObject* CQMGView::FindComponentByProduct(const CString& code) {
  for (INT_PTR i = 0; i < m_components.GetSize(); ++i)
    if (m_components[i]->GetProductCode().CompareNoCase(code) == 0) return m_components[i];
  return nullptr;
}

// Searches in the list's current display order and returns the first case-insensitive match; on no
// match it sets `row` to -1 and returns null.
CServiceConfigObject* CQMGView::FindRowByProduct(const CString& code, int& row) {
  CListCtrl& list = GetListCtrl();
  for (int i = 0; i < list.GetItemCount(); ++i) {
    auto* c = reinterpret_cast<CServiceConfigObject*>(list.GetItemData(i));
    if (c && c->GetProductCode().CompareNoCase(code) == 0) {
      row = i;
      return c;
    }
  }
  row = -1;
  return nullptr;
}

// Both flags start TRUE and stay that way when the file is missing. A trimmed line matching a
// product name (case-insensitively) hides that product, and repeating the line has no further
// effect.
void CQMGView::ReadProductFilter(BOOL& showHsv, BOOL& showVpqs) {
  showHsv = showVpqs = TRUE;
  CStdioFile file;
  if (!file.Open(ProgramFolder() + "ycfshow.txt", CFile::modeRead | CFile::typeText)) return;
  CString line;
  while (file.ReadString(line)) {
    line.TrimLeft();
    line.TrimRight();
    if (line.CompareNoCase("Varnix Management Server") == 0) showHsv = FALSE;
    else if (line.CompareNoCase("VarnixNet Portal Server") == 0) showVpqs = FALSE;
  }
}

// Returns TRUE when standalone.cfg is absent from the program folder. It also stores the path in
// m_strStandaloneCfgPath as a side effect.
BOOL CQMGView::IsHsvModeByFile() {
  m_strStandaloneCfgPath = ProgramFolder() + "standalone.cfg";
  return platform::GetFileAttributes(m_strStandaloneCfgPath.str()) == platform::INVALID_FILE_ATTRIBUTES;
}

// Both the objects and the rows are cleared before the reload, so no new row can point at a
// deleted object.
void CQMGView::OnRefresh() {
  CWaitCursor wait;
  m_components.DeleteAll();
  GetListCtrl().DeleteAllItems();
  LoadComponents();
  InsertAllRows();
}

void CQMGView::RefreshPendingRows() {
  CListCtrl& list = GetListCtrl();
  for (int row = 0; row < list.GetItemCount(); ++row) {
    auto* c = reinterpret_cast<CServiceConfigObject*>(list.GetItemData(row));
    if (!c) continue;
    CString state = c->GetStateText();
    // The match is case-sensitive. Rows in any other state keep their text until a refresh or a
    // worker update.
    if (state.Find("Pending") < 0 && state.Find("Unknown") < 0) continue;
    c->RefreshState();
    UpdateRow(row);
  }
}

void CQMGView::OnTimer(UINT_PTR id) {
  // Timer 2 fires only once: it re-enables the view that OnDblClk disabled for a browser-client
  // launch.
  if (id == kLaunchTimer) {
    KillTimer(kLaunchTimer);
    EnableWindow(TRUE);
    Default();
    return;
  }
  // Any ID other than 2 also reaches RefreshPendingRows; IDs other than 1 additionally go to the
  // default handling.
  if (id != kRefreshTimer) Default();
  RefreshPendingRows();
}

void CQMGView::OnDblClk(NMHDR*, LRESULT* result) {
  *result = 0;
  CListCtrl& list = GetListCtrl();
  // The focused row is preferred, then the first selected row. When neither exists, the loop below
  // still clears the whole selection.
  int row = list.GetNextItem(-1, LVNI_FOCUSED);
  if (row < 0) row = list.GetNextItem(-1, LVNI_SELECTED);
  for (int i = 0; i < list.GetItemCount(); ++i) list.SetItemState(i, 0, LVIS_SELECTED);
  auto* c = row >= 0 ? reinterpret_cast<CServiceConfigObject*>(list.GetItemData(row)) : nullptr;
  if (!c) return;
  list.SetItemState(row, LVIS_SELECTED, LVIS_SELECTED);
  if (IsProduct(c, "YXN")) {
    SetTimer(kLaunchTimer, kLaunchMs);
    EnableWindow(FALSE);
    OpenComponentUrl(c);
    return;
  }
  // A configured service that is not running is started and a running component is stopped;
  // anything else opens Configure.
  if (c->HasService() && !c->IsRunning()) OnStart();
  else if (c->IsRunning()) OnStop();
  else OnConfigure();
  UpdateCommandFlags();
}

void CQMGView::StartSelectedServices() { BeginWorkerAction(WM_SVC_START, IDS_STARTING_SERVICE); }
void CQMGView::StopSelectedServices() { BeginWorkerAction(WM_SVC_STOP, IDS_STOPPING_SERVICE); }

// Stops the refresh pass so that it cannot touch rows while the worker is active. wParam carries
// the view and lParam the frame when `lParam` is -1. The view stays disabled until OnSvcDone.
void CQMGView::BeginWorkerAction(UINT message, UINT busyTextId, LPARAM lParam) {
  KillTimer(kRefreshTimer);
  m_bBusy = TRUE;
  auto* frame = dynamic_cast<CMainFrame*>(AfxGetMainWnd());
  CString text;
  text.LoadString(busyTextId);
  if (frame) frame->SetBusy(TRUE, text);
  EnableWindow(FALSE);
  CWinThread* thread = AfxBeginThread(&CServiceThread::classCServiceThread);
  if (!thread) {
    // Nothing will post WM_SVC_DONE: the view is given back before the message.
    m_bBusy = FALSE;
    if (frame) frame->SetBusy(FALSE, "");
    EnableWindow(TRUE);
    SetTimer(kRefreshTimer, kRefreshMs);
    AfxMessageBox(IDS_NO_WORKER_THREAD, MB_OK | MB_ICONEXCLAMATION);
    return;
  }
  thread->PostThreadMessage(message, WPARAM(this), lParam == -1 ? LPARAM(frame) : lParam);
}

LRESULT CQMGView::OnGetRows(WPARAM, LPARAM rows) {
  // The worker sends this message, so the vector is filled on the view's thread in display order,
  // with each row's selection flag.
  auto* out = reinterpret_cast<std::vector<QmgRow>*>(rows);
  CListCtrl& list = GetListCtrl();
  out->clear();
  for (int i = 0; i < list.GetItemCount(); ++i)
    out->push_back({reinterpret_cast<CServiceConfigObject*>(list.GetItemData(i)),
                    (list.GetItemState(i, LVIS_SELECTED) & LVIS_SELECTED) != 0});
  return 0;
}

LRESULT CQMGView::OnSetState(WPARAM row, LPARAM text) {
  CListCtrl& list = GetListCtrl();
  // Column 3 is Status. Update repaints the row at once instead of waiting for the next paint.
  list.SetItemText(int(row), 3, reinterpret_cast<const char*>(text));
  list.RedrawItems(int(row), int(row));
  list.Update(int(row));
  return 0;
}

LRESULT CQMGView::OnUpdateRowMessage(WPARAM row, LPARAM) {
  UpdateRow(int(row));
  return 0;
}

LRESULT CQMGView::OnSvcDone(WPARAM, LPARAM) {
  m_bBusy = FALSE;
  EnableWindow(TRUE);
  if (auto* frame = dynamic_cast<CMainFrame*>(AfxGetMainWnd())) frame->SetBusy(FALSE, "");
  UpdateCommandFlags();
  // The refresh timer that BeginWorkerAction killed is restarted here.
  SetTimer(kRefreshTimer, kRefreshMs);
  return 0;
}

void CQMGRemoteView::LoadComponents() {
  auto* doc = dynamic_cast<CRemoteMachineDoc*>(GetDocument());
  if (!doc) return;
  // Enumerates the services registered on the document's computer; success leaves nothing more to
  // do.
  if (m_components.EnumRegisteredServices(doc->m_strComputer)) return;
  // This is read straight after the failed call, before any other call can change the last error.
  DWORD err = GetLastError();
  CString reason = platform::ErrorText(err).c_str();
  CString text;
  // The system's error text is used when available, and the numeric code otherwise.
  if (!reason.IsEmpty()) text.Format(IDS_REMOTE_ACCESS_REASON, reason);
  else text.Format(IDS_REMOTE_ACCESS_CODE, int(err));
  AfxMessageBox(text, MB_OK | MB_ICONSTOP);
}

void CQMGRemoteView::OnInitialUpdate() {
  CWaitCursor wait;
  // The remote view adds columns before loading. It sets no tool tips, timer or initial selection,
  // and a document without a computer name leaves the view empty and without columns.
  CListView::OnInitialUpdate();
  auto* doc = dynamic_cast<CRemoteMachineDoc*>(GetDocument());
  if (!doc || doc->m_strComputer.IsEmpty()) return;
  InsertColumns();
  LoadComponents();
  InsertAllRows();
}

BOOL OpenUrlInBrowser(const CString& url) {
  CString lower = url;
  lower.MakeLower();
  // The scheme check runs on a lowercased copy, but the original URL is opened. Other schemes
  // return FALSE without a message.
  if (lower.Left(7) != "http://" && lower.Left(8) != "https://") return FALSE;
  if (platform::OpenInBrowser(url.str()) != ERROR_SUCCESS) {
    AfxMessageBox(IDS_NO_BROWSER, MB_OK);
    return FALSE;
  }
  return TRUE;
}

void CQMGView::OnUpdateStatusPane(CCmdUI* ui) {
  // Outside portal-launch mode the pane's text is left as it is.
  if (!PortalLaunchMode()) return;  // the frame shows its busy text there
  CString text;
  text.LoadString(IDS_PORTAL_STATUS);
  ui->SetText(text);
}

void CQMGView::OnContextMenu(CWnd*, CPoint point) {
  CMenu menu;
  if (!menu.LoadMenu(m_nPopupMenu)) return;
  // Only the menu resource's first submenu is shown.
  CMenu* popup = menu.GetSubMenu(0);
  if (!popup) return;
  // The commands go to the main window, which routes them to the active view.
  CWnd* owner = AfxGetMainWnd() ? AfxGetMainWnd() : this;
  popup->TrackPopupMenu(TPM_LEFTALIGN | TPM_RIGHTBUTTON, point.x, point.y, owner);
}

void CQMGView::OnColumnClick(NMHDR* header, LRESULT* result) {
  *result = 0;
  // iSubItem is the clicked column's index, which SortKey uses as its case.
  SortByColumn(reinterpret_cast<NMLISTVIEW*>(header)->iSubItem);
}

BOOL CQMGView::PreTranslateMessage(MSG* msg) {
  if (m_pToolTips) {
    m_pToolTips->Activate(TRUE);
    m_pToolTips->RelayEvent(msg);
  }
  if (msg->message == WM_LBUTTONDOWN || msg->message == WM_LBUTTONDBLCLK) {
    // Only the button-down is swallowed while busy; a double click continues to the hit test.
    if (m_bBusy && msg->message == WM_LBUTTONDOWN) return TRUE;
    CListCtrl& list = GetListCtrl();
    // The coordinates are cast through int16_t so that negative positions keep their sign.
    CPoint at(LONG(int16_t(LOWORD(msg->lParam))), LONG(int16_t(HIWORD(msg->lParam))));
    CPoint first;
    // Clicks above the first item's top, such as on the header, pass through, so column clicks and
    // resizing keep working.
    if (list.GetItemPosition(0, &first) && at.y >= first.y) {
      UINT flags = 0;
      list.HitTest(at, &flags);
      if (!(flags & LVHT_ONITEM)) return TRUE;
    }
  }
  return CListView::PreTranslateMessage(msg);
}

void CQMGView::UpdateHeaderTips() {
  if (!m_pToolTips) return;
  CListCtrl& list = GetListCtrl();
  for (int col = 0; col < list.GetColumnCount(); ++col) {
    CRect rect;
    // Columns whose header rectangle cannot be read keep their old tool rectangle.
    if (list.GetHeaderItemRect(col, &rect)) m_pToolTips->SetToolRect(&list, UINT_PTR(col + 1), &rect);
  }
}
