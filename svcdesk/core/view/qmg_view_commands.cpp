// The main view's commands on the selected rows: services, configuration, start-up
// settings, HSV mode, the build-level and settings displays, trace settings, environment
// files and the trace log; and their enabling.
#include <filesystem>
#include <memory>
#include <system_error>

#include "framework/commdlg.h"
#include "platform/file.h"
#include "platform/process.h"
#include "platform/service.h"
#include "svcdesk/components/agent_object.h"
#include "svcdesk/components/client_object.h"
#include "svcdesk/components/connection_settings.h"
#include "svcdesk/components/dialogs/agent_connection_dialogs.h"
#include "svcdesk/components/dialogs/app_server_agent_dialog.h"
#include "svcdesk/components/dialogs/new_instance_dialog.h"
#include "svcdesk/components/hsv_settings.h"
#include "svcdesk/components/java_app_object.h"
#include "svcdesk/core/app/service_manager_app.h"
#include "svcdesk/core/app_state.h"
#include "svcdesk/core/documents.h"
#include "svcdesk/core/env_file_choice_dialog.h"
#include "svcdesk/core/install_dirs.h"
#include "svcdesk/core/override_dialogs.h"
#include "svcdesk/core/prompts/prompts_engine.h"
#include "svcdesk/core/service_dialogs/service_dialogs.h"
#include "svcdesk/core/trace_dialogs/service_info_dialog.h"
#include "svcdesk/core/trace_dialogs/trace_parameters_dialog.h"
#include "svcdesk/core/view/qmg_view.h"
#include "svcdesk/servers/hsv_object.h"

