// The window road's frame with the local document's view over a fresh demo installation,
// for the view's tests on the headless backend.
//
//   class MyTest : public DemoViewTest {};
//   TEST_F(MyTest, X) { CQMGView* view = OpenLocalView(); ... }
#pragma once

#include <gtest/gtest.h>

#include "framework/headless.h"
#include "platform/clock.h"
#include "svcdesk/core/app/service_manager_app.h"
#include "svcdesk/core/demo/demo_install.h"
#include "svcdesk/core/documents.h"
#include "svcdesk/core/view/qmg_view.h"
#include "svcdesk/servers/hsv_object.h"
#include "tests/support/test_root.h"

class DemoViewTest : public ::testing::Test {
 protected:
  void SetUp() override {
    InstallHsvComponentCreator();  // as the program does at start-up
    demo = InstallDemo();
    ASSERT_TRUE(demo.errors.empty()) << demo.errors.front();
    vx::SetResourceModule("svcdesk");
  }
  void TearDown() override {
    if (frame) frame->DestroyWindow();
  }

  CQMGView* OpenLocalView() {
    frame = new CMainFrame;
    EXPECT_TRUE(frame->LoadFrame(IDR_MAINFRAME));
    app.m_pMainWnd = frame;
    auto* tmpl = new CMultiDocTemplate(IDR_YCQCONFIG, &CYcqConfigDoc::classCYcqConfigDoc,
                                       &CChildFrame::classCChildFrame, &CQMGView::classCQMGView);
    app.AddDocTemplate(tmpl);
    CDocument* doc = tmpl->OpenDocumentFile(nullptr, TRUE);
    if (!doc) return nullptr;
    POSITION pos = doc->GetFirstViewPosition();
    return dynamic_cast<CQMGView*>(doc->GetNextView(pos));
  }

  vxtest::TestRoot root;
  platform::FakeClock clock;
  platform::ScopedClock useClock{clock};
  CServiceManagerApp app;
  vx::headless::Session ui;
  DemoInstallation demo;
  CMainFrame* frame = nullptr;
};
