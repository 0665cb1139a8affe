// The seeding of the management server installed on this computer.
#include "framework/afxwin.h"
#include "framework/file.h"
#include "platform/clock.h"
#include "platform/environment.h"
#include "platform/process.h"
#include "svcdesk/core/app_state.h"
#include "svcdesk/core/svchandle/process_terminator.h"
#include "svcdesk/servers/hsv_object.h"
#include "svcdesk/servers/internal/seed_run.h"
#include "svcdesk/servers/seed_files.h"
#include "svcdesk/servers/seed_host.h"

namespace {

// Wait after starting the server program in batch mode: the short wait for waitChoice 0, the long
// wait for any other value.
constexpr DWORD kShortWaitMs = 10000;
constexpr DWORD kLongWaitMs = 80000;
// Time limit passed to CProcessTerminator when ending a server program that this run started.
constexpr DWORD kCloseTimeoutMs = 1000;
// Program started from the server folder when a batch-mode seeding finds the server not running.
constexpr const char* kServerProgram = "yhbmain.exe";
// Values copied from the registry into this process's environment before the tool or the server
// program runs. Empty values are skipped, so an existing process variable of that name is left as
// it is.
constexpr const char* kSeedVariables[] = {"YNW_PORTS",  "YNW_GLBSITES", "YNW_FAMILIES", "YNW_PARTITIONFILE",
                                          "YNW_PARTITION", "HSV_NODEID", "YNWFC_ALIAS", "YNWFC_MODE",
                                          "YNWFC_TPNAME", "YHB_HUB"};

// Message texts registered under the IDs that this file and the shared seed run use.
const vx::ResourceRegistrar kResources(
    "svcdesk",
    {{IDS_SEED_HSV_NOT_RUNNING,
      "The Varnix Management Server is currently not running.\nIt will be started now so that the seed data operation "
      "can be performed."},
     {IDS_SEED_HSV_START_FAILED,
      "The Varnix Management Server failed to start.\nDetermine the cause of the failure and restart the HSV\nso that "
      "the seed data operation can be performed."},
     {IDS_SEED_NO_TOOL,
      "Unable to perform the seed data operation.\n\nCannot locate program YHBTSNS.EXE \nin the following directories: "
      "\n\n%s \n%s \n%s"},
     {IDS_UNSEED_NO_TOOL,
      "Unable to perform the delete seed data operation.\n\nCannot locate program YHBTSNS.EXE \nin the following "
      "directories: \n\n%s \n%s \n%s"},
     {IDS_SEED_NO_FILES,
      "Unable to perform the seed data operation.\n\nThe following directories do not contain the requested .sql "
      "files:\n\n%s \n%s \n%s"},
     {IDS_UNSEED_NO_FILES,
      "Unable to perform the delete seed data operation.\n\nThe following directories do not contain the requested "
      ".sql files:\n\n%s \n%s \n%s"},
     {IDS_SEED_PRODUCT_TITLE, " Select Product to Seed HSV"},
     {IDS_UNSEED_PRODUCT_TITLE, " Select Product to Unseed HSV"},
     {IDS_SEED_COMPLETE, "Seed data operation complete"},
     {IDS_UNSEED_COMPLETE, "Delete seed data operation complete"},
     {IDS_SEED_RECYCLE_QUESTION,
      "Seed data operation is complete! To implement the seed data changes,\nthe Varnix Management Server must be "
      "recycled.\n\nWould you like to do that now?"},
     {IDS_SEED_NONRESIDENT_RESTART,
      "Seed data operation is complete! To implement the seed data changes, the non-resident HSV must be stopped and "
      "then restarted."},
     {IDS_SEED_SUMMARY_MISSING, "The seed summary log %s could not be created; the results follow."}});

// Appends a backslash to a non-empty folder; an empty folder stays empty.
CString WithSlash(const CString& dir) { return dir.IsEmpty() ? dir : dir + "\\"; }

// Ends a program this run started, if there is one, and closes the handle in every case. An
// exception from the terminator is swallowed.
void CloseStartedProgram(platform::ProcessHandle& program) {
  if (!program.Valid()) return;
  try {
    CProcessTerminator end(program.Id(), kCloseTimeoutMs);
  } catch (...) {
    // It ended by itself or cannot be reached: nothing more to do.
  }
  program.Close();
}

}  // namespace

// Uses the kind stored by the current SeedDatabase call.
BOOL CHSVObject::FindSeedFiles(const CString& sqlDir, CStringArray& files, const CStringArray* products,
                               CFileTimeArray& times) {
  return FindSeedFilesOfKind(m_nSeedKind, sqlDir, files, products, times);
}

void CHSVObject::SetSeedEnvironment() {
  for (const char* name : kSeedVariables) {
    CString value = GetRegistryEnvValue(name);
    if (!value.IsEmpty()) platform::SetEnvironmentValue(name, value.str());
  }
}

// The tool gets three arguments: its own path, the seed file, and the node ID from the registry,
// or *HUB when there is none. The output path is the same one the runner lambda in SeedDatabase
// reports.
int CHSVObject::RunSeedTool(const CString& seedFile, const CString& componentDir, const CString& toolDir) {
  SetSeedEnvironment();
  platform::SetEnvironmentValue("SQLLIB", "SQLLIB");
  const CString node = GetRegistryEnvValue("HSV_NODEID");
  const CString output = SeedOutputPath(componentDir, "seed", seedFile);
  return RunSeedToolProcess({(toolDir + kSeedToolFile).str(), seedFile.str(), node.IsEmpty() ? "*HUB" : node.str()},
                            componentDir, output);
}