namespace {

// Carries out the main view's menu commands on the selected list rows and decides which are
// enabled. Commands read the selection through SelectedRows and RowComponent, which turns each
// row's item data back into its CServiceConfigObject. They change that component, then redraw one
// row with UpdateRow or rebuild the list with OnRefresh when rows appear, disappear or go
// inactive. UpdateCommandFlags caches selection flags in m_flags after clicks and commands, and
// OnUpdateCommand pairs them with a CommandContext gathered afresh on each update. Menus and
// strings register with the svcdesk resource module at static initialisation.
constexpr UINT IDS_RECYCLING_SERVICE = 32986;  // the busy text of Recycle
constexpr UINT IDS_RECYCLE_QUESTION = 32887, IDS_CONFIGURE_ABORTED = 32894, IDS_UNCONFIGURE_QUESTION = 32891,
               IDS_FILE_MISSING = 32984, IDS_STOP_BEFORE_EDIT = 32985, IDS_HSV_MODE_QUESTION = 32988,
               IDS_MODE_SWITCH = 32989, IDS_HSV_MODE_TITLE = 32990, IDS_HSV_MODE_NOTICE = 32991,
               IDS_APP_TITLE = 57344, IDS_BUILD_LEVEL_FOR = 33137, IDS_CONFIGURE_DIALOG = 32688,
               IDS_CONFIGURE_DEFAULTS = 32687;
constexpr UINT IDS_REMOVE_INSTANCE_QUESTION = 32982, IDS_REMOVE_CAPTION = 32981;
constexpr UINT IDS_DEFAULTS_NOTICE = 32974, IDS_DEFAULTS_TITLE = 32892, IDS_ADVANCED_TITLE = 32893,
               IDS_NAME_IN_USE = 32897, IDS_OUT_OF_MEMORY = 32983;
// The Java instance creation's answer when the new object could not be made.
constexpr int kInstanceOutOfMemory = -6;
// OnCreateInstance gives YJA agents whose ReleaseNumber equals this value the app-server dialog,
// which asks for a port as well as a name.
constexpr int kAppServerRelease = 120;
// OnEnableHsvMode sets column 7 to 57 pixels wide on entering HSV mode and to width 0 on leaving
// it.
constexpr int kHotStdbyColumn = 7, kHotStdbyWidth = 57;
// Joined to the folder of a YZC component's ENV file by OnEditEnvFile and OnEditVariables, as the
// log file below is by OnViewTraceLog.
constexpr const char* kYzcControlFile = "yzcmsged.control";
constexpr const char* kYzcLogFile = "yzcmsged.log";
// Launched from the program's own folder by OnViewTraceLog.
constexpr const char* kLogViewer = "logscope.exe";

// The %1 in the unconfigure question is filled by CString::Replace in OnUnconfigure, and the %s in
// the missing-file text by Format in EditExistingFile.
const vx::ResourceRegistrar kCommandStrings(
    "svcdesk",
    {{IDS_RECYCLING_SERVICE, "Recycling Service...."},
     {IDS_RECYCLE_QUESTION, "To implement any changes,\nthe service must be recyled.\nWould you like to do that now?"},
     {IDS_CONFIGURE_ABORTED, "Agent configuration aborted due to user action or errors encountered."},
     {IDS_UNCONFIGURE_QUESTION, "Do you want the following service(s) unconfigured?\n%1"},
     {IDS_FILE_MISSING, "The file, %s,\n does not exist."},
     {IDS_STOP_BEFORE_EDIT, "The service must be stopped before editting variables.\nDo you want to stop the service now?"},
     {IDS_HSV_MODE_QUESTION, "After enabling Varnix Management Server (HSV)\nmode, you must reconfigure all the agents that you\n"
                             "want to communicate with a HSV.\n\nAre you sure you want to enable this mode?"},
     {IDS_MODE_SWITCH, "Mode Switch"},
     {IDS_HSV_MODE_TITLE, "Manage Varnix Services - HSV Mode"},
     {IDS_HSV_MODE_NOTICE, "The following dialog box will display the default agent\nconfiguration settings.  Please ensure "
                           "these are correct\nbefore continuing."},
     {IDS_APP_TITLE, "Manage Varnix Services"},
     {IDS_BUILD_LEVEL_FOR, "Build Level Information for"},
     {IDS_CONFIGURE_DIALOG, "&Configure..."},
     {IDS_CONFIGURE_DEFAULTS, "&Configure Using Defaults"},
     {IDS_REMOVE_CAPTION, "Remove "},
     {IDS_DEFAULTS_NOTICE, "This dialog only creates default settings to be used \nwhen configuring agents, emitters, and "
                           "adapters.  \n\nThese values are not used when configuring servers or \njava applications nor "
                           "are they used when reconfiguring agents."},
     {IDS_ADVANCED_TITLE, "Agent Advanced Configuration"},
     {IDS_NAME_IN_USE, "An agent with that name already exists."},
     {IDS_OUT_OF_MEMORY, "Out of memory"},
     {IDS_REMOVE_INSTANCE_QUESTION, "The selected instance will be unconfigured\nand removed.  You can always configure\n"
                                    "it again from the template.\n\nDo you want to remove this instance?"}});

using Item = vx::MenuItemTemplate;

// The Actions entries of the local-computer menu and its context menu.
std::vector<Item> LocalActions() {
  // Built afresh on each call, once for the main menu and once for its context menu, so both hold
  // the same entries; the Advanced and Utilities entries nest inside items whose own id is 0.
  return {{"&Start Service", ID_SVC_START, {}},
          {"Sto&p Service", ID_SVC_STOP, {}},
          {"Rec&ycle Service", ID_SVC_RECYCLE, {}},
          {nullptr, 0, {}},
          {"Change Start&up...", ID_SVC_CHANGE_STARTUP, {}},
          {"Change Startup Par&ms...", ID_SVC_STARTUP_PARMS, {}},
          {nullptr, 0, {}},
          {"Set &Defaults For All Agents...", ID_SVC_SET_DEFAULTS, {}},
          {"&Configure", ID_SVC_CONFIGURE, {}},
          {"Create &Instance...", ID_SVC_CREATE_INSTANCE, {}},
          {"&Reconfigure...", ID_SVC_RECONFIGURE, {}},
          {"Configure &Advanced...", ID_SVC_CONFIGURE_ADVANCED, {}},
          {"&Unconfigure", ID_SVC_UNCONFIGURE, {}},
          {"Re&move Instance", ID_SVC_REMOVE_INSTANCE, {}},
          {nullptr, 0, {}},
          {"Advanced", 0,
           {{"Configure VPQS &Interfaces", ID_SVC_VPQS_INTERFACES, {}},
            {"Edit &Trace Parms...", ID_SVC_EDIT_TRACE, {}},
            {"View Trace &Log...", ID_SVC_VIEW_TRACE_LOG, {}},
            {"Edit &Variables...", ID_SVC_EDIT_VARIABLES, {}},
            {"Edit ENV &File...", ID_SVC_EDIT_ENV, {}},
            {"Set &Network Adapter", ID_SVC_NETWORK_ADAPTER, {}},
            {"&Seed HSV...", ID_SVC_SEED_HSV, {}},
            {"&Delete HSV Data...", ID_SVC_DELETE_HSV_DATA, {}},
            {"Configure SOAP Server Hubs...", ID_SVC_SOAP_HUBS, {}},
            {"Utilities", 0,
             {{"Backup Varnix Registry/Start Menu...", ID_SVC_BACKUP_REGISTRY, {}},
              {"Build VPQS Database...", ID_SVC_BUILD_VPQS_DB, {}},
              {"FTP Catalog and Attribute files...", ID_SVC_FTP_CATALOG, {}},
              {"View Running Processes( load map )...", ID_SVC_VIEW_PROCESSES, {}}}}}},
          {nullptr, 0, {}},
          {"&Browse Settings...", ID_SVC_BROWSE_SETTINGS, {}},
          {"&About Services...", ID_SVC_ABOUT_SERVICES, {}},
          {"&Configure Java App...", ID_SVC_CONFIGURE_JAVA_APP, {}}};
}

// The remote menus offer only start, stop, recycle, start-up change and settings browsing.
std::vector<Item> RemoteActions() {
  return {{"&Start Service", ID_SVC_START, {}},
          {"Sto&p Service", ID_SVC_STOP, {}},
          {"Rec&ycle Service", ID_SVC_RECYCLE, {}},
          {nullptr, 0, {}},
          {"Change Start&up...", ID_SVC_CHANGE_STARTUP, {}},
          {"&Browse Settings...", ID_SVC_BROWSE_SETTINGS, {}}};
}

std::vector<Item> Options(bool local) {
  std::vector<Item> items = {{"&User Options", ID_SVC_USER_OPTIONS, {}}};
  // Enable HSV Mode is offered only on the local computer's menu.
  if (local) items.push_back({"Enable HSV Mode", ID_SVC_HSV_MODE, {}});
  return items;
}

// Both main menus add View, Refresh and Options; the context menus carry the Actions entries
// alone.
const vx::ResourceRegistrar kMenus(
    "svcdesk", {}, {},
    {{kLocalMenu, {{"&Actions", 0, LocalActions()}, {"&View", 0, {{"&Refresh", ID_SVC_REFRESH, {}}}}, {"&Options", 0, Options(true)}}},
     {kLocalContextMenu, {{"Actions", 0, LocalActions()}}},
     {kRemoteMenu, {{"&Actions", 0, RemoteActions()}, {"&View", 0, {{"&Refresh", ID_SVC_REFRESH, {}}}}, {"&Options", 0, Options(false)}}},
     {kRemoteContextMenu, {{"Actions", 0, RemoteActions()}}}});

CString Text(UINT id) {
  CString s;
  s.LoadString(id);
  return s;
}

// Compares the product code case-insensitively, so yzc matches YZC; c must not be null.
BOOL IsProduct(CServiceConfigObject* c, const char* code) { return c->GetProductCode().CompareNoCase(code) == 0; }

// Returns everything before the last backslash: C:\app\bin\tool.exe gives C:\app\bin, and a path
// with no backslash gives an empty string.
CString FolderOf(const CString& path) {
  int at = path.ReverseFind('\\');
  return at < 0 ? CString() : path.Left(at);
}

CString ProgramFolder() { return FolderOf(GetProgramPath()); }

// A path quoted as one word of a command line.
CString Quoted(const CString& path) { return "\"" + path + "\""; }

}  // namespace

