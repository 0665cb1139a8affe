/*
 * Finds the seeding tool and the seed files of three component directories, and in a visible run
 * lets the user choose among the files. Each chosen file goes through a caller-supplied runner,
 * and the results are collected into a summary log. Run calls FindTool, then CollectFiles, then
 * the product dialog when visible, then RunFiles; ShowSummary is called after Run. CollectFiles
 * fills m_files and m_times for each directory, the dialog narrows m_files, and RunFiles fills
 * m_strResults and the result flags.
 */
#include "svcdesk/servers/internal/seed_run.h"

#include "framework/app.h"
#include "platform/file.h"
#include "platform/search_path.h"
#include "svcdesk/core/app_state.h"
#include "svcdesk/core/current_dir.h"
#include "svcdesk/servers/seed_files.h"
#include "svcdesk/servers/seed_product_dialog.h"

namespace {

enum { HSV = 0, VPQ = 1, WKS = 2 };
constexpr const char* kWksToolFolder = "MSVCBIN\\";
constexpr const char* kSummaryFolder = "\\logs";
constexpr const char* kSummaryName = "\\HSVseed.log";
constexpr DWORD kPathChars = 260;

}  // namespace

CSeedRun::CSeedRun(int seedKind, const CStringArray& dirs, BOOL visible, BOOL localRun)
    : m_nSeedKind(seedKind), m_bVisible(visible), m_bLocalRun(localRun) {
  m_dirs.Copy(dirs);
  // Pads or cuts to three entries so m_dirs[HSV..WKS] are always valid.
  m_dirs.SetSize(3);
}

BOOL CSeedRun::FindTool(BOOL searchEmptyDirs, CString& toolDir) {
  CStringArray folders;
  CFileTimeArray times;
  for (int d = HSV; d <= WKS; ++d) {
    // An empty workstation directory is never searched. Empty HSV or VPQ directories are searched
    // only when searchEmptyDirs is set.
    if (m_dirs[d].IsEmpty() && (d == WKS || !searchEmptyDirs)) continue;
    CString searched = d == WKS ? m_dirs[d] + kWksToolFolder : m_dirs[d];
    char found[kPathChars] = {};
    DWORD n = platform::SearchPath(searched.str().c_str(), kSeedToolName, kSeedToolExtension, kPathChars, found,
                                   nullptr);
    // 0 means not found, and a count of kPathChars or more means the path did not fit in found.
    if (n == 0 || n >= kPathChars) continue;
    FILETIME written{};
    GetFileWriteTime(found, written);
    folders.Add(searched);
    times.Add(written);
  }
  if (folders.GetSize() == 0) {
    if (m_bVisible) {
      CString text;
      text.Format(IsDeleteRun(m_nSeedKind) ? IDS_UNSEED_NO_TOOL : IDS_SEED_NO_TOOL, m_dirs[HSV], m_dirs[VPQ],
                  m_dirs[WKS]);
      AfxMessageBox(text, MB_ICONEXCLAMATION);
    }
    return FALSE;
  }
  // The newest copy by write time wins; in the tests that is the workstation copy, which is 60
  // seconds newer.
  toolDir = folders[FindNewestFile(times)];
  return TRUE;
}

BOOL CSeedRun::CollectFiles(const CStringArray* products) {
  CString searched[3];
  BOOL any = FALSE;
  for (int d = HSV; d <= WKS; ++d) {
    if (m_dirs[d].IsEmpty()) continue;
    searched[d] = m_dirs[d] + "sqllib\\";
    // any is on the right of ||, so each directory is searched even after an earlier one found
    // files.
    any = FindSeedFilesOfKind(m_nSeedKind, searched[d], m_files[d], products, m_times[d]) || any;
  }
  if (!any) {
    if (m_bVisible) {
      CString text;
      text.Format(IsDeleteRun(m_nSeedKind) ? IDS_UNSEED_NO_FILES : IDS_SEED_NO_FILES, searched[HSV], searched[VPQ],
                  searched[WKS]);
      AfxMessageBox(text, MB_ICONEXCLAMATION);
    }
    return FALSE;
  }
  // Each pair with files on both sides goes through RemoveOlderFiles. In the tests, a file in both
  // the HSV and VPQ lists with equal times runs only from the VPQ directory.
  const int pairs[3][2] = {{VPQ, HSV}, {VPQ, WKS}, {HSV, WKS}};
  for (const auto& p : pairs)
    if (m_files[p[0]].GetSize() > 0 && m_files[p[1]].GetSize() > 0)
      RemoveOlderFiles(m_files[p[0]], m_files[p[1]], m_times[p[0]], m_times[p[1]]);
  return TRUE;
}

