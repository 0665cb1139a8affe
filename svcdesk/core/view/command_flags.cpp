/*
 * ComputeCommandFlags turns the selected rows into QmgCommandFlags, and IsCommandEnabled combines
 * one command's flag with the busy state, HSV mode, the user's rights and the tool facts in
 * QmgCommandContext. An empty selection sets only the network adapter and HSV mode toggles. A
 * single row goes through SingleService, or through SingleJavaApplication for a non-service Java
 * component, while any other non-service row gets only About beyond those toggles. Several rows
 * are folded into "any" flags, so one unconfigured, HSV, no-configure or SS row can switch a
 * command off for the whole selection. No state is kept between calls.
 */
#include "svcdesk/core/view/command_flags.h"

#include <cstdlib>

#include "svcdesk/core/service_config_object.h"

namespace {

// Product codes compare without regard to case.
bool Is(CServiceConfigObject* c, const char* code) { return c->GetProductCode().CompareNoCase(code) == 0; }

void SingleJavaApplication(CServiceConfigObject* c, QmgCommandFlags& f) {
  f.selIsJava = f.canConfigureJavaApp = true;
  if (Is(c, "YXW")) {
    f.canBrowse = true;
    if (c->HasService()) f.canReconfigure = true;
    else f.canConfigure = true;
  }
  // About is switched off here even though ComputeCommandFlags set it before the call.
  f.canConfigureAdvanced = f.canAbout = false;
  f.canStart = f.canEditVariables = f.canEditTrace = f.canEditEnv = true;
  f.canCreateInstance = c->IsInstance();
  f.canRemoveInstance = c->IsPlainApplication();
}

// The checks run in order, and later ones override earlier ones: a stand-alone-only row loses
// Configure Advanced and, unless it is YKT, Reconfigure; SS clears configuring and editing; YKT
// then drops the editors, and YXN switches Start, Reconfigure and the editors on and Configure
// off, even where earlier steps cleared them.
void SingleService(CServiceConfigObject* c, QmgCommandFlags& f) {
  f.canRemoveInstance = c->HasInstanceTemplate() || (c->IsDatabaseAgent() && !c->IsInactive());
  f.canCreateInstance = c->IsInstance();
  f.selIsHsv = c->IsHsv();
  f.selIsPortalServer = Is(c, "YPL");
  f.selIsJava = c->IsJavaComponent();
  if (c->HasService()) {
    f.canReconfigure = f.canUnconfigure = f.canEditTrace = f.canBrowse = f.canChangeStartup = f.canEditEnv =
        f.canEditVariables = true;
    if (c->IsRunning()) f.canStop = true;
    else f.canStart = true;
    f.canChangeStartupParms = c->HasStartupParms();
  } else {
    f.canConfigure = true;
    f.canConfigureAdvanced = !c->IsHsv();
  }
  if (c->IsStandAloneOnly()) {
    f.canConfigureAdvanced = false;
    if (!Is(c, "YKT")) f.canReconfigure = false;
  }
  if (c->IsSS())
    f.canConfigure = f.canUnconfigure = f.canEditEnv = f.canEditVariables = f.canEditTrace = f.canReconfigure = false;
  if (Is(c, "YKT")) {
    f.canEditTrace = f.canEditVariables = f.canEditEnv = false;
    return;
  }
  if (Is(c, "YXN")) {
    f.canStart = f.canReconfigure = f.canEditVariables = f.canEditTrace = f.canBrowse = f.canEditEnv = true;
    f.canConfigure = f.canConfigureAdvanced = false;
    return;
  }
  // YZC loses only trace editing; View Trace Log stays on through the context's
  // firstSelectedIsYzc.
  if (Is(c, "YZC")) f.canEditTrace = false;
}

}  // namespace

int ReleaseNumber(const CString& releaseLevel) {
  // "V195" gives 195; a level of one character or none gives 0, and atoi also gives 0 when no
  // digits follow.
  return releaseLevel.GetLength() > 1 ? std::atoi(releaseLevel.Mid(1).GetString()) : 0;
}

