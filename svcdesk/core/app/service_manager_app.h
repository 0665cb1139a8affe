// The application object of the configuration manager: the start-up road that chooses
// between a batch run and the window, the batch steps, and the exit.
//
//   CServiceManagerApp theApp;                       // one, as a global object
//   int main(int argc, char** argv) { return AfxWinMain(argc, argv); }
//
// A batch run ends with exit status 0 when its operations succeeded and 1 when any failed.
#pragma once

#include "framework/afxwin.h"
#include "svcdesk/core/app/batch_command_line.h"
#include "svcdesk/core/component_list.h"
#include "svcdesk/core/install_dirs.h"

constexpr UINT IDS_GUEST_REQUIRED = 33082;
constexpr UINT IDS_PORTAL_SERVER_CAPTION = 33084;
constexpr UINT IDS_NO_PORTAL_DATA = 33085;
constexpr UINT IDS_NO_PORTAL_SERVER_DATA = 33086;
constexpr UINT IDS_SEED_HSV = 33134;
constexpr UINT IDS_AGENT_DEFAULTS_TITLE = 32892;
constexpr UINT ID_OPEN_REMOTE_VIEW = 57648;
constexpr UINT ID_RECYCLE = 32700;
constexpr UINT IDR_MAINFRAME = 128;
constexpr UINT IDR_YCQCONFIG = 129;
constexpr UINT IDR_REMOTE = 131;

constexpr DWORD kStartAutomatic = 2;
constexpr DWORD kStartOnDemand = 3;
constexpr DWORD kServiceTypeInteractive = 0x110;

class CServiceManagerApp : public CWinApp {
 public:
  CServiceManagerApp();
  ~CServiceManagerApp() override;

  BOOL InitInstance() override;
  int ExitInstance() override;
  BOOL PreTranslateMessage(MSG* msg) override;
  void WinHelp(DWORD_PTR data, UINT command = 0) override;
  BOOL IsSilent() const override { return m_bSilent; }

  void OnAppAbout();
  void OnOpenRemoteView();
  void OnUpdateNextView(CCmdUI* cmdUI);
  void OnRecycle() {}
  void OnUpdateRecycle(CCmdUI*) {}

  // Batch steps.
  void StopAllServices();
  void StartStopProduct(CString code, BOOL start, BOOL wait);
  void ConfigureProduct(CString code, BOOL automatic, BOOL reconfigure, BOOL agentFolders);
  void ConfigureHsvBatch(BOOL automatic, BOOL reconfigure);
  void UpdateClientJars(CString code, BOOL reconfigure);
  void SetAgentDefaultsBatch(BOOL secondaryAllowed);
  void ShowHsvDialogBatch();
  void ConfigurePortalServerBatch(BOOL reconfigure);
  void SetPortalServerManual();
  BOOL StartPortalClient();
  void UnconfigureProduct(CString code);
  void SeedResidentHsv(const CStringArray* products, CString waitLetter, DWORD dataMode);
  CString FindResidentHsvDirectory();

  // The batch road; the outcome says how start-up goes on. EndRun ends start-up with FALSE
  // after a step that decided the exit status itself (the portal launch).
  enum class BatchOutcome { EndFalse, EndRun, EndTrue, ContinueToWindow };
  BatchOutcome RunBatch(const CBatchCommandLineInfo& info);

  BOOL m_bBatchMode = FALSE;
  BOOL m_bSilent = FALSE;
  BOOL m_bSeedDataOption = FALSE;
  BOOL m_bPortalLaunchMode = FALSE;
  int m_bPortalReconfigure = 0;
  BOOL m_bReconfiguring = FALSE;
  BOOL m_bSkipPortalServerLookup = FALSE;
  BOOL m_bAskPresentationFiles = FALSE;
  CStringArray m_jarLoadList;
  CStringArray m_jarOtherList;
  CString m_strDatabase;
  BOOL m_bSeedPortalOnly = FALSE;
  BOOL m_bSeedHsvOnly = FALSE;
  InstallDirectories m_dirs;

  // TRUE once a batch step failed (its failure line is in the log).
  BOOL m_bBatchFailed = FALSE;

 private:
  void SetSilent(BOOL silent);
  void StepFailed(const CString& line);
  // Rights of the window's command enabling: configuring needs an administrator; starting
  // and stopping an administrator or a power user.
  BOOL MayConfigure() const;
  BOOL MayStartStop() const;
  void LoadAllFolders(CComponentList& list) const;
  void LoadAgentFolders(CComponentList& list) const;
  void LoadHsvFolder(CComponentList& list, BOOL anyHsvTemplate) const;
  BOOL m_bInitFailed = FALSE;

  DECLARE_MESSAGE_MAP()
};

CServiceManagerApp* GetServiceManagerApp();
// A component matches a product code by its code or by its template's name (code + ".ini").
BOOL MatchesProduct(CServiceConfigObject* component, const CString& code);
