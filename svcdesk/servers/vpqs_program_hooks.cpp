// The portal server's dialogs for the program's batch steps.
#include "svcdesk/servers/vpqs_program_hooks.h"

#include "svcdesk/core/app/batch_dialogs.h"
#include "svcdesk/servers/vpqs_connection_dialogs.h"

// Copies the current hooks, replaces only the portal protocols entry and stores the set back, so
// other hooks stay; the lambda passes DoModal's result on.
void InstallPortalServerHooks() {
  BatchDialogHooks hooks = GetBatchDialogHooks();
  hooks.vpqsProtocols = [](const CString& title, CServiceConfigObject* portal, CConnectionSettings& settings) {
    CVpqsProtocolsDialog dlg(title, nullptr, portal, &settings, TRUE, FALSE);
    return dlg.DoModal();
  };
  SetBatchDialogHooks(hooks);
}
