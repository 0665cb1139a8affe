// The middle of a seeding run, shared by the local and the other-computer run: find the
// tool, collect and thin out the seed files, let the user choose, run the tool per file
// into the summary log, and show the summary.
//
//   CSeedRun run(kind, dirs, IsSeedRunVisible(), TRUE);
//   if (run.Run(products, /*searchEmptyDirs=*/TRUE, runTool)) run.ShowSummary(title, g_bBatchMode);
#pragma once

#include <functional>

#include "framework/cstring.h"
#include "framework/collections.h"
#include "svcdesk/servers/file_utilities.h"

class CSeedRun {
 public:
  // dirs: the three component directories, each ending in "\" when not empty.
  CSeedRun(int seedKind, const CStringArray& dirs, BOOL visible, BOOL localRun);

  // Runs the tool for one file of a component directory from the chosen tool folder and
  // names the file that got its output; gives the result code.
  using ToolRunner =
      std::function<int(const CString& file, const CString& componentDir, const CString& toolDir, CString& outputPath)>;

  // FALSE when the run ended before any tool ran: no tool, no seed file, or the choice
  // cancelled (the messages are shown when visible). searchEmptyDirs hands an empty
  // management-server or portal directory to the path search (the local run's way).
  BOOL Run(const CStringArray* products, BOOL searchEmptyDirs, const ToolRunner& runTool);
  // The result window (when visible), titled by the kind of run.
  void ShowSummary(BOOL closeOnly);
  CString SummaryTitle() const;

  BOOL m_bAnySucceeded = FALSE;
  BOOL m_bAnyAlreadyExists = FALSE;
  BOOL m_bRecycleNeeded = FALSE;
  CString m_strSummaryPath;
  BOOL m_bSummaryWritten = FALSE;  // FALSE when the summary log could not be created
  CString m_strResults;            // every result text, in run order

 private:
  BOOL FindTool(BOOL searchEmptyDirs, CString& toolDir);
  BOOL CollectFiles(const CStringArray* products);
  void RunFiles(const CString& toolDir, const ToolRunner& runTool);

  int m_nSeedKind;
  CStringArray m_dirs;
  BOOL m_bVisible;
  BOOL m_bLocalRun;
  CStringArray m_files[3];
  CFileTimeArray m_times[3];
};

// The result window over one file (CServiceInfoDialog).
void ShowSeedSummaryWindow(const CString& path, const CString& title, BOOL closeOnly);
