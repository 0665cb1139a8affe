// The main view's 10-second pass over 1,000 components beside the Refresh command's full
// rebuild of the same list, in one run. Goal: the pass costs under 1 % of a rebuild.
#include <benchmark/benchmark.h>

#include <string>

#include "framework/headless.h"
#include "platform/file.h"
#include "svcdesk/core/app/service_manager_app.h"
#include "svcdesk/core/demo/demo_install.h"
#include "svcdesk/core/documents.h"
#include "svcdesk/core/view/qmg_view.h"
#include "tests/support/files.h"
#include "tests/support/test_root.h"

namespace {

// Times two operations on one shared view over a demo installation with a thousand extra agent
// files: a pass after ten rows are marked pending, and OnRefresh's full list rebuild. Shared()
// builds the installation on first use, outside either timed loop, and both benchmarks then drive
// the same files, document and list.
constexpr int kComponents = 1000;
// MarkPending marks rows 0, 50, ..., 450.
constexpr int kPendingRows = 10;

struct Installation {
  // Members are initialised before this body runs, so the test root and headless session exist
  // before the demo is installed.
  Installation() {
    InstallDemo();
    vx::SetResourceModule("svcdesk");
    // 1,000 agents in the agent folder, each with the Windows OS agent's service.
    std::string agent = vxtest::ReadFile(root.path() / "drives/c/Varnix/QMG/yoeqmg.ini");
    for (int i = 0; i < kComponents; ++i) {
      std::string text = agent;
      std::string task = "T" + std::to_string(10000 + i);
      // For i = 0 this turns VrxTask=YOE into VrxTask=T10000 and writes bT10000qmg.ini; 11 is the
      // length of VrxTask=YOE, and a template without that text makes replace throw
      // std::out_of_range.
      text.replace(text.find("VrxTask=YOE"), 11, "VrxTask=" + task);
      vxtest::WriteFile(root.path() / "drives/c/Varnix/QMG" / ("b" + task + "qmg.ini"), text);
    }
    frame = new CMainFrame;
    frame->LoadFrame(IDR_MAINFRAME);
    app.m_pMainWnd = frame;
    auto* tmpl = new CMultiDocTemplate(IDR_YCQCONFIG, &CYcqConfigDoc::classCYcqConfigDoc,
                                       &CChildFrame::classCChildFrame, &CQMGView::classCQMGView);
    app.AddDocTemplate(tmpl);
    CDocument* doc = tmpl->OpenDocumentFile(nullptr, TRUE);
    POSITION pos = doc->GetFirstViewPosition();
    // The document's first view is the one both benchmarks drive.
    view = dynamic_cast<CQMGView*>(doc->GetNextView(pos));
  }
  ~Installation() { frame->DestroyWindow(); }

  void MarkPending() {
    CListCtrl& list = view->GetListCtrl();
    for (int i = 0; i < kPendingRows; ++i) {
      auto* c = reinterpret_cast<CServiceConfigObject*>(list.GetItemData(i * 50));
      if (c && c->GetServiceHandle()) c->GetServiceHandle()->SetStateText("Start Pending");
    }
  }

  vxtest::TestRoot root;
  CServiceManagerApp app;
  vx::headless::Session ui;
  CMainFrame* frame = nullptr;
  CQMGView* view = nullptr;
};

Installation& Shared() {
  static Installation installation;
  return installation;
}

void BM_TenSecondPass(benchmark::State& state) {
  Installation& in = Shared();
  for (auto _ : state) {
    // Marking is untimed, so each iteration measures only RefreshPendingRows.
    state.PauseTiming();
    in.MarkPending();
    state.ResumeTiming();
    in.view->RefreshPendingRows();
  }
  // The row count is reported so both results show the list size they ran on.
  state.counters["rows"] = in.view->GetListCtrl().GetItemCount();
}
BENCHMARK(BM_TenSecondPass)->Unit(benchmark::kMillisecond);

void BM_RefreshRebuild(benchmark::State& state) {
  Installation& in = Shared();
  for (auto _ : state) in.view->OnRefresh();
  state.counters["rows"] = in.view->GetListCtrl().GetItemCount();
}
BENCHMARK(BM_RefreshRebuild)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
