/*
 * Runs the long service actions on a worker thread, one thread message per thread. Each handler
 * reads the view's rows through SendMessage, which blocks until the view's thread answers, and
 * sets row states the same way. m_selected and m_done are parallel arrays: the selected row
 * indices in top-to-bottom order, and a flag per index once that row has been handled. Handlers
 * work in phases and check the frame's busy flag after each row. Every handler ends with Finish,
 * which posts WM_SVC_DONE to the view and quits the thread.
 */
#include "svcdesk/core/app/service_thread.h"

#include <cstdlib>
#include <vector>

#include "platform/clock.h"
#include "svcdesk/core/app/batch_dialogs.h"
#include "svcdesk/core/app_state.h"
#include "svcdesk/core/documents.h"
#include "svcdesk/core/svchandle/service_handle.h"

namespace {

const vx::ResourceRegistrar kThreadResources(
    "svcdesk",
    {{IDS_STOP_FAILED, "Unable to stop service %1!"},
     {IDS_NO_UNIVERSAL_AGENT, "Unable to start VRD Universal Agent without Universal Agent being installed."},
     {IDS_CONFIGURE_UNIVERSAL_AGENT, "Configure Universal Agent before starting VRD Universal Agent."},
     {IDS_START_FAILED_NT, "Unable to start service, see Event Log for information."},
     {IDS_START_FAILED_9X, "Unable to start service."},
     {IDS_REMOTE_HSV_RUNNING, "The HSV on the other machine \nmust be configured and running!"}});

// The state text shown on a row while its database is seeded.
constexpr const char kSeedingText[] = "Seeding";

// Time waited after a stop before the row is refreshed, and in a recycle before the state is
// re-read.
constexpr DWORD kStopSettleMs = 1000;
// Below this release the old universal-agent component needs its universal agent running.
constexpr int kUniversalAgentRelease = 101;

// The view fills the vector through the pointer. SendMessage returns only after the handler, so
// the local vector outlives the use. Each call is a fresh snapshot.
std::vector<QmgRow> Rows(CQMGView* view) {
  std::vector<QmgRow> rows;
  view->SendMessage(WM_QMG_GET_ROWS, 0, reinterpret_cast<LPARAM>(&rows));
  return rows;
}

// The pointer into text's buffer stays valid because SendMessage waits for the view's handler.
void SetState(CQMGView* view, int row, const CString& text) {
  view->SendMessage(WM_QMG_SET_STATE, WPARAM(row), reinterpret_cast<LPARAM>(text.GetString()));
}

void UpdateRow(CQMGView* view, int row) { view->SendMessage(WM_QMG_UPDATE_ROW, WPARAM(row), 0); }

// A zero frame counts as not busy, so each loop checking it stops after its first row.
BOOL Busy(LPARAM frame) {
  auto* f = reinterpret_cast<CMainFrame*>(frame);
  return f && f->m_bBusy.load();
}

void ShowStartFailure() { AfxMessageBox(IsWindows9x() ? IDS_START_FAILED_9X : IDS_START_FAILED_NT, MB_OK); }

}  // namespace

// The dynamic creation lets AfxBeginThread build the thread from its runtime class.
IMPLEMENT_DYNCREATE(CServiceThread, CWinThread)

BEGIN_MESSAGE_MAP(CServiceThread, CWinThread)
ON_THREAD_MESSAGE(WM_SVC_START, OnStartServices)
ON_THREAD_MESSAGE(WM_SVC_STOP, OnStopServices)
ON_THREAD_MESSAGE(WM_SVC_SEED_LOCAL, OnSeedLocal)
ON_THREAD_MESSAGE(WM_SVC_RECYCLE, OnRecycleServices)
ON_THREAD_MESSAGE(WM_SVC_SEED_REMOTE, OnSeedRemote)
END_MESSAGE_MAP()

CServiceConfigObject* CServiceThread::RowComponent(CQMGView* view, int row) {
  std::vector<QmgRow> rows = Rows(view);
  // A row index outside the snapshot yields nullptr.
  return row >= 0 && row < int(rows.size()) ? rows[size_t(row)].component : nullptr;
}

// Appends each selected row with a done flag of 0 and does not clear earlier entries. A thread
// handles one message, so the arrays start empty.
int CServiceThread::CollectSelection(CQMGView* view) {
  std::vector<QmgRow> rows = Rows(view);
  for (size_t i = 0; i < rows.size(); ++i) {
    if (!rows[i].selected) continue;
    m_selected.Add(UINT(i));
    m_done.Add(0);
  }
  return int(m_selected.GetSize());
}

int CServiceThread::FindProductRow(CQMGView* view, const CString& code) {
  std::vector<QmgRow> rows = Rows(view);
  int found = -1;
  for (size_t i = 0; i < rows.size(); ++i)
    if (rows[i].component && rows[i].component->GetProductCode().CompareNoCase(code) == 0) found = int(i);
  return found;
}

