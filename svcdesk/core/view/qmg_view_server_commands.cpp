// The main view's commands on the servers of this computer and the installation's support
// programs: seeding and deleting seed data, the SOAP server hubs, the portal server's
// interfaces and connection, its database, the catalog transfer, the registry backup and
// the process viewer.
#include "platform/file.h"
#include "svcdesk/components/catalog_file_list.h"
#include "svcdesk/components/hsv_settings.h"
#include "svcdesk/core/app/service_manager_app.h"
#include "svcdesk/core/documents.h"
#include "svcdesk/core/prompts/post_launch_runner.h"
#include "svcdesk/core/view/command_flags.h"
#include "svcdesk/core/view/data_source_choice_dialog.h"
#include "svcdesk/core/view/qmg_view.h"
#include "svcdesk/servers/seed_location_dialogs.h"
#include "svcdesk/servers/soap_hubs_dialog.h"
#include "svcdesk/servers/vpqs_connection_dialogs.h"
#include "svcdesk/servers/vpqs_interfaces_dialog.h"

namespace {

// Resource ids of the strings registered below under the svcdesk module; AfxMessageBox and
// LoadString find the texts by these numbers.
constexpr UINT IDS_NO_SEED_FOLDERS = 32975, IDS_NO_SQL_FILES = 32976, IDS_NO_DELETE_FOLDERS = 32977,
               IDS_SEEDING_LOCAL = 32992, IDS_SEEDING_REMOTE = 32993, IDS_RECYCLE_HSV = 32994, IDS_SEED_TITLE = 33134;
constexpr const char* kDeleteSeedTitle = "Delete HSV seed data";
// Seed requests: management-server and portal data, and the same for deleting.
constexpr DWORD kSeedHsvData = 1, kSeedPortalData = 2, kDeleteHsvData = 10, kDeletePortalData = 20;
// From this release on the portal server seeds with the management server's data.
constexpr int kNewPortalRelease = 180;

// Registers the message texts and the data source choice dialog's template during static
// initialization, so later lookups by id succeed; that dialog's OK button picks one setup program
// and its Cancel button the other.
const vx::ResourceRegistrar kResources(
    "svcdesk",
    {{IDS_NO_SEED_FOLDERS, "Cannot locate the HSV, VPQS, and WKS directories on this machine."},
     {IDS_NO_SQL_FILES, "Cannot locate sql files in the HSV, VPQS, or WKS directories on this machine."},
     {IDS_NO_DELETE_FOLDERS, "Cannot locate the HSV and VPQS directories on this machine."},
     {IDS_SEEDING_LOCAL, "Seeding HSV on this machine..."},
     {IDS_SEEDING_REMOTE, "Seeding HSV on another machine..."},
     {IDS_RECYCLE_HSV, "The HSV must be recycled for your changes to take effect.\n\nWould you like the HSV recycled now?"},
     {IDS_SEED_TITLE, "Seed HSV"}},
    {{CDataSourceChoiceDialog::IDD, "Manage Varnix Services", {
          {vx::Ctl::Static, IDC_STATIC, "Please choose which product you would like to create the VPQS Datasource for:"},
          {vx::Ctl::PushButton, IDOK, "MSSQL", BS_DEFPUSHBUTTON},
          {vx::Ctl::PushButton, IDCANCEL, "VRD"}}}});

// Wraps a path in double quotes so a program directory with spaces stays a single command-line
// argument.
CString Quoted(const CString& path) { return "\"" + path + "\""; }

}  // namespace

// TRUE when a search for folder\*.sql finds a first match.
BOOL CQMGView::HasSqlFiles(const CString& folder) {
  platform::FileFinder finder;
  platform::FileInfo info;
  return finder.First((folder + "\\*.sql").str(), info) == ERROR_SUCCESS;
}

// Both starters pass the seed request to a background worker action through the message's LPARAM,
// with a status text for a local or a remote run.
void CQMGView::StartLocalSeed(DWORD request) { BeginWorkerAction(WM_SVC_SEED_LOCAL, IDS_SEEDING_LOCAL, LPARAM(request)); }

void CQMGView::StartRemoteSeed(DWORD request) {
  BeginWorkerAction(WM_SVC_SEED_REMOTE, IDS_SEEDING_REMOTE, LPARAM(request));
}

