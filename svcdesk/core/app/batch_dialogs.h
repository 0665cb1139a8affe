// The dialogs and the other-computer seeding that batch steps open, installed by the
// libraries that define them. A dialog that is not installed answers IDCANCEL, so its step
// takes its Cancel road.
//
//   BatchDialogHooks hooks = GetBatchDialogHooks();
//   hooks.hsvConfig = [](CHsvSettings& s, CServiceConfigObject* hsv) { ... return IDOK; };
//   SetBatchDialogHooks(hooks);
#pragma once

#include <functional>

#include "svcdesk/core/service_config_object.h"

struct BatchDialogHooks {
  // The agent protocols dialog in its defaults form.
  std::function<INT_PTR(CConnectionSettings& settings, const CString& title, BOOL secondaryAllowed)> agentDefaults;
  // The management-server configuration dialog.
  std::function<INT_PTR(CHsvSettings& settings, CServiceConfigObject* hsv)> hsvConfig;
  // The portal-server protocols dialog in its batch form.
  std::function<INT_PTR(const CString& title, CServiceConfigObject* portalServer, CConnectionSettings& settings)>
      vpqsProtocols;
  // The seed-location question; thisComputer receives the choice after IDOK.
  std::function<INT_PTR(BOOL foundHere, const CString& title, BOOL& thisComputer)> seedLocation;
  // Seeds the management server of another computer: creates its object from the data mode
  // and the three folders, asks for its node first when askNode is set (the program folder
  // names the dialog's resources), seeds, and deletes the object.
  std::function<void(DWORD dataMode, const CString& hsvDir, const CString& vpqsDir, const CString& wksDir,
                     BOOL askNode, const CString& programDir)>
      seedNonResident;
};

const BatchDialogHooks& GetBatchDialogHooks();
void SetBatchDialogHooks(const BatchDialogHooks& hooks);
