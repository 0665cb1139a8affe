// Built into the program's library (vxsvdapp): it reaches the application object.
#include "svcdesk/servers/seed_program_hooks.h"

#include "svcdesk/core/app/batch_dialogs.h"
#include "svcdesk/core/app/batch_log.h"
#include "svcdesk/core/app/service_manager_app.h"
#include "svcdesk/servers/nonresident_hsv_object.h"
#include "svcdesk/servers/nonresident_node_dialog.h"
#include "svcdesk/servers/seed_host.h"
#include "svcdesk/servers/seed_location_dialogs.h"

void InstallSeedingHooks() {
  SeedHost host;
  // Reads FALSE when there is no application object.
  host.seedDataOption = [] {
    CServiceManagerApp* app = GetServiceManagerApp();
    return app ? app->m_bSeedDataOption : FALSE;
  };
  host.writeLogLine = [](const CString& text) { WriteLogLine(text); };
  SetSeedHost(host);

  // The hooks are read, changed and set back, so the other batch hooks stay installed.
  BatchDialogHooks hooks = GetBatchDialogHooks();
  hooks.seedLocation = [](BOOL foundHere, const CString& title, BOOL& thisComputer) {
    CSeedLocationDialog dlg(foundHere, FALSE, FALSE, title, nullptr);
    INT_PTR result = dlg.DoModal();
    // thisComputer is written only on IDOK; the dialog's result is returned either way.
    if (result == IDOK) thisComputer = dlg.m_bThisComputer;
    return result;
  };
  hooks.seedNonResident = [](DWORD dataMode, const CString& hsvDir, const CString& vpqsDir, const CString& wksDir,
                             BOOL askNode, const CString& programDir) {
    // The object keeps the address of kind, which lives until SeedDatabase returns.
    int kind = int(dataMode);
    CNonResidentHsvObject server(&kind, hsvDir, vpqsDir, wksDir);
    if (askNode) {
      CNonResidentNodeDialog node(programDir, nullptr);
      node.SetServerObject(&server);
      // A cancelled node dialog ends the hook without seeding.
      if (node.DoModal() != IDOK) return;
    }
    server.SeedDatabase(nullptr);
  };
  SetBatchDialogHooks(hooks);
}
