// Which commands of the main list view are enabled: the command-enable flags worked out
// from the selected rows, and each command's rule over those flags, the busy state, HSV
// mode and the user's groups.
//
//   QmgCommandFlags flags = ComputeCommandFlags(selectedComponents);
//   QmgCommandContext ctx{busy, g_bServerMode, g_bIsAdministrator, g_bIsPowerUser};
//   bool on = IsCommandEnabled(ID_SVC_START, flags, ctx);
#pragma once

#include <vector>

#include "framework/afxwin.h"

class CServiceConfigObject;

// Command ids of the view's command table.
constexpr UINT ID_SVC_START = 32684, ID_SVC_STOP = 32683, ID_SVC_RECYCLE = 32700, ID_SVC_CHANGE_STARTUP = 32679,
               ID_SVC_STARTUP_PARMS = 32701, ID_SVC_SET_DEFAULTS = 32674, ID_SVC_CONFIGURE = 32673,
               ID_SVC_CREATE_INSTANCE = 32693, ID_SVC_RECONFIGURE = 32692, ID_SVC_CONFIGURE_ADVANCED = 32678,
               ID_SVC_UNCONFIGURE = 32676, ID_SVC_REMOVE_INSTANCE = 32694, ID_SVC_VPQS_INTERFACES = 32727,
               ID_SVC_EDIT_TRACE = 32682, ID_SVC_VIEW_TRACE_LOG = 32704, ID_SVC_EDIT_VARIABLES = 32705,
               ID_SVC_EDIT_ENV = 32703, ID_SVC_NETWORK_ADAPTER = 32689, ID_SVC_SEED_HSV = 32686,
               ID_SVC_DELETE_HSV_DATA = 32715, ID_SVC_SOAP_HUBS = 32721, ID_SVC_BACKUP_REGISTRY = 32725,
               ID_SVC_BUILD_VPQS_DB = 32720, ID_SVC_FTP_CATALOG = 32716, ID_SVC_VIEW_PROCESSES = 32726,
               ID_SVC_BROWSE_SETTINGS = 32690, ID_SVC_ABOUT_SERVICES = 32685, ID_SVC_CONFIGURE_JAVA_APP = 32707,
               ID_SVC_CONFIGURE_JAVA = 57638, ID_SVC_USER_OPTIONS = 32691, ID_SVC_HSV_MODE = 32698,
               ID_SVC_REFRESH = 32695;

struct QmgCommandFlags {
  bool canConfigure = false;
  bool canConfigureAdvanced = false;
  bool canReconfigure = false;
  bool canUnconfigure = false;
  bool canStart = false;
  bool canStop = false;
  bool canChangeStartup = false;
  bool canEditTrace = false;
  bool canBrowse = false;
  bool canAbout = false;
  bool canCreateInstance = false;
  bool canRemoveInstance = false;
  bool busy = false;
  bool canChangeStartupParms = false;
  bool canEditEnv = false;
  bool canEditVariables = false;
  bool selIsHsv = false;
  bool selIsPortalServer = false;
  bool selIsJava = false;
  bool canConfigureJavaApp = false;
  bool canSetNetworkAdapter = false;
  bool canToggleHsvMode = false;
};

// The flags for a selection (in row order); busy is left FALSE.
QmgCommandFlags ComputeCommandFlags(const std::vector<CServiceConfigObject*>& selected);

// What the rules read besides the flags.
struct QmgCommandContext {
  bool busy = false;
  bool hsvMode = false;
  bool admin = false;
  bool powerUser = false;
  bool firstSelectedIsYzc = false;    // View Trace Log of the message editor
  bool vpqsFolderExists = false;      // FTP Catalog and Attribute files
  bool portalServerListed = false;    // a YPL component in the list
  int portalServerRelease = 0;        // its release number
  bool soapServerHsv = false;         // a management server with the SOAP server beside it
  bool backupToolPresent = false;     // ycqregbu.exe in the program folder
  bool processViewerPresent = false;  // ycqviewer.exe in the program folder
};

bool IsCommandEnabled(UINT id, const QmgCommandFlags& flags, const QmgCommandContext& ctx);

// The release number of a release level: the digits after its first character ("V350" 350).
int ReleaseNumber(const CString& releaseLevel);
