// The batch road and its steps. Each step builds its own component list and deletes it
// before it returns.
#include "framework/afxwin.h"
#include "platform/errors.h"
#include "platform/file.h"
#include "platform/path.h"
#include "svcdesk/components/connection_settings.h"
#include "svcdesk/components/hsv_settings.h"
#include "svcdesk/core/app/batch_dialogs.h"
#include "svcdesk/core/app/batch_log.h"
#include "svcdesk/core/app/service_manager_app.h"
#include "svcdesk/core/app_state.h"

namespace {

// The one set of dialog hooks for the process, built on first use and shared by the getter, the
// setter and every batch step that asks a question; a step whose hook is empty takes the same path
// as a cancelled dialog.
BatchDialogHooks& Hooks() {
  static BatchDialogHooks hooks;
  return hooks;
}

// Deletes the components of a step's list when the step returns.
struct OwnedList : CComponentList {
  // DeleteAll runs at scope exit, so every early return frees the list, and any component pointer
  // taken from it (c, hsv, portal) is dead once the step returns.
  ~OwnedList() { DeleteAll(); }
};

// Gives the text after the last backslash, or the whole path when there is none:
// "C:\Varnix\HSV\ydr.ini" gives "ydr.ini". Forward slashes are not split.
CString FileNamePart(const CString& path) {
  int slash = path.ReverseFind('\\');
  return slash >= 0 ? path.Mid(slash + 1) : path;
}

// The service layer's last error as a reason, for a failure line.
CString ReasonText() {
  // Only access denied becomes text; any other code, success included, gives an empty string, so
  // the failure line then carries no reason.
  DWORD err = GetLastError();
  return err == ERROR_ACCESS_DENIED ? CString(" (access denied)") : CString();
}

}  // namespace

const BatchDialogHooks& GetBatchDialogHooks() { return Hooks(); }
// Replaces every hook at once by copy, so a hook left empty in the argument clears the one
// installed before; it must run before RunBatch reaches a step that asks.
void SetBatchDialogHooks(const BatchDialogHooks& hooks) { Hooks() = hooks; }

// Matches when the code equals the product code, or the code plus ".ini" equals the template's
// file name, both compared without case; "ypl" matches product "YPL" and also a template at
// "...\YPL.ini".
BOOL MatchesProduct(CServiceConfigObject* c, const CString& code) {
  return c->GetProductCode().CompareNoCase(code) == 0 ||
         FileNamePart(c->GetTemplatePath()).CompareNoCase(code + ".ini") == 0;
}

// Marks the run failed and logs the line, but the step and the run go on; no step here clears
// m_bBatchFailed, so one failure stays recorded.
void CServiceManagerApp::StepFailed(const CString& line) {
  m_bBatchFailed = TRUE;
  WriteLogLine(line);
}

// Configuring needs an administrator; starting and stopping also accept a power user. Both read
// the global flags at each call.
BOOL CServiceManagerApp::MayConfigure() const { return g_bIsAdministrator; }
BOOL CServiceManagerApp::MayStartStop() const { return g_bIsAdministrator || g_bIsPowerUser; }

// The HSV folder goes first and is the only one loaded with TRUE as the second argument; the
// others follow in this order, and a folder with an empty name is skipped.
void CServiceManagerApp::LoadAllFolders(CComponentList& list) const {
  if (!m_dirs.strHsv.IsEmpty()) list.Load(m_dirs.strHsv, TRUE, TRUE);
  for (const CString* f : {&m_dirs.strQmg, &m_dirs.strVpqs, &m_dirs.strCommonBin, &m_dirs.strToolkitBin,
                           &m_dirs.strMsgeditBin})
    if (!f->IsEmpty()) list.Load(*f, FALSE, TRUE);
}

void CServiceManagerApp::LoadAgentFolders(CComponentList& list) const {
  for (const CString* f : {&m_dirs.strQmg, &m_dirs.strCommonBin, &m_dirs.strVpqs, &m_dirs.strToolkitBin,
                           &m_dirs.strMsgeditBin})
    if (!f->IsEmpty()) list.Load(*f, FALSE, TRUE);
}