void CServiceThread::FindPortalRows(CQMGView* view) {
  std::vector<QmgRow> rows = Rows(view);
  // Both rows reset to -1, then the last YPL and last YKT rows are kept.
  m_portalRow = m_companionRow = -1;
  for (size_t i = 0; i < rows.size(); ++i) {
    if (!rows[i].component) continue;
    CString code = rows[i].component->GetProductCode();
    if (code.CompareNoCase("YPL") == 0) m_portalRow = int(i);
    if (code.CompareNoCase("YKT") == 0) m_companionRow = int(i);
  }
}

// Returns the row's position in m_selected, or -1 for an unselected row.
int CServiceThread::SelectionIndex(int row) const {
  for (INT_PTR i = 0; i < m_selected.GetSize(); ++i)
    if (int(m_selected[i]) == row) return int(i);
  return -1;
}

void CServiceThread::MarkDone(int row) {
  int i = SelectionIndex(row);
  // An unselected row has no flag, so marking it does nothing.
  if (i >= 0) m_done[i] = 1;
}

BOOL CServiceThread::IsDone(int row) const {
  int i = SelectionIndex(row);
  return i >= 0 && m_done[i];
}

void CServiceThread::StartRow(CQMGView* view, int row, CServiceConfigObject* c) {
  // Missing, service-less and already running components are left alone.
  if (!c || !c->HasService() || c->IsRunning()) return;
  SetState(view, row, LoadServiceString(IDS_SVC_START_PENDING));
  c->Start(TRUE);
  UpdateRow(view, row);
  // The failure message follows the row refresh and depends only on the component's running state
  // afterwards.
  if (!c->IsRunning()) ShowStartFailure();
}

void CServiceThread::StopRow(CQMGView* view, int row, CServiceConfigObject* c) {
  if (!c || !c->HasService() || !c->IsRunning()) return;
  SetState(view, row, LoadServiceString(IDS_SVC_STOP_PENDING));
  c->Stop();
  platform::Sleep(kStopSettleMs);
  UpdateRow(view, row);
}

// The view learns the step is over before the thread's message loop is told to end.
void CServiceThread::Finish(CQMGView* view) {
  ::PostMessage(view->m_hWnd, WM_SVC_DONE, 0, 0);
  AfxPostQuitMessage(0);
}

// Phases run in order: selected management servers, the portal pair, the first selected YUX, then
// every row not yet done.
void CServiceThread::OnStartServices(WPARAM w, LPARAM frame) {
  auto* view = reinterpret_cast<CQMGView*>(w);
  CollectSelection(view);
  for (INT_PTR i = 0; i < m_selected.GetSize(); ++i) {
    int row = int(m_selected[i]);
    CServiceConfigObject* c = RowComponent(view, row);
    // A server row is marked done even if StartRow had nothing to do.
    if (!c || !c->IsHsv()) continue;
    StartRow(view, row, c);
    m_done[i] = 1;
    // A cleared flag ends only this loop; the phases after it still run, each up to its own first
    // check.
    if (!Busy(frame)) break;
  }

  FindPortalRows(view);
  // Applies only when the portal row is selected. The YKT row is started first even if unselected,
  // but only selected rows get a done flag.
  if (m_portalRow >= 0 && SelectionIndex(m_portalRow) >= 0) {
    if (m_companionRow >= 0) {
      StartRow(view, m_companionRow, RowComponent(view, m_companionRow));
      MarkDone(m_companionRow);
    }
    StartRow(view, m_portalRow, RowComponent(view, m_portalRow));
    MarkDone(m_portalRow);
  }

  // Only the first selected YUX row is examined; the break after the checks ends the loop either
  // way.
  for (INT_PTR i = 0; i < m_selected.GetSize(); ++i) {
    int row = int(m_selected[i]);
    CServiceConfigObject* old = RowComponent(view, row);
    if (!old || old->GetProductCode().CompareNoCase("YUX") != 0) continue;
    int agentRow = FindProductRow(view, "YUQ");
    // Below the release, no YUQ row gives a message and marks YUX done so it is never started. A
    // YUX without a service gives the other message. A stopped YUX has YUQ's row started first.
    if (ReleaseNumber(old->GetReleaseLevel()) < kUniversalAgentRelease) {
      if (agentRow < 0) {
        AfxMessageBox(IDS_NO_UNIVERSAL_AGENT, MB_OK);
        m_done[i] = 1;
      } else if (!old->HasService()) {
        AfxMessageBox(IDS_CONFIGURE_UNIVERSAL_AGENT, MB_OK);
        m_done[i] = 1;
      } else if (!old->IsRunning()) {
        StartRow(view, agentRow, RowComponent(view, agentRow));
        MarkDone(agentRow);
      }
    }
    break;
  }

  // Starts every remaining selected row in top-to-bottom order.
  for (INT_PTR i = 0; i < m_selected.GetSize(); ++i) {
    if (m_done[i]) continue;
    int row = int(m_selected[i]);
    StartRow(view, row, RowComponent(view, row));
    if (!Busy(frame)) break;
  }
  Finish(view);
}

