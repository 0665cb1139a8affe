/*
 * Opens a modal CServiceInfoDialog on a one-entry file list holding path, passing the given title
 * and closeOnly flag unchanged.
 */
#include "svcdesk/core/trace_dialogs/service_info_dialog.h"
#include "svcdesk/servers/internal/seed_run.h"

void ShowSeedSummaryWindow(const CString& path, const CString& title, BOOL closeOnly) {
  CStringArray files;
  files.Add(path);
  CServiceInfoDialog dlg(files, nullptr, title, closeOnly, nullptr);
  dlg.DoModal();
}