// The steps that then require list[0] to be the HSV server pass FALSE; configuring and
// unconfiguring by product code pass TRUE.
void CServiceManagerApp::LoadHsvFolder(CComponentList& list, BOOL anyHsvTemplate) const {
  if (!m_dirs.strHsv.IsEmpty()) list.Load(m_dirs.strHsv, TRUE, anyHsvTemplate);
}

// Runs the operations in command-line order, then seeds once after the loop. EndRun comes from
// StartPortalClient, EndFalse from a cancelled seeding question or nowhere to seed,
// ContinueToWindow from portal launch mode, otherwise EndTrue; a step failure alone never changes
// the outcome.
CServiceManagerApp::BatchOutcome CServiceManagerApp::RunBatch(const CBatchCommandLineInfo& info) {
  g_bBatchMode = TRUE;
  m_bBatchMode = TRUE;
  // The reconfigure flags start cleared, and once a reconfigure operation sets them they stay set
  // for every later operation of the run.
  m_bReconfiguring = g_bReconfiguring = FALSE;
  // Silent mode starts off and the silent operation turns it on only from its place onward, but
  // the seeding after the loop reads m_bSilent, so a silent operation anywhere makes the seeding
  // silent.
  SetSilent(FALSE);
  m_bSkipPortalServerLookup = FALSE;
  // Seed operations only record what was asked, so several of them lead to one seeding pass with
  // all their operands collected in products.
  BOOL residentSeeding = FALSE, otherSeeding = FALSE;
  CStringArray products;

  m_dirs = InstallDirectories();
  DiscoverInstallDirectories(m_dirs, FALSE);
  WriteLogLine("Executing Manage Varnix Services Program in batch mode\n\n");

  // The nth options operation takes the nth option string, apart from i: with CONFIGURE,
  // RECONFIGURE_OPTIONS, RECONFIGURE_OPTIONS the two take strings 0 and 1, and one past the end
  // gets an empty string.
  INT_PTR nextOptions = 0;  // each -rXXXOOOO takes its own option text
  for (INT_PTR i = 0; i < info.m_operations.GetSize(); ++i) {
    // Operands pair with operations by index; an operation past the end of the operand list gets
    // an empty code.
    const CString operand = i < info.m_operands.GetSize() ? info.m_operands[i] : CString();
    switch (info.m_operations[i]) {
      case BATCH_OP_STOP_ALL: StopAllServices(); break;
      case BATCH_OP_START: StartStopProduct(operand, TRUE, TRUE); break;
      case BATCH_OP_START_NOWAIT: StartStopProduct(operand, TRUE, FALSE); break;
      case BATCH_OP_STOP: StartStopProduct(operand, FALSE, TRUE); break;
      case BATCH_OP_CONFIGURE: ConfigureProduct(operand, TRUE, FALSE, TRUE); break;
      case BATCH_OP_CONFIGURE_MANUAL: ConfigureProduct(operand, FALSE, FALSE, TRUE); break;
      case BATCH_OP_RECONFIGURE:
        m_bReconfiguring = g_bReconfiguring = TRUE;
        ConfigureProduct(operand, FALSE, TRUE, TRUE);
        break;
      case BATCH_OP_RECONFIGURE_OPTIONS: {
        m_bReconfiguring = g_bReconfiguring = TRUE;
        CString options = nextOptions < info.m_reconfigureOptions.GetSize() ? info.m_reconfigureOptions[nextOptions++]
                                                                             : CString();
        // Characters 1 to 3 name the client: for "rYXNLa.jar Ob.jar" the client is "YXN" and the
        // jar items start at index 4.
        CString client = options.Mid(1, 3);
        if (client.CompareNoCase("YXN") == 0 || client.CompareNoCase("YXW") == 0) {
          CStringTokenizer items(options.Mid(4), " ", TRUE);
          for (CString item = items.NextToken(); !item.IsEmpty(); item = items.NextToken()) {
            // A leading L in either case sends the rest of the item to the load list, any other
            // letter to the other list: "La.jar" adds "a.jar", "Ob.jar" adds "b.jar". Both lists
            // grow across operations and are not cleared here.
            if (item[0] == 'L' || item[0] == 'l') m_jarLoadList.Add(item.Mid(1));
            else m_jarOtherList.Add(item.Mid(1));
          }
        }
        // The operand, not the client in the options, picks the product; the jar lists reach a
        // product only when the operand is YXN or YXW, which routes to UpdateClientJars.
        ConfigureProduct(operand, FALSE, TRUE, TRUE);
        break;
      }
      case BATCH_OP_CONFIGURE_HSV_AGENT: ConfigureProduct(operand, FALSE, TRUE, FALSE); break;
      case BATCH_OP_HSV_DEFAULTS: {
        CHsvSettings record;
        record.SetBuiltInDefaults();
        record.SaveHsvDefaults();
        break;
      }
      case BATCH_OP_AGENT_DEFAULTS: {
        CConnectionSettings record;
        record.LoadAgentDefaults();
        record.SaveAgentDefaults();
        break;
      }
      case BATCH_OP_SEED_RESIDENT:
        residentSeeding = TRUE;
        if (!operand.IsEmpty()) products.Add(operand);
        break;
      case BATCH_OP_SEED_VPQ:
      case BATCH_OP_SEED_HSV:
      case BATCH_OP_SEED_BOTH: {
        UINT op = info.m_operations[i];
        m_bSeedDataOption = TRUE;
        otherSeeding = TRUE;
        // Each of these operations overwrites both flags, so the last one decides: SEED_VPQ then
        // SEED_BOTH leaves both FALSE.
        m_bSeedPortalOnly = op == BATCH_OP_SEED_VPQ;
        m_bSeedHsvOnly = op == BATCH_OP_SEED_HSV;
        if (!operand.IsEmpty()) products.Add(operand);
        break;
      }
      case BATCH_OP_AGENT_DEFAULTS_DIALOG: SetAgentDefaultsBatch(TRUE); break;
      case BATCH_OP_AGENT_DEFAULTS_NOSECONDARY: SetAgentDefaultsBatch(FALSE); break;
      case BATCH_OP_HSV_DIALOG: ShowHsvDialogBatch(); break;
      case BATCH_OP_VPQS_DIALOG_NOFILES:
        // Nothing sets m_bAskPresentationFiles back, so the choice holds for any later
        // portal-server dialog in the run.
        m_bAskPresentationFiles = FALSE;
        [[fallthrough]];
      case BATCH_OP_VPQS_DIALOG:
        // Only the dialog operations copy the database choice; VPQS_RECONFIGURE uses whatever
        // m_strDatabase already holds.
        m_strDatabase = info.m_strDatabase;
        ConfigurePortalServerBatch(FALSE);
        break;
      case BATCH_OP_VPQS_RECONFIGURE: ConfigurePortalServerBatch(TRUE); break;
      case BATCH_OP_VPQS_MANUAL: SetPortalServerManual(); break;
      case BATCH_OP_START_VPQ:
        // FALSE, for no portal data or after a single launch, ends the run at once and skips the
        // remaining operations and all seeding.
        if (!StartPortalClient()) return BatchOutcome::EndRun;
        break;
      case BATCH_OP_SILENT: SetSilent(TRUE); break;
      case BATCH_OP_UNCONFIGURE: UnconfigureProduct(operand); break;
      default: break;  // help, -a
    }
  }

  const CStringArray* list = products.GetSize() > 0 ? &products : nullptr;
  // Resident seeding always uses data mode 1.
  if (residentSeeding) SeedResidentHsv(list, info.m_strSeedWait, 1);
  if (otherSeeding) {
    BOOL found = !FindResidentHsvDirectory().IsEmpty();
    BOOL noFolders = m_dirs.strHsv.IsEmpty() && m_dirs.strVpqs.IsEmpty() && m_dirs.strWks.IsEmpty();
    DWORD dataMode = 1;
    BOOL here = FALSE;
    if (m_bSilent) {
      // SEED_VPQ gives 0 + 2 = 2, SEED_HSV gives 1 + 0 = 1 and SEED_BOTH gives 1 + 2 = 3;
      // silently, seeding stays on this computer exactly when a resident HSV folder was found.
      dataMode = (m_bSeedPortalOnly ? 0 : 1) + (m_bSeedHsvOnly ? 0 : 2);
      here = found;
    } else {
      CString title;
      title.LoadString(IDS_SEED_HSV);
      const auto& ask = Hooks().seedLocation;
      // With no question hook, or any answer but OK, the run ends EndFalse before any seeding.
      if (!ask || ask(found, title, here) != IDOK) return BatchOutcome::EndFalse;
      dataMode = 1;  // the question offers only the computer: management-server data
    }
    if (here) {
      SeedResidentHsv(list, info.m_strSeedWait, dataMode);
    } else {
      // Seeding elsewhere needs at least one of the three folders; a missing seedNonResident hook
      // just skips seeding and reaches the normal outcome.
      if (noFolders) return BatchOutcome::EndFalse;
      if (const auto& seed = Hooks().seedNonResident)
        seed(dataMode, m_dirs.strHsv, m_dirs.strVpqs, m_dirs.strWks, !m_bSilent, m_dirs.strProgram);
    }
  }
  return m_bPortalLaunchMode ? BatchOutcome::ContinueToWindow : BatchOutcome::EndTrue;
}