// Checks that some installation folder and some sqllib .sql file exist, picks the seed dialog by
// the portal release, then starts a local or a remote seed.
void CQMGView::OnSeedHsv() {
  auto* doc = dynamic_cast<CYcqConfigDoc*>(GetDocument());
  if (!doc) return;
  CString hsv = doc->GetHsvDirectory(), vpqs = doc->GetVpqsDirectory(), wks = doc->GetWksDirectory();
  BOOL hasHsv = !hsv.IsEmpty(), hasVpqs = !vpqs.IsEmpty(), hasWks = !wks.IsEmpty();
  if (!hasHsv && !hasVpqs && !hasWks) {
    AfxMessageBox(IDS_NO_SEED_FOLDERS, MB_OK | MB_ICONEXCLAMATION);
    return;
  }
  // Each flag needs both the folder and a .sql file in its sqllib subfolder.
  BOOL sqlHsv = hasHsv && HasSqlFiles(hsv + "\\sqllib");
  BOOL sqlVpqs = hasVpqs && HasSqlFiles(vpqs + "\\sqllib");
  BOOL sqlWks = hasWks && HasSqlFiles(wks + "\\sqllib");
  if (!sqlHsv && !sqlVpqs && !sqlWks) {
    AfxMessageBox(IDS_NO_SQL_FILES, MB_OK | MB_ICONEXCLAMATION);
    return;
  }
  bool newPortal = false;
  int last = 0;
  // last ends as the release of the last YPL component in the list, while any YPL at release 180
  // or later sets newPortal; with no YPL, last stays 0, which also selects the new dialog.
  for (INT_PTR i = 0; i < m_components.GetSize(); ++i) {
    CServiceConfigObject* c = m_components[i];
    if (!c || c->GetProductCode().CompareNoCase("YPL") != 0) continue;
    last = ReleaseNumber(c->GetReleaseLevel());
    if (last >= kNewPortalRelease) newPortal = true;
  }
  if (last == 0) newPortal = true;
  CString title;
  title.LoadString(IDS_SEED_TITLE);
  BOOL hsvData = FALSE, portalData = FALSE, here = FALSE;
  if (newPortal) {
    CSeedLocationDialog dlg(hasHsv, FALSE, FALSE, title);
    if (dlg.DoModal() != IDOK) return;
    hsvData = dlg.m_bHsvData, portalData = dlg.m_bVpqData, here = dlg.m_bThisComputer;
  } else {
    // Older portal: when only the portal folder has .sql files, any file whose lower-cased name
    // contains neither _del nor _ypl counts as management-server seed data, and the scan stops at
    // the first such file.
    if (!sqlHsv && sqlVpqs) {
      platform::FileFinder finder;
      platform::FileInfo info;
      for (DWORD rc = finder.First((vpqs + "\\sqllib\\*.sql").str(), info); rc == ERROR_SUCCESS && !sqlHsv;
           rc = finder.Next(info)) {
        CString name(info.name);
        name.MakeLower();
        if (name.Find("_del") < 0 && name.Find("_ypl") < 0) sqlHsv = TRUE;
      }
    }
    CSeedOptionsDialog dlg(hasHsv, !sqlHsv, !sqlVpqs, title);
    if (dlg.DoModal() != IDOK) return;
    hsvData = dlg.m_bHsvData, portalData = dlg.m_bVpqData, here = dlg.m_bThisComputer;
  }
  // The request is a sum: both boxes give 1 + 2 = 3, portal data alone gives 2, and neither gives
  // 0.
  DWORD request = (hsvData ? kSeedHsvData : 0) + (portalData ? kSeedPortalData : 0);
  if (here) StartLocalSeed(request);
  else StartRemoteSeed(request);
}

// Deleting uses the location dialog whatever the portal release, and needs only one of the two
// folders.
void CQMGView::OnDeleteHsvData() {
  auto* doc = dynamic_cast<CYcqConfigDoc*>(GetDocument());
  if (!doc) return;
  BOOL hasHsv = !doc->GetHsvDirectory().IsEmpty();
  if (!hasHsv && doc->GetVpqsDirectory().IsEmpty()) {
    AfxMessageBox(IDS_NO_DELETE_FOLDERS, MB_OK | MB_ICONEXCLAMATION);
    return;
  }
  CSeedLocationDialog dlg(hasHsv, FALSE, FALSE, kDeleteSeedTitle);
  if (dlg.DoModal() != IDOK) return;
  // Delete requests use 10 and 20, so both together give 30, and any nonzero delete request stays
  // apart from the seed sums 1 to 3.
  DWORD request = (dlg.m_bHsvData ? kDeleteHsvData : 0) + (dlg.m_bVpqData ? kDeletePortalData : 0);
  if (dlg.m_bThisComputer) StartLocalSeed(request);
  else StartRemoteSeed(request);
}