void CServiceThread::OnStopServices(WPARAM w, LPARAM frame) {
  auto* view = reinterpret_cast<CQMGView*>(w);
  CollectSelection(view);
  FindPortalRows(view);
  // Applies only when the YKT row is selected: the portal row is stopped first even if unselected,
  // then YKT.
  if (m_companionRow >= 0 && SelectionIndex(m_companionRow) >= 0) {
    if (m_portalRow >= 0) {
      StopRow(view, m_portalRow, RowComponent(view, m_portalRow));
      MarkDone(m_portalRow);
    }
    StopRow(view, m_companionRow, RowComponent(view, m_companionRow));
    MarkDone(m_companionRow);
  }
  // Non-server rows are stopped next, leaving management servers for the last loop.
  for (INT_PTR i = 0; i < m_selected.GetSize(); ++i) {
    int row = int(m_selected[i]);
    CServiceConfigObject* c = RowComponent(view, row);
    if (m_done[i] || !c || c->IsHsv()) continue;
    StopRow(view, row, c);
    m_done[i] = 1;
    if (!Busy(frame)) break;
  }
  for (INT_PTR i = 0; i < m_selected.GetSize(); ++i) {
    if (m_done[i]) continue;
    int row = int(m_selected[i]);
    StopRow(view, row, RowComponent(view, row));
    if (!Busy(frame)) break;
  }
  Finish(view);
}

// Reads the selection straight from the snapshot, not through CollectSelection.
void CServiceThread::OnRecycleServices(WPARAM w, LPARAM frame) {
  auto* view = reinterpret_cast<CQMGView*>(w);
  std::vector<QmgRow> rows = Rows(view);
  for (size_t i = 0; i < rows.size(); ++i) {
    if (!rows[i].selected || !rows[i].component) continue;
    CServiceConfigObject* c = rows[i].component;
    int row = int(i);
    // A row that is not running skips the stop and goes straight to the wait and start.
    if (c->HasService() && c->IsRunning()) {
      SetState(view, row, LoadServiceString(IDS_SVC_STOP_PENDING));
      if (!c->Stop()) {
        CString text;
        text.LoadString(IDS_STOP_FAILED);
        text.Replace("%1", c->GetDescription());
        AfxMessageBox(text, MB_OK);
      }
      UpdateRow(view, row);
    }
    platform::Sleep(kStopSettleMs);
    c->RefreshState();
    if (c->HasService() && !c->IsRunning()) {
      SetState(view, row, LoadServiceString(IDS_SVC_START_PENDING));
      // A second start is tried only when the first returns FALSE, and a single message covers
      // both failures.
      if (!c->Start(TRUE) && !c->Start(TRUE)) ShowStartFailure();
      c->RefreshState();
      UpdateRow(view, row);
    }
    if (!Busy(frame)) break;
  }
  Finish(view);
}

void CServiceThread::OnSeedLocal(WPARAM w, LPARAM seedRequest) {
  auto* view = reinterpret_cast<CQMGView*>(w);
  auto* doc = dynamic_cast<CYcqConfigDoc*>(view->GetDocument());
  std::vector<QmgRow> rows = Rows(view);
  // Seeds the first management-server row and stops; with no YcqConfig document nothing is seeded.
  for (size_t i = 0; i < rows.size() && doc; ++i) {
    CServiceConfigObject* c = rows[i].component;
    if (!c || !c->IsHsv()) continue;
    SetState(view, int(i), kSeedingText);
    c->SeedDatabase(doc->GetHsvDirectory(), doc->GetVpqsDirectory(), doc->GetWksDirectory(), nullptr, 1,
                    DWORD(seedRequest));
    UpdateRow(view, int(i));
    break;
  }
  Finish(view);
}

void CServiceThread::OnSeedRemote(WPARAM w, LPARAM seedRequest) {
  auto* view = reinterpret_cast<CQMGView*>(w);
  auto* doc = dynamic_cast<CYcqConfigDoc*>(view->GetDocument());
  // Asks the user first; an unset seedNonResident hook leaves nothing to do after OK.
  if (doc && AfxMessageBox(IDS_REMOTE_HSV_RUNNING, MB_OKCANCEL | MB_ICONINFORMATION) == IDOK) {
    if (const auto& seed = GetBatchDialogHooks().seedNonResident)
      seed(DWORD(seedRequest), doc->GetHsvDirectory(), doc->GetVpqsDirectory(), doc->GetWksDirectory(), TRUE,
           doc->GetProgramDirectory());
  }
  Finish(view);
}