// Rights are checked per component so each gets its own failure line; a stop that fails for any
// reason but access denied writes no line.
void CServiceManagerApp::StopAllServices() {
  OwnedList list;
  LoadAllFolders(list);
  WriteLogLine("Stopping all Services\n");
  for (INT_PTR i = 0; i < list.GetSize(); ++i) {
    CServiceConfigObject* c = list[i];
    if (!c->HasService()) continue;
    if (!MayStartStop()) {
      StepFailed("----Unable to stop:" + c->GetDescription() + " (access denied)\n");
      continue;
    }
    if (c->Stop()) {
      WriteLogLine("----Stopped:" + c->GetDescription() + "\n");
    } else if (GetLastError() == ERROR_ACCESS_DENIED) {
      StepFailed("----Unable to stop:" + c->GetDescription() + " (access denied)\n");
    }
  }
  WriteLogLine("\n");
}

// Acts on every component the code matches, so one code can start or stop more than one component.
void CServiceManagerApp::StartStopProduct(CString code, BOOL start, BOOL wait) {
  OwnedList list;
  LoadAllFolders(list);
  for (INT_PTR i = 0; i < list.GetSize(); ++i) {
    CServiceConfigObject* c = list[i];
    // A template or an unconfigured component has no service to start or stop.
    if (!MatchesProduct(c, code) || !c->HasService()) continue;
    const CString what = start ? "start" : "stop";
    if (!MayStartStop()) {
      StepFailed("Unable to " + what + " Agent:" + c->GetDescription() + " (access denied)\n\n");
      continue;
    }
    BOOL ok = FALSE;
    // Cleared first so ReasonText after a failure reports an error from this attempt, not one left
    // by an earlier call.
    SetLastError(ERROR_SUCCESS);
    if (start) {
      // A failed waited start counts as done when the refreshed state shows the service running,
      // for example one already started.
      ok = c->Start(wait);
      // A start without waiting succeeds once the request is taken.
      if (!ok && wait && c->RefreshState()) ok = c->IsRunning();
    } else {
      ok = c->Stop();
      // A failed stop, unless refused for access, counts as done when the refreshed state shows
      // the service not running.
      if (!ok && GetLastError() != ERROR_ACCESS_DENIED && c->RefreshState()) ok = !c->IsRunning();
    }
    if (ok) {
      WriteLogLine((start ? "Started Agent:" : "Stopped Agent:") + c->GetDescription() + "\n\n");
    } else {
      StepFailed("Unable to " + what + " Agent:" + c->GetDescription() + ReasonText() + "\n\n");
    }
  }
}

