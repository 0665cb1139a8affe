// logscope's main window on the Qt backend, offscreen, on a log a traced component wrote:
// the tree, the list and the text where the frame places them, drawn and grabbed.
#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QPlainTextEdit>
#include <QTreeWidget>
#include <QWidget>

#include <cstdlib>
#include <filesystem>
#include <set>

#include "diagnostics/logscope/data_view.h"
#include "diagnostics/logscope/log_doc.h"
#include "diagnostics/logscope/log_view.h"
#include "diagnostics/logscope/logscope_app.h"
#include "diagnostics/logscope/main_frame.h"
#include "diagnostics/logscope/tree_view.h"
#include "framework/qt/qt_backend.h"
#include "platform/process.h"
#include "tests/support/programs.h"
#include "tests/support/scoped.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_root.h"

namespace {

// How many colours a region of the image holds, sampled every few pixels.
size_t Colours(const QImage& image, const QRect& r) {
  // Samples every third pixel in each direction and stops short of the right and bottom edges; the
  // set counts each distinct colour once, and the test reads more than two as a sign that the
  // region was drawn on.
  std::set<QRgb> colours;
  for (int y = r.top(); y < r.bottom(); y += 3)
    for (int x = r.left(); x < r.right(); x += 3) colours.insert(image.pixel(x, y));
  return colours.size();
}

TEST(LogscopeWindowQt, TheThreePanesShowTheTracedCalls) {
  if (!vxtest::HaveProgram("tracecalls")) GTEST_SKIP() << "tracecalls was not built";
  // The final 0 keeps a platform that the environment has already chosen.
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  vxtest::TestRoot root;
  vxtest::TempDir dir;
  vxtest::ScopedEnv tz("TZ", "UTC0");
  std::filesystem::path old = std::filesystem::current_path();
  // The working directory becomes the temporary folder; the test sets the old one back at its end.
  std::filesystem::current_path(dir.path());
  std::string log = (dir / "agent.log").string();
  platform::ProcessOptions quiet;
  quiet.stdoutFile = (dir / "out.txt").string();
  ASSERT_EQ(platform::RunAndWait(platform::BuildCommandLine({vxtest::ProgramPath("tracecalls").string(), log}), quiet),
            0u);

  // These are static because the Qt backend receives them, and QApplication needs argc and argv to
  // stay valid for its whole lifetime; argv[1] points into arg1's buffer.
  static int argc = 2;
  static std::string arg1;
  arg1 = log;
  static char name[] = "logscope";
  static char* argv[] = {name, arg1.data(), nullptr};
  CLogscopeApp app;
  vx::ui::SetBackend(vx::qt::MakeQtBackend(argc, argv));
  app.m_argc = argc;
  app.m_argv = argv;
  ASSERT_TRUE(app.InitInstance());
  auto* frame = dynamic_cast<CMainFrame*>(app.m_pMainWnd);
  ASSERT_NE(frame, nullptr);
  // The tree is built on the worker thread. The loop pumps both the framework's messages and Qt's
  // events, for at most 500 rounds of 10 ms, until the first build has ended.
  for (int i = 0; i < 500 && frame->m_treeView->BuildsDone() == 0; ++i) {
    app.PumpMessagesFor(10);
    QApplication::processEvents();
  }
  // Opening a single log starts exactly one build.
  ASSERT_EQ(frame->m_treeView->BuildsDone(), 1);
  // Every call is expanded so that the children's items exist on screen when the window is
  // grabbed.
  frame->m_treeView->ExpandAll();

  // The frame's Qt widget gets a fixed 900 by 600 size, so the saved image's width can be checked.
  QWidget* main = vx::qt::BuildMainFrameWidget(frame->m_hWnd);
  ASSERT_NE(main, nullptr);
  main->resize(900, 600);
  QApplication::processEvents();
  auto* tree = qobject_cast<QTreeWidget*>(vx::qt::WidgetOf(frame->m_treeView->m_hWnd));
  auto* list = qobject_cast<QTreeWidget*>(vx::qt::WidgetOf(frame->m_dataView->m_hWnd));
  auto* text = qobject_cast<QPlainTextEdit*>(vx::qt::WidgetOf(frame->m_logView->m_hWnd));
  ASSERT_TRUE(tree && list && text);
  ASSERT_EQ(tree->topLevelItemCount(), 1);
  EXPECT_EQ(tree->topLevelItem(0)->text(0), "tracecalls \"Outer\"");
  EXPECT_EQ(tree->topLevelItem(0)->childCount(), 2);
  EXPECT_FALSE(tree->topLevelItem(0)->icon(0).isNull());
  EXPECT_EQ(list->topLevelItemCount(), 3);  // Outer's entry, text and exit lines
  EXPECT_TRUE(text->toPlainText().contains("\"Middle\") Entry"));

  // The tree left and the list right above, the text across below.
  QRect t(tree->mapTo(main, QPoint(0, 0)), tree->size());
  QRect l(list->mapTo(main, QPoint(0, 0)), list->size());
  QRect x(text->mapTo(main, QPoint(0, 0)), text->size());
  // The tree lies to the left of the list and on the same top line, and the text lies below the
  // tree.
  EXPECT_LT(t.right(), l.left());
  EXPECT_EQ(t.top(), l.top());
  EXPECT_GT(x.top(), t.bottom());
  // The tree is narrower than the list, and the text row spans at least both upper panes together.
  EXPECT_LT(t.width(), l.width());
  EXPECT_GE(x.width(), t.width() + l.width());

  std::filesystem::path png = dir / "logscope.png";
  // The grab is saved as a PNG and loaded back, so the pixels checked are those in the saved file.
  ASSERT_TRUE(main->grab().save(QString::fromStdString(png.string())));
  QImage image(QString::fromStdString(png.string()));
  EXPECT_EQ(image.width(), 900);
  EXPECT_GT(Colours(image, t), 2u) << "tree items drawn";
  EXPECT_GT(Colours(image, x), 2u) << "log lines drawn";

  // The frame is destroyed while the Qt backend still exists; only then is the backend cleared and
  // the working directory restored.
  frame->DestroyWindow();
  vx::ui::SetBackend(nullptr);
  std::filesystem::current_path(old);
}

}  // namespace
