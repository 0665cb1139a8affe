// The worker thread of the long service actions (start, stop, recycle, seeding): it takes
// one thread message, works through the view's selected rows in its own order, posts
// WM_SVC_DONE to the view and ends, deleting itself.
//
//   frame->SetBusy(TRUE, text);
//   CWinThread* t = AfxBeginThread(&CServiceThread::classCServiceThread);
//   t->PostThreadMessage(WM_SVC_START, WPARAM(view), LPARAM(frame));
//
// Management servers start first and stop last; a portal server starts after the YKT
// component and a YKT component stops after the portal server; an old universal-agent
// component (YUX below release 101) needs its universal agent (YUQ) started first. A
// cleared busy flag of the main frame ends the step in which it is seen.
#pragma once

#include "framework/afxwin.h"
#include "svcdesk/core/service_config_object.h"
#include "svcdesk/core/view/qmg_view.h"

constexpr UINT IDS_STOP_FAILED = 32890;
constexpr UINT IDS_NO_UNIVERSAL_AGENT = 33110;
constexpr UINT IDS_CONFIGURE_UNIVERSAL_AGENT = 33111;
constexpr UINT IDS_START_FAILED_NT = 33112;
constexpr UINT IDS_START_FAILED_9X = 33113;
constexpr UINT IDS_REMOTE_HSV_RUNNING = 33114;

class CServiceThread : public CWinThread {
  DECLARE_DYNCREATE(CServiceThread)
 public:
  BOOL InitInstance() override { return TRUE; }

  void OnStartServices(WPARAM view, LPARAM frame);
  void OnStopServices(WPARAM view, LPARAM frame);
  void OnRecycleServices(WPARAM view, LPARAM frame);
  void OnSeedLocal(WPARAM view, LPARAM seedRequest);
  void OnSeedRemote(WPARAM view, LPARAM seedRequest);

  int CollectSelection(CQMGView* view);
  int FindProductRow(CQMGView* view, const CString& code);
  void FindPortalRows(CQMGView* view);
  int SelectionIndex(int row) const;
  void StartRow(CQMGView* view, int row, CServiceConfigObject* component);
  void StopRow(CQMGView* view, int row, CServiceConfigObject* component);

 private:
  CServiceConfigObject* RowComponent(CQMGView* view, int row);
  void MarkDone(int row);
  BOOL IsDone(int row) const;
  void Finish(CQMGView* view);

  CUIntArray m_selected;
  CByteArray m_done;
  int m_portalRow = -1;
  int m_companionRow = -1;

  DECLARE_MESSAGE_MAP()
};