// YDR and the two client codes go to their own routines before any list loads. Otherwise only the
// first match is used, and nothing is logged when none matches or the match is not an agent
// object.
void CServiceManagerApp::ConfigureProduct(CString code, BOOL automatic, BOOL reconfigure, BOOL agentFolders) {
  if (code.CompareNoCase("YDR") == 0) return ConfigureHsvBatch(automatic, reconfigure);
  if (code.CompareNoCase("YXN") == 0 || code.CompareNoCase("YXW") == 0) return UpdateClientJars(code, reconfigure);
  OwnedList list;
  if (agentFolders) LoadAgentFolders(list);
  else LoadHsvFolder(list, TRUE);
  CServiceConfigObject* c = nullptr;
  for (INT_PTR i = 0; i < list.GetSize() && !c; ++i)
    if (MatchesProduct(list[i], code)) c = list[i];
  if (!c || !c->IsAgentObject()) return;
  const CString verb = reconfigure ? "reconfigure" : "configure";
  if (!MayConfigure()) {
    StepFailed("Unable to " + verb + " Agent:" + c->GetDescription() + " (access denied)\n\n");
    return;
  }
  CConnectionSettings record;
  record.LoadProductDefaults(c->GetProductCode());
  // -1 means no earlier service; it stays -1 when not reconfiguring or when the component had no
  // service.
  int startType = -1;
  BOOL desktop = FALSE;
  // Startup and desktop interaction are read before Configure and put back after it, so a
  // reconfigure ends with the startup the service had before.
  if (reconfigure && c->HasService()) {
    startType = c->GetStartType();
    desktop = c->InteractsWithDesktop();
    c->ReadEnvIntoSettings(record);
  }
  if (!c->Configure(record, FALSE, FALSE, FALSE)) {
    StepFailed("Unable to " + verb + " Agent:" + c->GetDescription() + "\n\n");
    return;
  }
  if (!reconfigure) {
    // A first configure sets automatic or on-demand start from the flag; a reconfigure of a
    // component without a service leaves the start type Configure produced.
    c->SetStartType(automatic ? kStartAutomatic : kStartOnDemand);
  } else if (startType != -1) {
    c->SetStartType(DWORD(startType));
    if (desktop) c->SetServiceType(kServiceTypeInteractive);
  }
  WriteLogLine((reconfigure ? "Reconfigured Agent:" : "Configured Agent:") + c->GetDescription() + "\n\n");
}

