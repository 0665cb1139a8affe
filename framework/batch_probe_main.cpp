// A program whose start-up asks a question and opens a dialog: run with no display and no
// script it must neither hang nor lose the question.
#include <cstdio>

#include "framework/afxwin.h"
#include "framework/ui_backend.h"

namespace {

const vx::ResourceRegistrar kRes("probe", {{700, "Continue with the defaults?"}},
                                 {{701, "Probe", {{vx::Ctl::PushButton, IDOK, "OK"}, {vx::Ctl::PushButton, IDCANCEL, "Cancel"}}}});

class CProbeApp : public CWinApp {
 public:
  BOOL InitInstance() override {
    vx::ui::SetMessageBoxSink([](const vx::ui::MessageBoxReport& r) {
      std::printf("logged %u answer %d default %d: %s\n", r.request.stringId, r.answer, int(r.byDefault), r.request.text.GetString());
    });
    int answer = AfxMessageBox(700, MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2);
    CDialog dlg(701);
    INT_PTR r = dlg.DoModal();
    std::printf("answer %d dialog %d\n", answer, int(r));
    return FALSE;
  }
} theApp;

}  // namespace

int main(int argc, char** argv) { return AfxWinMain(argc, argv); }