// --- selection ---------------------------------------------------------------------------------------

std::vector<int> CQMGView::SelectedRows() {
  // Scans every row in ascending order, so callers get selected rows lowest first; each call costs
  // one pass over the list.
  CListCtrl& list = GetListCtrl();
  std::vector<int> rows;
  for (int i = 0; i < list.GetItemCount(); ++i)
    if (list.GetItemState(i, LVIS_SELECTED) & LVIS_SELECTED) rows.push_back(i);
  return rows;
}

// Casts the row's item data back to the component pointer stored when the row was inserted; a row
// whose data is zero gives null.
CServiceConfigObject* CQMGView::RowComponent(int row) {
  return reinterpret_cast<CServiceConfigObject*>(GetListCtrl().GetItemData(row));
}

// Gives the lowest selected row's component, or null with *rowOut set to -1 when nothing is
// selected; rowOut may be null.
CServiceConfigObject* CQMGView::FirstSelected(int* rowOut) {
  std::vector<int> rows = SelectedRows();
  if (rowOut) *rowOut = rows.empty() ? -1 : rows.front();
  return rows.empty() ? nullptr : RowComponent(rows.front());
}

// --- enabling ----------------------------------------------------------------------------------------

void CQMGView::UpdateCommandFlags() {
  // Skipped while a worker action runs, so m_flags keeps the flags computed before it began; rows
  // without a component are left out of the selection passed to ComputeCommandFlags.
  if (m_bBusy) return;
  std::vector<CServiceConfigObject*> selected;
  for (int row : SelectedRows())
    if (CServiceConfigObject* c = RowComponent(row)) selected.push_back(c);
  m_flags = ComputeCommandFlags(selected);
}

// Rebuilt on every enabling update, so the mode globals, the VPQS folder, the YPL row's release
// and the two tool programs in the program folder are looked up each time.
QmgCommandContext CQMGView::CommandContext() {
  QmgCommandContext ctx;
  ctx.busy = m_bBusy;
  ctx.hsvMode = g_bServerMode;
  ctx.admin = g_bIsAdministrator;
  ctx.powerUser = g_bIsPowerUser;
  CServiceConfigObject* first = FirstSelected();
  ctx.firstSelectedIsYzc = first && IsProduct(first, "YZC");
  // Stays false when the document is not a CYcqConfigDoc or has no VPQS directory set.
  if (auto* doc = dynamic_cast<CYcqConfigDoc*>(GetDocument()))
    ctx.vpqsFolderExists = !doc->GetVpqsDirectory().IsEmpty() && platform::DirectoryExists(doc->GetVpqsDirectory().str());
  if (CServiceConfigObject* portal = FindComponentByProduct("YPL")) {
    ctx.portalServerListed = true;
    ctx.portalServerRelease = ReleaseNumber(portal->GetReleaseLevel());
  }
  auto* hsv = dynamic_cast<CHSVObject*>(FindHsvComponent());
  ctx.soapServerHsv = hsv && hsv->IsSoapServer();
  CString folder = ProgramFolder();
  ctx.backupToolPresent = platform::FileExists((folder + "\\ycqregbu.exe").str());
  ctx.processViewerPresent = platform::FileExists((folder + "\\ycqviewer.exe").str());
  return ctx;
}

// The HSV mode item is also checked while g_bServerMode is set, and the Configure item's text
// switches to the dialog wording when the cached flags show an HSV or portal-server selection.
void CQMGView::OnUpdateCommand(CCmdUI* ui) {
  ui->Enable(IsCommandEnabled(ui->m_nID, m_flags, CommandContext()));
  if (ui->m_nID == ID_SVC_HSV_MODE) ui->SetCheck(g_bServerMode ? 1 : 0);
  if (ui->m_nID == ID_SVC_CONFIGURE)
    ui->SetText(Text(m_flags.selIsHsv || m_flags.selIsPortalServer ? IDS_CONFIGURE_DIALOG : IDS_CONFIGURE_DEFAULTS));
}

void CQMGView::OnListClick(NMHDR*, LRESULT* result) {
  *result = 0;
  // A click may change the selection, so the cached flags are recomputed before the next menu
  // update.
  UpdateCommandFlags();
}

// --- services ----------------------------------------------------------------------------------------

void CQMGView::OnStart() {
  // c ends as the last selected row's component, while anyJava records whether any selected row is
  // a Java component. The branch depends on c: a Java row followed by a last row that is a service
  // still goes to StartSelectedServices. If the last row has no component, nothing starts.
  CServiceConfigObject* c = nullptr;
  bool anyJava = false;
  for (int row : SelectedRows()) {
    c = RowComponent(row);
    anyJava |= c && c->IsJavaComponent();
  }
  if (!c) return;
  CServiceManagerApp* app = GetServiceManagerApp();
  if (anyJava && !c->IsService()) {
    // The view stays disabled while the launch timer runs.
    SetTimer(kLaunchTimer, kLaunchMs);
    EnableWindow(FALSE);
    c->Launch();
  } else if (!c->IsService() && c->IsBatchApplication()) {
    c->Launch();
  } else if (IsProduct(c, "YXN")) {
    SetTimer(kLaunchTimer, kLaunchMs);
    EnableWindow(FALSE);
    OpenComponentUrl(c);
    // Returns before the portal-launch check, so the main window stays open after a YXN
    // component's URL is opened.
    return;
  } else {
    StartSelectedServices();
  }
  // In portal launch mode the main window closes after a start, through a posted WM_CLOSE handled
  // after this handler returns.
  if (app && app->m_bPortalLaunchMode)
    if (CWnd* main = AfxGetMainWnd()) main->PostMessage(WM_CLOSE);
}

void CQMGView::OnStop() { StopSelectedServices(); }

// Runs as a worker action that shows the recycling text; UpdateCommandFlags leaves m_flags alone
// while it is busy.
void CQMGView::OnRecycle() { BeginWorkerAction(WM_SVC_RECYCLE, IDS_RECYCLING_SERVICE); }

void CQMGView::OpenComponentUrl(CServiceConfigObject* c) { OpenUrlInBrowser(c->GetLaunchUrl()); }