// Unlike ConfigureProduct, a manual first configure leaves the start type as WriteConfiguration
// left it instead of setting on-demand.
void CServiceManagerApp::ConfigureHsvBatch(BOOL automatic, BOOL reconfigure) {
  OwnedList list;
  LoadHsvFolder(list, FALSE);
  if (list.GetSize() == 0 || !list[0]->IsHsv()) return;
  CServiceConfigObject* hsv = list[0];
  if (!MayConfigure()) {
    StepFailed("Unable to configure HSV (access denied)\n\n");
    return;
  }
  CHsvSettings record;
  int startType = -1;
  BOOL desktop = FALSE;
  if (reconfigure && hsv->HasService()) {
    startType = hsv->GetStartType();
    desktop = hsv->InteractsWithDesktop();
    // Only a reconfigure of an existing service starts from its current configuration; everything
    // else starts from the saved HSV defaults.
    hsv->ReadConfiguration(&record);
  } else {
    record.LoadHsvDefaults();
  }
  if (!hsv->WriteConfiguration(&record)) {
    StepFailed("Unable to configure HSV\n\n");
    return;
  }
  if (automatic && !reconfigure) {
    hsv->SetStartType(kStartAutomatic);
  } else if (reconfigure && startType != -1) {
    hsv->SetStartType(DWORD(startType));
    if (desktop) hsv->SetServiceType(kServiceTypeInteractive);
  }
  WriteLogLine((reconfigure ? "Reconfigured HSV as: " : "Configured HSV as: ") + record.GetField(CHsvSettings::Type) +
               "\n\n");
}

void CServiceManagerApp::UpdateClientJars(CString code, BOOL reconfigure) {
  // YXN uses the browser folder; any other code uses the portal client folder.
  const CString& folder = code.CompareNoCase("YXN") == 0 ? m_dirs.strBrw : m_dirs.strVpq;
  if (folder.IsEmpty()) return;
  OwnedList list;
  list.Load(folder, FALSE, TRUE);
  // Stops at the first exact code match; a plain configure finds it and changes nothing, and no
  // log line is written either way.
  for (INT_PTR i = 0; i < list.GetSize(); ++i) {
    if (list[i]->GetProductCode().CompareNoCase(code) != 0) continue;
    if (reconfigure) list[i]->AddProductJar(m_jarLoadList, m_jarOtherList);
    return;
  }
}

