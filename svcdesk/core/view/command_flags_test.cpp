// Which commands the main view enables, by selection, user group and busy state.
#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>
#include <vector>

#include "svcdesk/components/client_object.h"
#include "svcdesk/components/java_app_object.h"
#include "svcdesk/core/service_config_object.h"
#include "svcdesk/core/view/command_flags.h"
#include "tests/support/files.h"
#include "tests/support/test_root.h"

namespace {

// A component of a given kind, as the factory's classes answer.
class Kind : public CServiceConfigObject {
 public:
  // Sets the product code and service state directly; the public fields below answer the
  // overridden classification calls, and the chained setters mark the remaining properties.
  Kind(const char* product, bool configured) {
    m_strProductCode = product;
    m_bHasService = configured;
  }
  BOOL IsHsv() override { return hsv; }
  BOOL IsService() override { return service; }
  BOOL IsJavaComponent() override { return java; }
  BOOL IsStandAloneOnly() override { return standAlone; }
  BOOL IsPlainApplication() override { return plain; }
  Kind& NoConfigure() { m_bNoConfigure = TRUE; return *this; }
  Kind& StartupParms() { m_bHasStartupParms = TRUE; return *this; }
  Kind& SS() { m_bSSFlag = TRUE; return *this; }
  Kind& Instance() { m_bIsInstance = TRUE; return *this; }
  // By default a row is a non-HSV service that is neither Java, stand-alone only nor a plain
  // application.
  BOOL hsv = FALSE, service = TRUE, java = FALSE, standAlone = FALSE, plain = FALSE;
};

using Ids = std::set<UINT>;
// Enabled with no selection for an administrator, while idle.
const Ids kAlways = {ID_SVC_REFRESH, ID_SVC_NETWORK_ADAPTER, ID_SVC_HSV_MODE, ID_SVC_USER_OPTIONS,
                     ID_SVC_SEED_HSV, ID_SVC_DELETE_HSV_DATA};
// Every command id, so that each test compares the full enabled set, not just the ids it names.
const UINT kAllCommands[] = {
    ID_SVC_START, ID_SVC_STOP, ID_SVC_RECYCLE, ID_SVC_CHANGE_STARTUP, ID_SVC_STARTUP_PARMS, ID_SVC_SET_DEFAULTS,
    ID_SVC_CONFIGURE, ID_SVC_CREATE_INSTANCE, ID_SVC_RECONFIGURE, ID_SVC_CONFIGURE_ADVANCED, ID_SVC_UNCONFIGURE,
    ID_SVC_REMOVE_INSTANCE, ID_SVC_VPQS_INTERFACES, ID_SVC_EDIT_TRACE, ID_SVC_VIEW_TRACE_LOG, ID_SVC_EDIT_VARIABLES,
    ID_SVC_EDIT_ENV, ID_SVC_NETWORK_ADAPTER, ID_SVC_SEED_HSV, ID_SVC_DELETE_HSV_DATA, ID_SVC_SOAP_HUBS,
    ID_SVC_BACKUP_REGISTRY, ID_SVC_BUILD_VPQS_DB, ID_SVC_FTP_CATALOG, ID_SVC_VIEW_PROCESSES, ID_SVC_BROWSE_SETTINGS,
    ID_SVC_ABOUT_SERVICES, ID_SVC_CONFIGURE_JAVA_APP, ID_SVC_CONFIGURE_JAVA, ID_SVC_USER_OPTIONS, ID_SVC_HSV_MODE,
    ID_SVC_REFRESH};

// Computes the flags once and asks each command's rule; firstSelectedIsYzc is set from the first
// row, as the view's context would set it.
Ids Enabled(const std::vector<CServiceConfigObject*>& selection, QmgCommandContext ctx) {
  QmgCommandFlags flags = ComputeCommandFlags(selection);
  if (!selection.empty()) ctx.firstSelectedIsYzc = selection.front()->GetProductCode() == "YZC";
  Ids on;
  for (UINT id : kAllCommands)
    if (IsCommandEnabled(id, flags, ctx)) on.insert(id);
  return on;
}

// The union of two id sets.
Ids Plus(Ids base, const Ids& more) {
  base.insert(more.begin(), more.end());
  return base;
}

TEST(CommandEnabling, BySelectionForAnIdleAdministrator) {
  vxtest::TestRoot root;
  // Each row stands for one kind of component; the lines below set what the constructor does not.
  Kind configured("YOE", true), unconfigured("YOQ", false), hsv("YHS", true), hsvNew("YHS", false), client("YXN", false),
      ykt("YKT", true), yzc("YZC", true), javaApp("YXW", false), plainJava("YJX", false), db("YBH", true);
  hsv.hsv = hsvNew.hsv = TRUE;
  javaApp.service = plainJava.service = FALSE;
  javaApp.java = plainJava.java = TRUE;
  plainJava.plain = TRUE;
  // A plain application that is also an instance can both create and remove instances.
  plainJava.Instance();
  configured.StartupParms();
  // What a single configured service row enables for an administrator: Start but not Stop, plus
  // the editors and Browse.
  const Ids kConfiguredAgent = {ID_SVC_START,       ID_SVC_CHANGE_STARTUP, ID_SVC_UNCONFIGURE, ID_SVC_RECONFIGURE,
                                ID_SVC_EDIT_TRACE,  ID_SVC_VIEW_TRACE_LOG, ID_SVC_BROWSE_SETTINGS, ID_SVC_EDIT_ENV,
                                ID_SVC_EDIT_VARIABLES, ID_SVC_ABOUT_SERVICES};
  // Traced through the rules: the browser client is unconfigured, yet its YXN step turns on Start
  // and Reconfigure and clears Configure; the desktop client, a non-service Java row, loses About;
  // with several rows, one unconfigured row blocks Reconfigure, one configured row blocks
  // Configure, and an HSV row blocks Reconfigure.
  struct Case {
    const char* name;
    std::vector<CServiceConfigObject*> selection;
    Ids want;
  } cases[] = {
      {"none", {}, kAlways},
      {"a configured agent", {&configured}, Plus(Plus(kAlways, kConfiguredAgent), {ID_SVC_STARTUP_PARMS})},
      {"an unconfigured agent", {&unconfigured}, Plus(kAlways, {ID_SVC_CONFIGURE, ID_SVC_ABOUT_SERVICES})},
      {"a configured management server", {&hsv}, Plus(kAlways, kConfiguredAgent)},
      {"an unconfigured management server", {&hsvNew}, Plus(kAlways, {ID_SVC_CONFIGURE, ID_SVC_ABOUT_SERVICES})},
      {"the browser client", {&client},
       Plus(kAlways, {ID_SVC_START, ID_SVC_RECONFIGURE, ID_SVC_EDIT_VARIABLES, ID_SVC_EDIT_TRACE, ID_SVC_VIEW_TRACE_LOG,
                      ID_SVC_BROWSE_SETTINGS, ID_SVC_EDIT_ENV, ID_SVC_ABOUT_SERVICES})},
      {"YKT: no trace, variables or ENV file", {&ykt},
       Plus(kAlways, {ID_SVC_START, ID_SVC_CHANGE_STARTUP, ID_SVC_UNCONFIGURE, ID_SVC_RECONFIGURE, ID_SVC_BROWSE_SETTINGS,
                      ID_SVC_ABOUT_SERVICES})},
      {"YZC: the trace log stays", {&yzc},
       Plus(kAlways, {ID_SVC_START, ID_SVC_CHANGE_STARTUP, ID_SVC_UNCONFIGURE, ID_SVC_RECONFIGURE, ID_SVC_VIEW_TRACE_LOG,
                      ID_SVC_BROWSE_SETTINGS, ID_SVC_EDIT_ENV, ID_SVC_EDIT_VARIABLES, ID_SVC_ABOUT_SERVICES})},
      {"the portal's desktop client", {&javaApp},
       Plus(kAlways, {ID_SVC_CONFIGURE_JAVA, ID_SVC_CONFIGURE_JAVA_APP, ID_SVC_BROWSE_SETTINGS, ID_SVC_CONFIGURE,
                      ID_SVC_START, ID_SVC_EDIT_VARIABLES, ID_SVC_EDIT_TRACE, ID_SVC_VIEW_TRACE_LOG, ID_SVC_EDIT_ENV})},
      {"a plain Java application", {&plainJava},
       Plus(kAlways, {ID_SVC_CONFIGURE_JAVA, ID_SVC_CONFIGURE_JAVA_APP, ID_SVC_START, ID_SVC_EDIT_VARIABLES,
                      ID_SVC_EDIT_TRACE, ID_SVC_VIEW_TRACE_LOG, ID_SVC_EDIT_ENV, ID_SVC_CREATE_INSTANCE,
                      ID_SVC_REMOVE_INSTANCE})},
      {"configured and unconfigured agents", {&configured, &unconfigured},
       Plus(kAlways, {ID_SVC_START, ID_SVC_STOP, ID_SVC_RECYCLE, ID_SVC_CHANGE_STARTUP, ID_SVC_UNCONFIGURE,
                      ID_SVC_ABOUT_SERVICES})},
      {"two configured agents", {&configured, &db},
       Plus(kAlways, {ID_SVC_START, ID_SVC_STOP, ID_SVC_RECYCLE, ID_SVC_CHANGE_STARTUP, ID_SVC_UNCONFIGURE,
                      ID_SVC_RECONFIGURE, ID_SVC_ABOUT_SERVICES})},
      {"two configured agents and a management server", {&configured, &db, &hsv},
       Plus(kAlways, {ID_SVC_START, ID_SVC_STOP, ID_SVC_RECYCLE, ID_SVC_CHANGE_STARTUP, ID_SVC_UNCONFIGURE,
                      ID_SVC_ABOUT_SERVICES})},
      {"two unconfigured agents", {&unconfigured, &client}, Plus(kAlways, {ID_SVC_CONFIGURE, ID_SVC_ABOUT_SERVICES})},
  };
  // An idle administrator without HSV mode, so Configure Advanced and Set Defaults stay off
  // throughout the table.
  QmgCommandContext admin;
  admin.admin = true;
  for (const Case& c : cases) EXPECT_EQ(Enabled(c.selection, admin), c.want) << c.name;

  // HSV mode adds Set Defaults and, for what can be configured afresh, Configure Advanced.
  QmgCommandContext hsvMode = admin;
  hsvMode.hsvMode = true;
  // An unconfigured agent gets Configure Advanced; an unconfigured HSV row does not.
  EXPECT_EQ(Enabled({&unconfigured}, hsvMode),
            Plus(kAlways, {ID_SVC_CONFIGURE, ID_SVC_CONFIGURE_ADVANCED, ID_SVC_ABOUT_SERVICES, ID_SVC_SET_DEFAULTS}));
  EXPECT_EQ(Enabled({&hsvNew}, hsvMode), Plus(kAlways, {ID_SVC_CONFIGURE, ID_SVC_ABOUT_SERVICES, ID_SVC_SET_DEFAULTS}));
  // The marks set from here on stay on the rows for the rest of the test. Two no-configure rows
  // take the several-rows path, where any no-configure row drops Configure Advanced.
  unconfigured.NoConfigure();
  EXPECT_EQ(Enabled({&unconfigured, &unconfigured}, hsvMode),
            Plus(kAlways, {ID_SVC_CONFIGURE, ID_SVC_ABOUT_SERVICES, ID_SVC_SET_DEFAULTS}));
  // SS clears configuring and editing, and View Trace Log goes with Edit Trace, while Start,
  // Change Startup, Browse and Startup Parms remain.
  configured.SS();
  EXPECT_EQ(Enabled({&configured}, admin),
            Plus(kAlways, {ID_SVC_START, ID_SVC_CHANGE_STARTUP, ID_SVC_BROWSE_SETTINGS, ID_SVC_STARTUP_PARMS,
                           ID_SVC_ABOUT_SERVICES}));
}

// The portal's own client classes, loaded from their files, as the view lists them.
TEST(CommandEnabling, RealJavaAndBrowserClientRows) {
  vxtest::TestRoot root;
  // Both Java files share these identity sections; only the template file adds the "[Java
  // Instance]" section.
  const std::string identity = "[Identity]\r\nVrxTask=Java_YXW\r\nVrxProd=YXW\r\nYcqDesc=Varnix Desktop Client\r\n"
                               "YcqVers=V196\r\n\r\n[Launch Application]\r\nyxw.bat\r\n";
  vxtest::WriteFile(root.Drive() / "VPQ/yxwapp.ini", identity + "[Java Instance]\r\n");
  vxtest::WriteFile(root.Drive() / "VPQ/yxw_Salesapp.ini", identity);
  vxtest::WriteFile(root.Drive() / "BRW/yxnapp.ini",
                    "[Identity]\r\nVrxTask=YXN\r\nVrxProd=YXN\r\nYcqDesc=Varnix Browser Client\r\nYcqVers=V196\r\n");
  CJavaAppObject instanceTemplate("C:\\VPQ\\yxwapp.ini", FALSE), sales("C:\\VPQ\\yxw_Salesapp.ini", FALSE);
  CClientObject client("C:\\BRW\\yxnapp.ini");
  // A Java application counts as configured from construction: Reconfigure, never Configure.
  const Ids kJava = {ID_SVC_CONFIGURE_JAVA, ID_SVC_CONFIGURE_JAVA_APP, ID_SVC_BROWSE_SETTINGS, ID_SVC_RECONFIGURE,
                     ID_SVC_START,          ID_SVC_EDIT_VARIABLES,     ID_SVC_EDIT_TRACE,      ID_SVC_VIEW_TRACE_LOG,
                     ID_SVC_EDIT_ENV};
  struct Case {
    const char* name;
    CServiceConfigObject* row;
    Ids want;
  } cases[] = {
      {"the desktop client's instance template: new instances, not removed", &instanceTemplate,
       Plus(Plus(kAlways, kJava), {ID_SVC_CREATE_INSTANCE})},
      {"an instance of it: removed as a whole", &sales, Plus(Plus(kAlways, kJava), {ID_SVC_REMOVE_INSTANCE})},
      {"the browser client", &client,
       Plus(kAlways, {ID_SVC_START, ID_SVC_RECONFIGURE, ID_SVC_EDIT_VARIABLES, ID_SVC_EDIT_TRACE, ID_SVC_VIEW_TRACE_LOG,
                      ID_SVC_BROWSE_SETTINGS, ID_SVC_EDIT_ENV, ID_SVC_ABOUT_SERVICES})},
  };
  QmgCommandContext admin;
  admin.admin = true;
  // Each row is tried as the only selection.
  for (const Case& c : cases) EXPECT_EQ(Enabled({c.row}, admin), c.want) << c.name;
}

TEST(CommandEnabling, ByUserGroupAndBusyState) {
  vxtest::TestRoot root;
  // Two configured rows, neither of them HSV.
  Kind a("YOE", true), b("YOQ", true);
  QmgCommandContext power;
  power.powerUser = true;
  // A power user gets Start, Stop, Recycle and the HSV data commands, but nothing that needs
  // admin, so no Change Startup, Unconfigure or Reconfigure.
  EXPECT_EQ(Enabled({&a, &b}, power),
            (Ids{ID_SVC_START, ID_SVC_STOP, ID_SVC_RECYCLE, ID_SVC_ABOUT_SERVICES, ID_SVC_SEED_HSV,
                 ID_SVC_DELETE_HSV_DATA, ID_SVC_REFRESH, ID_SVC_NETWORK_ADAPTER, ID_SVC_HSV_MODE, ID_SVC_USER_OPTIONS}));
  QmgCommandContext user;
  // A plain user keeps only the commands with no rights check, so Start is gone.
  EXPECT_EQ(Enabled({&a}, user),
            (Ids{ID_SVC_EDIT_TRACE, ID_SVC_VIEW_TRACE_LOG, ID_SVC_BROWSE_SETTINGS, ID_SVC_EDIT_ENV,
                 ID_SVC_EDIT_VARIABLES, ID_SVC_ABOUT_SERVICES, ID_SVC_REFRESH, ID_SVC_NETWORK_ADAPTER, ID_SVC_HSV_MODE,
                 ID_SVC_USER_OPTIONS}));
  // While a worker action runs only what needs no idle view stays.
  QmgCommandContext busy;
  busy.admin = true;
  busy.busy = true;
  busy.backupToolPresent = busy.processViewerPresent = busy.vpqsFolderExists = true;
  busy.portalServerListed = true;
  busy.portalServerRelease = 190;
  busy.soapServerHsv = true;
  // While busy, only the commands whose rules skip the idle check remain.
  EXPECT_EQ(Enabled({&a}, busy), (Ids{ID_SVC_USER_OPTIONS, ID_SVC_BACKUP_REGISTRY, ID_SVC_VIEW_PROCESSES,
                                      ID_SVC_FTP_CATALOG}));
  busy.busy = false;
  // Idle with no selection, release 190 passes the 180 mark for Build, and the SOAP and interface
  // commands follow their context facts.
  EXPECT_EQ(Enabled({}, busy), Plus(kAlways, {ID_SVC_BACKUP_REGISTRY, ID_SVC_VIEW_PROCESSES, ID_SVC_FTP_CATALOG,
                                              ID_SVC_BUILD_VPQS_DB, ID_SVC_SOAP_HUBS, ID_SVC_VPQS_INTERFACES}));
  busy.portalServerRelease = 170;
  // Release 170 is below the 180 mark.
  EXPECT_EQ(Enabled({}, busy).count(ID_SVC_BUILD_VPQS_DB), 0u);
  // The digits after the first character are read; a bare "V" gives 0.
  EXPECT_EQ(ReleaseNumber("V195"), 195);
  EXPECT_EQ(ReleaseNumber("V"), 0);
  EXPECT_EQ(ReleaseNumber(""), -1);
}

}  // namespace