QmgCommandFlags ComputeCommandFlags(const std::vector<CServiceConfigObject*>& selected) {
  QmgCommandFlags f;
  f.canSetNetworkAdapter = f.canToggleHsvMode = true;
  if (selected.empty()) return f;
  f.canAbout = true;
  if (selected.size() == 1) {
    CServiceConfigObject* c = selected.front();
    if (!c->IsService()) {
      if (c->IsJavaComponent()) SingleJavaApplication(c, f);
      return f;
    }
    SingleService(c, f);
    return f;
  }
  bool anyHsv = false, anyConfigured = false, anyUnconfigured = false, anyNoConfigure = false, anySs = false;
  for (CServiceConfigObject* c : selected) {
    anyHsv |= c->IsHsv() != FALSE;
    // A row with a service counts as configured unless it is an orphan instance that is not HSV;
    // the conditional then picks which of the two flags to set.
    bool configured = c->HasService() && (c->IsHsv() || !c->IsOrphanInstance());
    (configured ? anyConfigured : anyUnconfigured) = true;
    anyNoConfigure |= c->IsNoConfigure() != FALSE;
    anySs |= c->IsSS() != FALSE;
  }
  if (anyConfigured) {
    f.canStop = f.canStart = f.canChangeStartup = f.canUnconfigure = true;
    // Reconfigure needs every row configured and none HSV or marked no-configure, so adding an HSV
    // row to two configured agents turns it off.
    f.canReconfigure = !anyUnconfigured && !anyHsv && !anyNoConfigure;
  }
  // Configure needs every row unconfigured and none HSV; Configure Advanced further needs no
  // no-configure row.
  if (!anyConfigured && anyUnconfigured && !anyHsv) {
    f.canConfigure = true;
    f.canConfigureAdvanced = !anyNoConfigure;
  }
  if (anySs)
    f.canConfigure = f.canUnconfigure = f.canEditEnv = f.canEditVariables = f.canEditTrace = f.canReconfigure = false;
  return f;
}

bool IsCommandEnabled(UINT id, const QmgCommandFlags& f, const QmgCommandContext& ctx) {
  // Most commands need an idle view. Admin-only commands need admin, while Start, Stop, Recycle
  // and the HSV data commands also accept a power user. Backup Registry, View Processes, FTP
  // Catalog and User Options ignore the busy state.
  const bool idle = !ctx.busy;
  const bool admin = ctx.admin, operatorRights = ctx.admin || ctx.powerUser;
  switch (id) {
    case ID_SVC_ABOUT_SERVICES: return f.canAbout && idle;
    case ID_SVC_CONFIGURE: return f.canConfigure && idle && admin;
    case ID_SVC_CONFIGURE_ADVANCED: return ctx.hsvMode && f.canConfigureAdvanced && idle && admin;
    case ID_SVC_SET_DEFAULTS: return ctx.hsvMode && idle;
    case ID_SVC_UNCONFIGURE: return f.canUnconfigure && idle && admin;
    case ID_SVC_CHANGE_STARTUP: return f.canChangeStartup && idle && admin;
    case ID_SVC_SEED_HSV:
    case ID_SVC_DELETE_HSV_DATA: return operatorRights && idle;
    case ID_SVC_START: return f.canStart && idle && operatorRights;
    case ID_SVC_STOP:
    case ID_SVC_RECYCLE: return f.canStop && idle && operatorRights;
    case ID_SVC_EDIT_TRACE: return f.canEditTrace && idle;
    case ID_SVC_VIEW_TRACE_LOG: return (ctx.firstSelectedIsYzc || f.canEditTrace) && idle;
    case ID_SVC_BROWSE_SETTINGS: return f.canBrowse && idle;
    case ID_SVC_RECONFIGURE: return f.canReconfigure && idle && admin;
    case ID_SVC_CREATE_INSTANCE: return f.canCreateInstance && idle;
    case ID_SVC_REMOVE_INSTANCE: return f.canRemoveInstance && idle;
    case ID_SVC_REFRESH: return idle;
    case ID_SVC_STARTUP_PARMS: return f.canChangeStartupParms && idle;
    case ID_SVC_EDIT_ENV: return f.canEditEnv && idle;
    case ID_SVC_EDIT_VARIABLES: return f.canEditVariables && idle;
    case ID_SVC_CONFIGURE_JAVA: return f.selIsJava && idle;
    case ID_SVC_NETWORK_ADAPTER: return f.canSetNetworkAdapter && idle;
    case ID_SVC_HSV_MODE: return f.canToggleHsvMode && idle;
    case ID_SVC_CONFIGURE_JAVA_APP: return f.canConfigureJavaApp && idle;
    case ID_SVC_FTP_CATALOG: return ctx.vpqsFolderExists;
    // A release of 190 passes this check; 170 does not.
    case ID_SVC_BUILD_VPQS_DB: return ctx.portalServerListed && ctx.portalServerRelease >= 180 && idle;
    case ID_SVC_SOAP_HUBS: return ctx.soapServerHsv && idle;
    case ID_SVC_BACKUP_REGISTRY: return ctx.backupToolPresent;
    case ID_SVC_VIEW_PROCESSES: return ctx.processViewerPresent;
    case ID_SVC_VPQS_INTERFACES: return ctx.portalServerListed && idle;
    case ID_SVC_USER_OPTIONS: return true;
    // Unknown ids stay disabled.
    default: return false;
  }
}