void CServiceManagerApp::SetAgentDefaultsBatch(BOOL secondaryAllowed) {
  CConnectionSettings record;
  record.LoadAgentDefaults();
  CString title;
  title.LoadString(IDS_AGENT_DEFAULTS_TITLE);
  const auto& dialog = Hooks().agentDefaults;
  // A missing hook counts as an abort; the defaults are saved only after OK.
  if (dialog && dialog(record, title, secondaryAllowed) == IDOK) {
    record.SaveAgentDefaults();
    WriteLogLine("Set Agent Defaults.\n\n");
  } else {
    WriteLogLine("Aborted Set Agent Defaults.\n\n");
  }
}

void CServiceManagerApp::ShowHsvDialogBatch() {
  if (m_dirs.strHsv.IsEmpty()) return;
  OwnedList list;
  LoadHsvFolder(list, FALSE);
  if (list.GetSize() == 0 || !list[0]->IsHsv()) return;
  CServiceConfigObject* hsv = list[0];
  CHsvSettings record;
  hsv->ReadConfiguration(&record);
  const auto& dialog = Hooks().hsvConfig;
  if (dialog && dialog(record, hsv) == IDOK) {
    CWaitCursor wait;
    if (hsv->WriteConfiguration(&record)) WriteLogLine("Configured HSV as: " + record.GetField(CHsvSettings::Type) + "\n\n");
    else StepFailed("Unable to configure HSV\n\n");
    // Runs after either outcome of the write, so the entered values become the saved defaults even
    // when writing the configuration failed.
    record.SaveHsvDefaults();
  } else {
    WriteLogLine("Aborted HSV Configure\n\n");
  }
}

// Uses the first YPL component of the VPQS folder; with none, or no VPQS folder, nothing is done
// or logged.
void CServiceManagerApp::ConfigurePortalServerBatch(BOOL reconfigure) {
  if (m_dirs.strVpqs.IsEmpty()) return;
  OwnedList list;
  list.Load(m_dirs.strVpqs, FALSE, FALSE);
  CServiceConfigObject* portal = nullptr;
  for (INT_PTR i = 0; i < list.GetSize() && !portal; ++i)
    if (list[i]->GetProductCode().CompareNoCase("YPL") == 0) portal = list[i];
  if (!portal) return;
  CConnectionSettings record;
  record.LoadVpqServerDefaults();
  // Any database value other than these two keeps the data-source name from the loaded defaults.
  if (m_strDatabase.CompareNoCase("vrd") == 0) record.SetField(CConnectionSettings::OdbcDatasourceName, "VPQS2");
  else if (m_strDatabase.CompareNoCase("mssql") == 0) record.SetField(CConnectionSettings::OdbcDatasourceName, "vpqs");
  m_bPortalReconfigure = reconfigure;
  // A reconfigure skips the dialog and applies the loaded defaults directly.
  if (!reconfigure) {
    CString title;
    title.LoadString(IDS_PORTAL_SERVER_CAPTION);
    const auto& dialog = Hooks().vpqsProtocols;
    if (!dialog || dialog(title, portal, record) != IDOK) {
      WriteLogLine("Aborted VarnixNet Portal Server Configure.\n\n");
      return;
    }
  }
  // The rights check comes after the dialog, so a user without rights can fill it in before the
  // step fails.
  if (!MayConfigure()) {
    StepFailed("Unable to configure VarnixNet Portal Server (access denied)\n\n");
    return;
  }
  CWaitCursor wait;
  if (portal->Configure(record, FALSE, FALSE, FALSE)) {
    record.SaveVpqServerDefaults();
    WriteLogLine("Configured VarnixNet Portal Server.\n\n");
  } else {
    StepFailed("Unable to configure VarnixNet Portal Server.\n\n");
  }
}

// Changes only the first component of the VPQS folder; an empty list shows a message box unless
// silent and does not mark the run failed.
void CServiceManagerApp::SetPortalServerManual() {
  if (m_dirs.strVpqs.IsEmpty()) return;
  OwnedList list;
  list.Load(m_dirs.strVpqs, FALSE, FALSE);
  if (list.GetSize() == 0) {
    if (!m_bSilent) AfxMessageBox(IDS_NO_PORTAL_SERVER_DATA, MB_OK | MB_ICONEXCLAMATION);
    return;
  }
  if (!MayConfigure() || !list[0]->SetStartType(kStartOnDemand))
    StepFailed("Unable to change the startup of:" + list[0]->GetDescription() + ReasonText() + "\n\n");
}