BOOL CSeedRun::Run(const CStringArray* products, BOOL searchEmptyDirs, const ToolRunner& runTool) {
  CString toolDir;
  if (!FindTool(searchEmptyDirs, toolDir) || !CollectFiles(products)) return FALSE;
  if (m_bVisible) {
    CString title;
    title.LoadString(IsDeleteRun(m_nSeedKind) ? IDS_UNSEED_PRODUCT_TITLE : IDS_SEED_PRODUCT_TITLE);
    // A local copy, since the dialog takes a pointer to the kind.
    int kind = m_nSeedKind;
    CSeedProductDialog choice(m_bLocalRun, m_files[HSV], m_files[VPQ], m_files[WKS], m_dirs, &kind, title,
                              g_bBatchMode);
    if (choice.DoModal() != IDOK) return FALSE;
    // A chosen file caught by SeedFilesMentionZephiron marks a recycle as needed. Runs without the
    // dialog never set this flag here.
    for (int d = HSV; d <= WKS; ++d)
      if (m_files[d].GetSize() > 0 && SeedFilesMentionZephiron(m_dirs[d] + "sqllib\\", m_files[d]))
        m_bRecycleNeeded = TRUE;
  }
  RunFiles(toolDir, runTool);
  return TRUE;
}

void CSeedRun::RunFiles(const CString& toolDir, const ToolRunner& runTool) {
  CString logs = GetCurrentDirectoryPath() + kSummaryFolder;
  platform::CreateDirectory(logs.str());
  // The summary goes to logs\HSVseed.log under the current directory and is recreated on each run.
  m_strSummaryPath = logs + kSummaryName;
  CStdioFile summary;
  m_bSummaryWritten = summary.Open(m_strSummaryPath.str().c_str(), CFile::modeCreate | CFile::modeWrite | CFile::typeText);
  // Portal files run first, then HSV, then workstation; the tests' expected run order follows
  // this.
  for (int d : {VPQ, HSV, WKS}) {
    for (INT_PTR i = 0; i < m_files[d].GetSize(); ++i) {
      const CString file = m_files[d][i];
      CString outputPath;
      int result = runTool(file, m_dirs[d], toolDir, outputPath);
      CString text = SeedResultText(m_nSeedKind, result, SeedFileBase(file), m_dirs[d] + "sqllib\\" + file, outputPath);
      // Every result is noted, even one that gives no text.
      NoteSeedResult(result, m_bAnySucceeded, m_bAnyAlreadyExists);
      if (text.IsEmpty()) continue;
      // Also kept in memory, for ShowSummary to use when the log could not be opened.
      m_strResults += text;
      if (m_bSummaryWritten) summary.WriteString(text.str().c_str());
    }
  }
  if (m_bSummaryWritten) summary.Close();
}

CString CSeedRun::SummaryTitle() const {
  CString title;
  title.LoadString(IsDeleteRun(m_nSeedKind) ? IDS_UNSEED_COMPLETE : IDS_SEED_COMPLETE);
  return title;
}

void CSeedRun::ShowSummary(BOOL closeOnly) {
  if (!m_bVisible) return;
  if (m_bSummaryWritten) {
    ShowSeedSummaryWindow(m_strSummaryPath, SummaryTitle(), closeOnly);
    return;
  }
  // Without the summary log the results still reach the user, from a private copy.
  CString missing;
  missing.Format(IDS_SEED_SUMMARY_MISSING, m_strSummaryPath);
  std::string copy;
  // A return of 0 means no temporary name was made, so the results go into a message box instead.
  if (platform::GetTempFileName(platform::GetTempPath(), "HSV", 0, copy) == 0) {
    AfxMessageBox(missing + "\n" + m_strResults, MB_ICONEXCLAMATION);
    return;
  }
  CStdioFile file;
  if (file.Open(copy.c_str(), CFile::modeCreate | CFile::modeWrite | CFile::typeText)) {
    file.WriteString((missing + "\n" + m_strResults).str().c_str());
    file.Close();
    ShowSeedSummaryWindow(copy.c_str(), SummaryTitle(), closeOnly);
  } else {
    AfxMessageBox(missing + "\n" + m_strResults, MB_ICONEXCLAMATION);
  }
  // Deleted only after the summary window returns, because the window shows this file.
  platform::DeleteFile(copy);
}