// --- configuration -----------------------------------------------------------------------------------

void CQMGView::OnConfigure() {
  // Configures each selected row by kind, reusing one settings object and one HSV settings object
  // across rows. Template rows spawn an instance and stay out of the success tally. A YPL row or a
  // Java application row ends the command at once, skipping later rows, the refresh and the reboot
  // prompt. Otherwise every row's result is collected, the list is rebuilt, and a warning follows
  // if any row failed.
  CWaitCursor wait;
  CConnectionSettings settings;
  CHsvSettings hsvSettings;
  BOOL ok = TRUE;
  int lastRow = 0;
  for (int row : SelectedRows()) {
    CServiceConfigObject* c = RowComponent(row);
    if (!c) continue;
    lastRow = row;
    // Only a row whose own configuration failed is unconfigured again: a failure before it
    // does not undo the rows after it.
    BOOL rowOk = TRUE;
    // A cancelled HSV dialog leaves rowOk TRUE, so it counts as success and nothing is
    // unconfigured.
    if (c->IsHsv()) {
      c->ReadConfiguration(&hsvSettings);
      if (c->RunConfigurationDialog(&hsvSettings) == IDOK) {
        CWaitCursor writing;
        rowOk = c->WriteConfiguration(&hsvSettings);
        if (rowOk) hsvSettings.SaveHsvDefaults();
      }
    } else if (c->IsTemplate()) {
      settings.LoadAgentDefaults();
      InstanceFromTemplate(c, settings);
      continue;
    } else if (IsProduct(c, "YPL")) {
      ConfigurePortalServer(c, row, FALSE);
      return;
    } else if (c->IsJavaComponent() && !c->IsService()) {
      c->ConfigureInstance();
      UpdateRow(row);
      return;
    } else {
      CPromptsEngine prompts;
      prompts.RunPrePrompts(c->GetProductCode(), c->GetTemplatePath(), c->GetDescription());
      settings.LoadAgentDefaults();
      rowOk = c->Configure(settings, row, 3, FALSE);
    }
    // A single failure makes ok FALSE for the final warning.
    ok &= rowOk;
    if (!rowOk) c->Unconfigure();
  }
  CStringArray messages;
  bool reboot = false;
  // Checks every listed component, not only the selected ones; each one with changed system
  // variables adds its messages and asks for a reboot.
  for (INT_PTR i = 0; i < m_components.GetSize(); ++i) {
    CServiceConfigObject* c = m_components[i];
    if (!c->SystemVarsChanged()) continue;
    for (INT_PTR v = 0; v < c->GetCompareVarCount(); ++v) c->GetCompareVarMessages(c->GetCompareVarName(int(v)), messages);
    reboot = true;
  }
  // The rebuild may change the row count, so the last configured row is clamped afterwards: with
  // lastRow 5 and only 3 rows left, row 0 is selected instead.
  OnRefresh();
  if (!ok) AfxMessageBox(IDS_CONFIGURE_ABORTED, MB_OK | MB_ICONEXCLAMATION);
  CListCtrl& list = GetListCtrl();
  if (lastRow >= list.GetItemCount()) lastRow = 0;
  if (list.GetItemCount() > 0) list.SetItemState(lastRow, LVIS_SELECTED, LVIS_SELECTED);
  UpdateCommandFlags();
  if (reboot) {
    CRebootDialog dlg(this);
    dlg.SetHints(&messages);
    dlg.DoModal();
  }
}

// The app's m_bPortalReconfigure is set from updateRowOnly before the dialog opens. Defaults are
// saved only after IDOK and a successful Configure; a reconfigure redraws its own row, while a
// first configure rebuilds the list.
void CQMGView::ConfigurePortalServer(CServiceConfigObject* c, int row, BOOL updateRowOnly) {
  CConnectionSettings settings;
  settings.LoadVpqServerDefaults();
  if (CServiceManagerApp* app = GetServiceManagerApp()) app->m_bPortalReconfigure = updateRowOnly;
  if (RunPortalProtocolsDialog(c, settings) != IDOK) return;
  if (!c->Configure(settings, row, 3, FALSE)) return;
  settings.SaveVpqServerDefaults();
  if (updateRowOnly) {
    CWaitCursor wait;
    UpdateRow(row);
  } else {
    OnRefresh();
  }
}


// Asks once, listing the descriptions of selected rows that have a service, then unconfigures only
// those rows and redraws each in place.
void CQMGView::OnUnconfigure() {
  CString names;
  for (int row : SelectedRows())
    if (CServiceConfigObject* c = RowComponent(row); c && c->HasService()) names += "\n" + c->GetDescription();
  CString question = Text(IDS_UNCONFIGURE_QUESTION);
  question.Replace("%1", names);
  if (AfxMessageBox(question, MB_YESNO | MB_ICONQUESTION) != IDYES) return;
  CWaitCursor wait;
  for (int row : SelectedRows()) {
    CServiceConfigObject* c = RowComponent(row);
    if (!c || !c->HasService()) continue;
    c->Unconfigure();
    UpdateRow(row);
  }
  UpdateCommandFlags();
}

// Acts on the lowest selected row and dispatches on its product code. In HSV mode, other rows go
// to OnConfigure or OnConfigureAdvanced, which work over the whole selection; outside HSV mode an
// unmatched product only has its command flags refreshed.
void CQMGView::OnReconfigure() {
  CServiceConfigObject* c = FirstSelected();
  if (!c) return;
  int row = -1;
  // Called a second time only to learn the row number.
  FirstSelected(&row);
  CConnectionSettings settings;
  if (IsProduct(c, "YXW")) {
    c->ConfigureInstance();
    UpdateRow(row);
  } else if (IsProduct(c, "YXN")) {
    ConfigureBrowserClient(c);
    UpdateRow(row);
  } else if (IsProduct(c, "YPL")) {
    ConfigurePortalServer(c, row, TRUE);
  } else if (IsProduct(c, "YKT")) {
  } else if (g_bServerMode) {
    if (c->IsHsv()) OnConfigure();
    else OnConfigureAdvanced();
  }
  UpdateCommandFlags();
}