// No portal client data is a failure with a message box even in silent mode; exactly one component
// ends the run, after launching it when it is YXW; two or more let the run continue.
BOOL CServiceManagerApp::StartPortalClient() {
  OwnedList list;
  if (!m_dirs.strVpq.IsEmpty()) list.Load(m_dirs.strVpq, FALSE, FALSE);
  if (list.GetSize() == 0) {
    m_bBatchFailed = TRUE;
    AfxMessageBox(IDS_NO_PORTAL_DATA, MB_OK | MB_ICONEXCLAMATION);
    return FALSE;
  }
  if (list.GetSize() == 1) {
    // The run ends after the launch; its exit status says whether the launch worked.
    if (list[0]->GetProductCode().CompareNoCase("YXW") == 0 && !list[0]->Launch())
      StepFailed("Unable to launch:" + list[0]->GetDescription() + "\n\n");
    // A single component that is not YXW is neither launched nor reported, yet the run still ends.
    return FALSE;
  }
  return TRUE;
}

// Matches by exact product code only, without the template-name match used elsewhere, and handles
// every match.
void CServiceManagerApp::UnconfigureProduct(CString code) {
  OwnedList list;
  if (code.CompareNoCase("YDR") == 0) LoadHsvFolder(list, TRUE);
  else LoadAgentFolders(list);
  BOOL found = FALSE;
  for (INT_PTR i = 0; i < list.GetSize(); ++i) {
    CServiceConfigObject* c = list[i];
    if (c->GetProductCode().CompareNoCase(code) != 0) continue;
    found = TRUE;
    if (!c->HasService()) {
      WriteLogLine("Product:" + c->GetDescription() + " was not configured.\n\n");
      continue;
    }
    if (!MayConfigure()) {
      StepFailed("Unable to unconfigure product:" + c->GetDescription() + " (access denied)\n\n");
      continue;
    }
    c->Unconfigure();
    // Success is judged by checking HasService again after the call.
    if (c->HasService()) StepFailed("Unable to unconfigure product:" + c->GetDescription() + "\n\n");
    else WriteLogLine("Unconfigured product:" + c->GetDescription() + "\n\n");
  }
  if (!found) WriteLogLine("Product not found");
}

// The wait letter maps S to 0 and L to 2, both without case; any other value gives 1.
void CServiceManagerApp::SeedResidentHsv(const CStringArray* products, CString waitLetter, DWORD dataMode) {
  if (m_dirs.strHsv.IsEmpty()) return;
  OwnedList list;
  LoadHsvFolder(list, FALSE);
  if (list.GetSize() == 0 || !list[0]->IsHsv()) return;
  int wait = 1;
  if (waitLetter.CompareNoCase("S") == 0) wait = 0;
  else if (waitLetter.CompareNoCase("L") == 0) wait = 2;
  CWaitCursor cursor;
  list[0]->SeedDatabase(m_dirs.strHsv, m_dirs.strVpqs, m_dirs.strWks, products, wait, dataMode);
}

// Two levels up from the program file, then HSV: "C:\Varnix\SVCDESK\app.exe" gives
// "C:\Varnix\HSV". A path with fewer than two backslashes, such as "C:\app.exe", returns empty
// without trying the service.
CString CServiceManagerApp::FindResidentHsvDirectory() {
  CString program = GetProgramPath();
  int last = program.ReverseFind('\\');
  CString root = last >= 0 ? program.Left(last) : CString();
  last = root.ReverseFind('\\');
  root = last >= 0 ? root.Left(last) : CString();
  if (root.IsEmpty()) return CString();
  CString hsv = root + "\\HSV";
  DWORD attributes = platform::GetFileAttributes(hsv.str());
  if (attributes != platform::INVALID_FILE_ATTRIBUTES && (attributes & platform::FILE_ATTRIBUTE_DIRECTORY)) return hsv;
  // When the candidate is missing or not a directory, the folder of the HSV1 service's image is
  // used.
  return GetServiceImageDirectory("HSV1");
}