// After the hubs dialog is accepted, clears every row's selection and, only when the YDR server is
// configured as a hub and running, selects its row and offers to recycle it.
void CQMGView::OnSoapHubs() {
  CSoapHubsDialog dlg(this);
  if (dlg.DoModal() != IDOK) return;
  CListCtrl& list = GetListCtrl();
  for (int i = 0; i < list.GetItemCount(); ++i) list.SetItemState(i, 0, LVIS_SELECTED);
  int row = -1;
  CServiceConfigObject* hsv = FindRowByProduct("YDR", row);
  if (!hsv) return;
  CHsvSettings settings;
  hsv->ReadConfiguration(&settings);
  if (settings.GetField(CHsvSettings::Type) != "HUB" || !hsv->IsRunning()) return;
  // The row is selected and the command flags refreshed before OnRecycle is called, so it starts
  // from that server's row as the only selection.
  list.SetItemState(row, LVIS_SELECTED, LVIS_SELECTED);
  UpdateCommandFlags();
  if (AfxMessageBox(IDS_RECYCLE_HSV, MB_YESNO | MB_ICONQUESTION) == IDYES) OnRecycle();
}

void CQMGView::OnVpqsInterfaces() {
  CVpqsInterfacesDialog dlg(FindComponentByProduct("YPL"));
  dlg.DoModal();
}

INT_PTR CQMGView::RunPortalProtocolsDialog(CServiceConfigObject* portal, CConnectionSettings& settings) {
  CServiceManagerApp* app = GetServiceManagerApp();
  CString title;
  title.LoadString(IDS_VPQS_CONFIG_TITLE);
  // The last argument carries the application's portal reconfigure flag, or false when there is no
  // application object.
  CVpqsProtocolsDialog dlg(title, this, portal, &settings, TRUE, app && app->m_bPortalReconfigure);
  return dlg.DoModal();
}

void CQMGView::OnBuildVpqsDatabase() {
  auto* doc = dynamic_cast<CYcqConfigDoc*>(GetDocument());
  if (!doc) return;
  CString ptl = doc->GetProgramDirectory() + "\\ptlsetup.exe";
  CString vrd = doc->GetProgramDirectory() + "\\vrdsetup.exe";
  bool hasPtl = platform::FileExists(ptl.str()), hasVrd = platform::FileExists(vrd.str());
  CString program;
  // When exactly one setup program is present it runs without asking; with both or neither, the
  // choice dialog decides, OK for ptlsetup and Cancel for vrdsetup.
  if (hasPtl != hasVrd) {
    program = hasPtl ? ptl : vrd;
  } else {
    CDataSourceChoiceDialog choice;
    program = choice.DoModal() == IDOK ? ptl : vrd;
  }
  CPostLaunchRunner runner;
  runner.RunAndWait(Quoted(program));
}

void CQMGView::OnFtpCatalog() {
  auto* doc = dynamic_cast<CYcqConfigDoc*>(GetDocument());
  if (!doc) return;
  CCatalogFileList list(doc->GetVpqsDirectory());
  list.TransferCatalogFiles();
}

void CQMGView::OnBackupRegistry() {
  auto* doc = dynamic_cast<CYcqConfigDoc*>(GetDocument());
  // Having no document, or a missing program, ends the command silently without a message; the
  // same holds for the process viewer below.
  CString program = doc ? doc->GetProgramDirectory() + "\\ycqregbu.exe" : CString();
  if (program.IsEmpty() || !platform::FileExists(program.str())) return;
  CPostLaunchRunner runner;
  runner.RunAndWait(Quoted(program));
}

void CQMGView::OnViewProcesses() {
  auto* doc = dynamic_cast<CYcqConfigDoc*>(GetDocument());
  CString program = doc ? doc->GetProgramDirectory() + "\\ycqviewer.exe" : CString();
  if (program.IsEmpty() || !platform::FileExists(program.str())) return;
  CPostLaunchRunner runner;
  runner.RunAndWait(Quoted(program));
}