// Asks for a subsystem ID, creates an instance of the template agent, appends it both to
// m_components and as a new last row, then configures it. A duplicate name gives a null instance
// and a warning. If configuring fails, the entry and the row are taken out again and the instance
// is removed. Components that are not agents are ignored.
void CQMGView::InstanceFromTemplate(CServiceConfigObject* c, CConnectionSettings& settings) {
  auto* agent = dynamic_cast<CAgentObject*>(c);
  if (!agent) return;
  CString label = "Subsystem ID:";
  // GetTemplateTitle may rewrite the label, and it gives the longest name the dialog accepts.
  int maxLength = agent->GetTemplateTitle(label);
  CNewInstanceDialog dlg(c->GetDescription(), label, this);
  dlg.m_nMaxLength = maxLength;
  // YUX names may contain underscores; other templates reject them as well.
  dlg.m_strInvalidChars = IsProduct(c, "YUX") ? " ." : " ._";
  if (dlg.DoModal() != IDOK) return;
  CAgentObject* instance = agent->CreateInstanceFromTemplate(dlg.m_strName, "");
  if (!instance) {
    AfxMessageBox(IDS_NAME_IN_USE, MB_OK | MB_ICONEXCLAMATION);
    return;
  }
  m_components.Add(instance);
  CListCtrl& list = GetListCtrl();
  // Template instances get image 2 and others image 0; the item data holds the instance pointer
  // that RowComponent reads back.
  int row = list.InsertItem(LVIF_TEXT | LVIF_IMAGE | LVIF_PARAM, list.GetItemCount(), instance->GetDescription(), 0, 0,
                            instance->IsTemplate() ? 2 : 0, reinterpret_cast<LPARAM>(instance));
  CWaitCursor wait;
  if (!instance->Configure(settings, row, 3, FALSE)) {
    AfxMessageBox(IDS_CONFIGURE_ABORTED, MB_OK | MB_ICONEXCLAMATION);
    m_components.Remove(instance);
    list.DeleteItem(row);
    instance->RemoveInstance();
    return;
  }
  UpdateRow(row);
}

// The first selected row seeds the shared settings, the title name and the warehouse-proxy choice,
// and prompts run for every row. If the last selected row is YPL, only it is configured through
// the portal path. Otherwise one dialog's settings go to every row: templates spawn instances,
// failures unconfigure the row with a warning, and templates or inactive rows force a rebuild
// instead of a row redraw.
void CQMGView::OnConfigureAdvanced() {
  std::vector<int> rows = SelectedRows();
  if (rows.empty()) return;
  CConnectionSettings settings;
  CString name;
  BOOL warehouseProxy = FALSE;
  int portalRow = -1;
  for (int row : rows) {
    CServiceConfigObject* c = RowComponent(row);
    if (row == rows.front()) {
      c->ReadEnvIntoSettings(settings);
      name = c->GetDescription();
      warehouseProxy = IsProduct(c, "YXE") || IsProduct(c, "YWP");
    }
    CPromptsEngine prompts;
    prompts.RunPrePrompts(c->GetProductCode(), c->GetTemplatePath(), c->GetDescription());
    if (IsProduct(c, "YPL")) portalRow = row;
  }
  CString title = Text(IDS_ADVANCED_TITLE) + " : " + (rows.size() > 1 ? Text(IDS_MULTI_SELECT) : name);
  CServiceConfigObject* last = RowComponent(rows.back());
  if (IsProduct(last, "YPL")) {
    // portalRow holds the last YPL row seen, which in this branch is rows.back().
    ConfigurePortalServer(last, portalRow, FALSE);
    return;
  }
  CAgentProtocolsDialog dlg(FALSE, title, &settings, warehouseProxy, TRUE, this);
  if (dlg.DoModal() != IDOK) return;
  CWaitCursor wait;
  bool rebuild = false;
  for (int row : rows) {
    CServiceConfigObject* c = RowComponent(row);
    if (!c) continue;
    if (c->IsTemplate()) {
      InstanceFromTemplate(c, settings);
      rebuild = true;
      continue;
    }
    if (!c->Configure(settings, row, 3, FALSE)) {
      c->Unconfigure();
      AfxMessageBox(IDS_CONFIGURE_ABORTED, MB_OK | MB_ICONEXCLAMATION);
    }
    if (c->IsInactive()) rebuild = true;
    else UpdateRow(row);
  }
  if (rebuild) OnRefresh();
}

void CQMGView::OnSetDefaults() {
  // Settings are saved only when both the notice and the dialog are confirmed.
  if (AfxMessageBox(IDS_DEFAULTS_NOTICE, MB_OKCANCEL | MB_ICONINFORMATION) != IDOK) return;
  CConnectionSettings settings;
  settings.LoadAgentDefaults();
  CAgentProtocolsDialog dlg(TRUE, Text(IDS_DEFAULTS_TITLE), &settings, FALSE, TRUE, this);
  if (dlg.DoModal() == IDOK) settings.SaveAgentDefaults();
}

// Only rows for which IsInstance holds are handled, each with its own dialog, and a cancelled
// dialog skips that row. The list is rebuilt once at the end if any instance was made.
void CQMGView::OnCreateInstance() {
  bool rebuild = false;
  for (int row : SelectedRows()) {
    CServiceConfigObject* c = RowComponent(row);
    if (!c || !c->IsInstance()) continue;
    if (auto* app = dynamic_cast<CJavaAppObject*>(c)) {
      rebuild |= CreateJavaInstance(app);
      continue;
    }
    auto* agent = dynamic_cast<CAgentObject*>(c);
    if (!agent) continue;
    CString name, port;
    // These app-server agents also ask for a port; all other agents pass an empty port.
    if (IsProduct(agent, "YJA") && ReleaseNumber(agent->GetReleaseLevel()) == kAppServerRelease) {
      CAppServerAgentDialog dlg(this);
      dlg.m_strIllegalChars = " .";
      if (dlg.DoModal() != IDOK) continue;
      name = dlg.m_strAgentId;
      port = dlg.m_strPort;
    } else {
      CNewInstanceDialog dlg(agent->GetDescription(), "Instance Name:", this);
      dlg.m_strInvalidChars = " .";
      if (dlg.DoModal() != IDOK) continue;
      name = dlg.m_strName;
    }
    CAgentObject* instance = agent->CreateInstanceFromTemplate(name, port);
    if (!instance) {
      AfxMessageBox(IDS_NAME_IN_USE, MB_OK | MB_ICONEXCLAMATION);
      continue;
    }
    delete instance;  // the rebuilt list finds the new instance
    rebuild = true;
  }
  if (rebuild) OnRefresh();
}