// An empty result text is neither counted nor written. Otherwise the result is counted and the
// text is appended to the summary when it is open.
void CHSVObject::FormatSeedResult(BOOL& anySucceeded, CStdioFile* summary, int result, BOOL& anyAlreadyExists,
                                  const CString& component, const CString& seedPath, const CString& outputPath) {
  CString text = SeedResultText(m_nSeedKind, result, component, seedPath, outputPath);
  if (text.IsEmpty()) return;
  NoteSeedResult(result, anySucceeded, anyAlreadyExists);
  if (summary && summary->IsOpen()) summary->WriteString(text.str().c_str());
}

BOOL CHSVObject::SeedDatabase(const CString& hsvDir, const CString& vpqsDir, const CString& wksDir,
                              const CStringArray* products, int waitChoice, DWORD seedKind) {
  // Without a service handle there is no executable path to take the server folder from.
  if (!m_pServiceHandle) return FALSE;
  // Stored so that FindSeedFiles and FormatSeedResult, called back during the run, use this run's
  // kind.
  m_nSeedKind = int(seedKind);
  // Rebuilt on each call in the order hsvDir, vpqsDir, wksDir; each folder ends in a backslash
  // when it is set.
  m_seedDirs.RemoveAll();
  m_seedDirs.Add(WithSlash(hsvDir));
  m_seedDirs.Add(WithSlash(vpqsDir));
  m_seedDirs.Add(WithSlash(wksDir));
  const DWORD wait = waitChoice == 0 ? kShortWaitMs : kLongWaitMs;
  const BOOL visible = IsSeedRunVisible();

  CString serverFolder = m_pServiceHandle->GetExecutablePath();
  // Cuts off the executable's file name, so "C:\a\b\x.exe" gives "C:\a\b". With no backslash the
  // position is clamped to 0 and the folder becomes empty.
  serverFolder = serverFolder.Left(std::max(serverFolder.ReverseFind('\\'), 0));
  // A trailing dot is dropped, so "C:\a\." becomes "C:\a\".
  if (serverFolder.Right(1) == ".") serverFolder = serverFolder.Left(serverFolder.GetLength() - 1);

  platform::ProcessHandle started;  // the server program this run started itself
  if (!IsRunning()) {
    // In batch mode without the seed data option, the program is started directly and given a
    // fixed wait. Otherwise the service is started, with messages unless the run is silent.
    if (g_bBatchMode && !SeedDataOptionGiven()) {
      SetSeedEnvironment();
      // By its full path in the server folder: a program of the same name elsewhere never runs.
      platform::ProcessOptions options;
      options.workingDirectory = serverFolder.str();
      options.detached = true;
      if (platform::CreateProcessArgv({(serverFolder + "\\" + kServerProgram).str()}, options, started) ==
          ERROR_SUCCESS) {
        // After the wait the program must still be running; if it has exited, the failure is
        // logged and seeding ends.
        platform::Sleep(wait);
        if (!started.IsRunning()) {
          WriteSeedLogLine("Error encountered during startup of Brokers or YHBMAIN. Cannot seed HSV.\n");
          CloseStartedProgram(started);
          return FALSE;
        }
      }
    } else {
      if (!g_bSilent) AfxMessageBox(IDS_SEED_HSV_NOT_RUNNING, MB_ICONINFORMATION);
      if (!Start(TRUE)) {
        if (!g_bSilent) AfxMessageBox(IDS_SEED_HSV_START_FAILED, MB_ICONEXCLAMATION);
        return FALSE;
      }
    }
  }

  // The shared run finds the tool, collects the files, lets the user choose, and runs each file
  // through the lambda.
  CSeedRun run(m_nSeedKind, m_seedDirs, visible, TRUE);
  BOOL ran = run.Run(products, TRUE, [this](const CString& file, const CString& dir, const CString& tool, CString& out) {
    int result = RunSeedTool(file, dir, tool);
    out = SeedOutputPath(dir, "seed", file);
    return result;
  });
  // When the run stopped before any tool ran, only batch mode ends the program it started.
  if (!ran) {
    if (g_bBatchMode) CloseStartedProgram(started);
    return FALSE;
  }
  BOOL recycle = run.m_bRecycleNeeded;
  // Recycling is dropped when no file succeeded and none already existed.
  if (!run.m_bAnySucceeded && !run.m_bAnyAlreadyExists) recycle = FALSE;
  if (visible) {
    run.ShowSummary(g_bBatchMode);
    // An interactive run asks before recycling; any answer but Yes cancels it.
    if (recycle && !g_bBatchMode && AfxMessageBox(IDS_SEED_RECYCLE_QUESTION, MB_YESNO | MB_ICONQUESTION) != IDYES)
      recycle = FALSE;
  }
  // In batch mode the service is never recycled; the program this run started is ended instead.
  if (g_bBatchMode) CloseStartedProgram(started);
  if (recycle && !g_bBatchMode) {
    Stop();
    Start(TRUE);
  }
  // The log line depends on whether the kind is a delete run.
  WriteSeedLogLine(IsDeleteRun(m_nSeedKind) ? "Deleted HSV seed data.\n\n" : "Seeded HSV.\n\n");
  return TRUE;
}
