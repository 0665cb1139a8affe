// The MDI frame with the local view, shown by the Qt backend offscreen and grabbed.
#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QPixmap>
#include <QTreeWidget>
#include <QWidget>

#include <cstdlib>
#include <set>

#include "framework/qt/qt_backend.h"
#include "svcdesk/core/app/service_manager_app.h"
#include "svcdesk/core/demo/demo_install.h"
#include "svcdesk/core/documents.h"
#include "svcdesk/core/view/qmg_view.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_root.h"

namespace {

// Runs the whole path from a demo installation, through the document template, to a real Qt widget
// tree, then checks both the row data and that a grabbed picture is not blank.
TEST(QmgViewQt, FrameShowsEveryRowAndGrabs) {
  // The final argument 0 keeps any platform already set in the environment, so a run can still
  // choose a visible display.
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  // These are static because the Qt backend is handed argc and argv, and Qt needs them to stay
  // valid for as long as its application object lives.
  static int argc = 1;
  static char name[] = "svcdesk";
  static char* argv[] = {name, nullptr};
  vxtest::TestRoot root;
  DemoInstallation demo = InstallDemo();
  ASSERT_TRUE(demo.errors.empty());
  CServiceManagerApp app;
  vx::ui::SetBackend(vx::qt::MakeQtBackend(argc, argv));
  vx::SetResourceModule("svcdesk");

  auto* frame = new CMainFrame;
  ASSERT_TRUE(frame->LoadFrame(IDR_MAINFRAME));
  app.m_pMainWnd = frame;
  auto* tmpl = new CMultiDocTemplate(IDR_YCQCONFIG, &CYcqConfigDoc::classCYcqConfigDoc, &CChildFrame::classCChildFrame,
                                     &CQMGView::classCQMGView);
  app.AddDocTemplate(tmpl);
  CDocument* doc = tmpl->OpenDocumentFile(nullptr, TRUE);
  ASSERT_NE(doc, nullptr);
  POSITION pos = doc->GetFirstViewPosition();
  auto* view = dynamic_cast<CQMGView*>(doc->GetNextView(pos));
  ASSERT_NE(view, nullptr);
  frame->ShowWindow(SW_SHOW);
  QWidget* main = vx::qt::BuildMainFrameWidget(frame->m_hWnd);
  ASSERT_NE(main, nullptr);
  QApplication::processEvents();

  auto* list = qobject_cast<QTreeWidget*>(vx::qt::WidgetOf(view->m_hWnd));
  ASSERT_NE(list, nullptr);
  // The Qt tree must mirror the list control row for row, and the demo installation is expected to
  // produce eight rows.
  EXPECT_EQ(list->topLevelItemCount(), view->GetListCtrl().GetItemCount());
  EXPECT_EQ(list->topLevelItemCount(), 8);
  EXPECT_EQ(list->topLevelItem(0)->text(0), "Varnix Browser Client");

  main->resize(900, 400);
  QApplication::processEvents();
  std::filesystem::path png = vxtest::MakeTempDir("svcdesk-qt") / "svcdesk.png";
  ASSERT_TRUE(main->grab().save(QString::fromStdString(png.string())));
  // Reading the file back checks what was written to disk, not only the grab held in memory.
  QImage image(QString::fromStdString(png.string()));
  EXPECT_EQ(image.width(), 900);
  EXPECT_EQ(image.height(), 400);
  std::set<QRgb> colours;
  // Samples every seventh pixel in each direction: for 900 by 400 that is 129 columns by 58 rows,
  // or 7482 samples.
  for (int y = 0; y < image.height(); y += 7)
    for (int x = 0; x < image.width(); x += 7) colours.insert(image.pixel(x, y));
  EXPECT_GT(colours.size(), 2u);  // not blank

  // The window is destroyed before the backend is cleared, and the temporary folder is removed
  // last.
  frame->DestroyWindow();
  vx::ui::SetBackend(nullptr);
  std::filesystem::remove_all(png.parent_path());
}

}  // namespace