// The unique_ptr frees the returned object on every path. status starts as kInstanceCreated, and
// any status other than the three handled ones returns true, which triggers a rebuild.
bool CQMGView::CreateJavaInstance(CJavaAppObject* app) {
  CNewInstanceDialog dlg(app->GetDescription(), "Instance Name:", this);
  dlg.m_strInvalidChars = " .";
  if (dlg.DoModal() != IDOK) return false;
  int status = kInstanceCreated;
  std::unique_ptr<CJavaAppObject> instance(app->CreateInstanceFromTemplate(dlg.m_strName, status));
  switch (status) {
    case kInstanceExists: AfxMessageBox(IDS_NAME_IN_USE, MB_OK | MB_ICONEXCLAMATION); return false;
    case kInstanceOutOfMemory: AfxMessageBox(IDS_OUT_OF_MEMORY, MB_OK | MB_ICONEXCLAMATION); return false;
    case kInstanceCancelled: return false;
    default: return true;  // the rebuilt list finds the new instance
  }
}

void CQMGView::ConfigureBrowserClient(CServiceConfigObject* c) {
  if (auto* client = dynamic_cast<CClientObject*>(c)) client->Configure();
}

// --- start-up settings -------------------------------------------------------------------------------

void CQMGView::OnChangeStartup() {
  // The loop leaves the start type, desktop interaction, title and component of the last selected
  // row. With several rows the start type resets to -1 and the title becomes the multi-select
  // text. The log-on account shown is the last row's, except on Windows 9x, where it stays empty.
  std::vector<int> rows = SelectedRows();
  if (rows.empty()) return;
  int startType = -1;
  BOOL interact = FALSE;
  CString suffix, account;
  CServiceConfigObject* last = nullptr;
  for (int row : rows) {
    last = RowComponent(row);
    startType = last->GetStartType();
    interact = last->InteractsWithDesktop();
    suffix = Text(IDS_STARTUP_FOR) + " " + last->GetDescription();
  }
  bool single = rows.size() == 1;
  if (!single) {
    startType = -1;
    suffix = Text(IDS_MULTI_SELECT);
  }
  if (!IsWindows9x()) last->GetLogOnAccount(account);
  CServiceStartupDialog dlg(startType, single, interact, suffix, account, this);
  if (dlg.DoModal() != IDOK) return;
  // The interactive flag is added to the own-process type only when the dialog's box is ticked,
  // and the type is written only for a single selection.
  DWORD serviceType = SERVICE_WIN32_OWN_PROCESS | (dlg.m_bInteract ? SERVICE_INTERACTIVE_PROCESS : 0);
  for (int row : rows) {
    CServiceConfigObject* c = RowComponent(row);
    // A negative start type from the dialog leaves each row's start type as it was.
    if (dlg.m_nStartType >= 0) c->SetStartType(DWORD(dlg.m_nStartType));
    // The account is written when it changed, or when a non-LocalSystem account comes back with a
    // password other than the placeholder; an unchanged account with the placeholder password is
    // left alone.
    if (dlg.m_strAccountOut != account ||
        (dlg.m_strAccountOut != "LocalSystem" && dlg.m_strPasswordOut != kPlaceholderPassword))
      c->SetLogOnAccount(dlg.m_strAccountOut, dlg.m_strPasswordOut);
    if (single) c->SetServiceType(serviceType);
    UpdateRow(row);
  }
}

// Opens one dialog for each selected row that has a service, and saves each row's parameters on
// its own OK.
void CQMGView::OnChangeStartupParms() {
  for (int row : SelectedRows()) {
    CServiceConfigObject* c = RowComponent(row);
    if (!c || !c->HasService()) continue;
    CStartupParmsDialog dlg(c->GetDescription(), this);
    dlg.m_strParms = c->GetStartupParms();
    if (dlg.DoModal() == IDOK) c->SetStartupParms(dlg.m_strParms);
  }
}

void CQMGView::OnSetNetworkAdapter() {
  CNetworkAdapterDialog dlg(this);
  dlg.DoModal();
}

void CQMGView::OnEnableHsvMode() {
  // The global flips before the prompt; if enabling is declined, it is set back to FALSE.
  g_bServerMode = !g_bServerMode;
  CListCtrl& list = GetListCtrl();
  CWnd* main = AfxGetMainWnd();
  if (g_bServerMode) {
    if (MessageBox(Text(IDS_HSV_MODE_QUESTION), Text(IDS_MODE_SWITCH), MB_YESNO | MB_ICONEXCLAMATION) != IDYES) {
      g_bServerMode = FALSE;
      UpdateCommandFlags();
      return;
    }
    // The standalone configuration file is deleted on entering HSV mode and created empty on
    // leaving it, so after a switch it exists only outside HSV mode.
    if (platform::FileExists(m_strStandaloneCfgPath.str())) platform::DeleteFile(m_strStandaloneCfgPath.str());
    list.SetColumnWidth(kHotStdbyColumn, kHotStdbyWidth);
    UpdateHeaderTips();
    if (main) main->SetWindowText(Text(IDS_HSV_MODE_TITLE));
    MessageBox(Text(IDS_HSV_MODE_NOTICE), Text(IDS_MODE_SWITCH), MB_OK | MB_ICONEXCLAMATION);
    OnSetDefaults();
  } else {
    platform::File empty;
    empty.Create(m_strStandaloneCfgPath.str());
    list.SetColumnWidth(kHotStdbyColumn, 0);
    UpdateHeaderTips();
    if (main) main->SetWindowText(Text(IDS_APP_TITLE));
  }
  UpdateCommandFlags();
}

// --- displays ----------------------------------------------------------------------------------------

void CQMGView::OnAboutServices() {
  // Shows the level file of each selected row in one dialog, titled with the last row's
  // description or with the multi-select text when several rows are selected.
  CStringArray files;
  CString description;
  std::vector<int> rows = SelectedRows();
  for (int row : rows) {
    CServiceConfigObject* c = RowComponent(row);
    files.Add(c->GetLevelFilePath());
    description = c->GetDescription();
  }
  if (rows.empty()) return;
  CString title = Text(IDS_BUILD_LEVEL_FOR) + " " + (rows.size() > 1 ? Text(IDS_MULTI_SELECT) : description);
  CServiceInfoDialog dlg(files, m_pFont.get(), title, FALSE, this);
  dlg.DoModal();
}

void CQMGView::OnBrowseSettings() {
  // Writes the lowest selected row's settings report to a new temporary file, shows it, and
  // deletes the file once the dialog closes.
  CServiceConfigObject* c = FirstSelected();
  if (!c) return;
  // A fresh, owner-only file of its own: the report may hold what other users must not read.
  std::string report;
  // A zero return means no temporary name was made, so the command ends.
  if (platform::GetTempFileName(platform::GetTempPath(), "set", 0, report) == 0) return;
  {
    platform::File f;
    // Opened with OPEN_EXISTING, so the file named above must already exist; the block closes it
    // before the report is written.
    if (f.Open(report, platform::File::kWrite, platform::OPEN_EXISTING) != ERROR_SUCCESS) return;
    std::error_code ec;
    // A permission failure is left in ec, and the report is still written.
    std::filesystem::permissions(f.NativePath(), std::filesystem::perms::owner_read | std::filesystem::perms::owner_write,
                                 ec);
  }
  c->WriteSettingsReport(report.c_str());
  CStringArray files;
  files.Add(report.c_str());
  CServiceInfoDialog dlg(files, m_pFont.get(), "Settings for " + c->GetDescription(), FALSE, this);
  dlg.DoModal();
  platform::DeleteFile(report);
}

// --- trace settings, environment files, trace log ------------------------------------------------------

BOOL CQMGView::ChooseEnvFile(CServiceConfigObject* c, const CString& title) {
  // With no ENV files there is nothing to choose, and TRUE lets the caller go on; cancelling
  // returns FALSE. The chosen name replaces the file name in the current path after one trailing
  // dot is dropped from the folder: C:\cfg.\a.env with b.env chosen becomes C:\cfg\b.env. An empty
  // path stays empty.
  if (c->GetEnvFiles().GetSize() == 0) return TRUE;
  CStringArray entries;
  for (int i = 0; i < c->GetEnvFiles().GetSize(); ++i) entries.Add(c->GetEnvFileEntry(i));
  CEnvFileChoiceDialog dlg(entries, title, this);
  if (dlg.DoModal() != IDOK) return FALSE;
  CString path = c->GetEnvFilePath();
  if (!path.IsEmpty()) {
    CString folder = FolderOf(path);
    if (!folder.IsEmpty() && folder[folder.GetLength() - 1] == '.') folder = folder.Left(folder.GetLength() - 1);
    c->SetEnvFilePath(folder + "\\" + dlg.m_strFileName);
  }
  return TRUE;
}

BOOL CQMGView::EditExistingFile(const CString& path) {
  // Reports a missing file with its path and returns FALSE; otherwise opens the file in the
  // prompts engine's editor and returns TRUE.
  if (!platform::FileExists(path.str())) {
    CString text;
    text.Format(IDS_FILE_MISSING, path.GetString());
    AfxMessageBox(text, MB_OK | MB_ICONEXCLAMATION);
    return FALSE;
  }
  CPromptsEngine editor;
  editor.EditFile(path, TRUE);
  return TRUE;
}

void CQMGView::OnEditTraceParms() {
  // Dispatches on the lowest selected row. YXW Java applications and YXN clients open their own
  // configuration, and YUX rows pass to Edit ENV through a posted message that runs after this
  // handler, on the selection current then. Other rows pick an ENV file first, except YPL, then
  // edit trace parameters and may recycle a running service.
  int row = -1;
  CServiceConfigObject* c = FirstSelected(&row);
  if (!c) return;
  CConnectionSettings settings;
  if (c->IsJavaComponent() && !c->IsService() && IsProduct(c, "YXW")) {
    c->ConfigureInstance();
    UpdateRow(row);
    return;
  }
  if (!(c->IsJavaComponent() && !c->IsService()) && IsProduct(c, "YXN")) {
    ConfigureBrowserClient(c);
    UpdateRow(row);
    return;
  }
  if (!(c->IsJavaComponent() && !c->IsService()) && IsProduct(c, "YUX")) {
    PostMessage(WM_COMMAND, ID_SVC_EDIT_ENV);
    return;
  }
  if (!IsProduct(c, "YPL") && !ChooseEnvFile(c, "Select ENV File")) return;
  CTraceParametersDialog dlg(c, this);
  if (!dlg.LoadSettings()) return;
  if (dlg.DoModal() == IDOK && c->IsRunning() &&
      MessageBox(Text(IDS_RECYCLE_QUESTION), nullptr, MB_YESNO) == IDYES)
    OnRecycle();
}

void CQMGView::OnViewTraceLog() {
  // YZC components show their log file, kept beside the ENV file, in the editor. Other components
  // read the trace settings for the log path and open it in the log viewer as a detached process,
  // with both paths quoted so spaces survive.
  CServiceConfigObject* c = FirstSelected();
  if (!c) return;
  if (IsProduct(c, "YZC")) {
    EditExistingFile(FolderOf(c->GetEnvFilePath()) + "\\" + kYzcLogFile);
    return;
  }
  CString log, debug, defaultLog;
  CStringArray filters, descriptions;
  if (!c->ReadTraceSettings(log, filters, descriptions, debug, defaultLog)) return;
  // A missing log is reported in a message box with no owner window, titled with the component's
  // description.
  if (!platform::FileExists(log.str())) {
    ::MessageBox(nullptr, "Trace Log File: " + log + " not found.", c->GetDescription(), MB_OK | MB_ICONINFORMATION);
    return;
  }
  CPromptsEngine runner;
  runner.RunToFile(Quoted(ProgramFolder() + "\\" + kLogViewer) + " " + Quoted(log), FALSE, SW_SHOWNORMAL,
                   platform::DETACHED_PROCESS, "");
}

void CQMGView::OnEditEnvFile() {
  // Handles each selected row in turn: cancelling the ENV file choice ends the whole command,
  // while a missing file only skips to the next row.
  for (int row : SelectedRows()) {
    CServiceConfigObject* c = RowComponent(row);
    if (!c) continue;
    if (!ChooseEnvFile(c, "")) return;
    CString file = c->GetEnvFilePath();
    // YZC rows edit their control file, kept beside the ENV file, instead.
    if (IsProduct(c, "YZC")) file = FolderOf(file) + "\\" + kYzcControlFile;
    if (!EditExistingFile(file)) continue;
    if (c->IsRunning() && MessageBox(Text(IDS_RECYCLE_QUESTION), c->GetDescription(), MB_YESNO | MB_ICONQUESTION) == IDYES)
      OnRecycle();
    // An HSV component rereads its auditing flag after the edit.
    if (auto* hsv = dynamic_cast<CHSVObject*>(c)) hsv->ReadAuditingFlag();
  }
}

void CQMGView::OnEditVariables() {
  // Java applications and YXN clients go to their own configuration. A running service must be
  // stopped first, and declining ends the command. The current settings are read before the
  // override dialog, then written again through WriteConfiguration or Configure after the override
  // section is saved.
  int row = -1;
  CServiceConfigObject* c = FirstSelected(&row);
  if (!c) return;
  CConnectionSettings settings;
  if (c->IsJavaComponent() && !c->IsService()) {
    if (IsProduct(c, "YXW")) {
      c->ConfigureInstance();
      UpdateRow(row);
    } else if (auto* app = dynamic_cast<CJavaAppObject*>(c)) {
      app->Configure();
    }
    return;
  }
  if (IsProduct(c, "YXN")) {
    ConfigureBrowserClient(c);
    UpdateRow(row);
    return;
  }
  if (c->IsRunning()) {
    if (MessageBox(Text(IDS_STOP_BEFORE_EDIT), c->GetDescription(), MB_YESNO | MB_ICONQUESTION) != IDYES) return;
    CWaitCursor wait;
    c->Stop();
    UpdateRow(row);
  }
  if (IsProduct(c, "YZC")) {
    EditExistingFile(FolderOf(c->GetEnvFilePath()) + "\\" + kYzcControlFile);
    return;
  }
  CHsvSettings hsvSettings;
  if (c->IsHsv()) c->ReadConfiguration(&hsvSettings);
  else c->ReadEnvIntoSettings(settings);
  CMapStringToString overrides, locals;
  c->ReadSettingsSections(overrides, locals);
  COverrideSettingsDialog dlg(c->GetDescription(), overrides, locals, this);
  if (dlg.DoModal() != IDOK) return;
  c->WriteOverrideSection(overrides);
  if (c->IsHsv()) c->WriteConfiguration(&hsvSettings);
  else c->Configure(settings, row, 3, FALSE);
}

void CQMGView::OnRemoveInstance() {
  // A row goes only if it has an instance template or is an active database agent, and the removal
  // is confirmed. Java applications that are not services skip that test and the prompt, and go
  // only when IsPlainApplication holds.
  CListCtrl& list = GetListCtrl();
  std::vector<int> rows = SelectedRows();
  // From the last row up, so the rows still to visit keep their numbers.
  for (auto it = rows.rbegin(); it != rows.rend(); ++it) {
    int row = *it;
    CServiceConfigObject* c = RowComponent(row);
    if (!c) continue;
    bool removable = c->HasInstanceTemplate() || (c->IsDatabaseAgent() && !c->IsInactive());
    if (!c->IsJavaComponent() || c->IsService()) {
      if (!removable) continue;
      if (MessageBox(Text(IDS_REMOVE_INSTANCE_QUESTION), Text(IDS_REMOVE_CAPTION) + c->GetDescription(),
                     MB_YESNO | MB_ICONQUESTION) != IDYES)
        continue;
    } else if (!c->IsPlainApplication()) {
      continue;
    }
    // The component leaves m_components and the list before RemoveInstance runs on it.
    m_components.Remove(c);
    list.DeleteItem(row);
    c->RemoveInstance();
  }
  UpdateCommandFlags();
}

void CQMGView::OnConfigureJava() {
  // Java applications that are not services get ConfigureJava; every other row gets RunJavaSwitch.
  for (int row : SelectedRows()) {
    CServiceConfigObject* c = RowComponent(row);
    if (!c) continue;
    if (c->IsJavaComponent() && !c->IsService()) c->ConfigureJava();
    else c->RunJavaSwitch();
  }
}

void CQMGView::OnConfigureJavaApp() {
  // Acts only when the lowest selected row is a Java component that is not a service.
  int row = -1;
  CServiceConfigObject* c = FirstSelected(&row);
  if (!c || !c->IsJavaComponent() || c->IsService()) return;
  c->ConfigureInstance();
  UpdateRow(row);
}

void CQMGView::OnUserOptions() {
  // The previous font is released before the new one is made; if CreateFontIndirect fails, m_pFont
  // stays empty and the list is given a null font.
  CFontDialog dlg(nullptr, CF_SCREENFONTS | CF_EFFECTS, nullptr, this);
  if (dlg.DoModal() != IDOK) return;
  LOGFONT lf;
  dlg.GetCurrentFont(&lf);
  m_pFont.reset();
  auto font = std::make_unique<CFont>();
  if (font->CreateFontIndirect(&lf)) m_pFont = std::move(font);
  GetListCtrl().SetFont(m_pFont.get());
}
