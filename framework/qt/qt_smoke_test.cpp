// Opens every dialog template of the program offscreen, saves each as a PNG in the build
// folder (VX_UI_SMOKE_DIR) for a person to look at, and checks that it is readable.
#include <gtest/gtest.h>

#include <QApplication>
#include <QFormLayout>
#include <QImage>
#include <QLabel>
#include <QWidget>

#include <cstdlib>
#include <filesystem>
#include <set>

#include "framework/afxwin.h"
#include "framework/qt/qt_backend.h"

namespace {

// A tiny template of the framework's own, so the test always has one to open.
const vx::ResourceRegistrar kSmoke("framework-smoke", {}, {{1, "Smoke", {
    {vx::Ctl::GroupBox, IDC_STATIC, "Settings", 0, 4},
    {vx::Ctl::Static, IDC_STATIC, "Host name:"},
    {vx::Ctl::Edit, 10},
    {vx::Ctl::Static, IDC_STATIC, "Protocol:"},
    {vx::Ctl::DropDownList, 11, "", 0, 0, "ip\nip.pipe\nsna"},
    {vx::Ctl::CheckBox, 12, "Convert to upper case"},
    {vx::Ctl::PushButton, IDOK, "OK", BS_DEFPUSHBUTTON},
    {vx::Ctl::PushButton, IDCANCEL, "Cancel"}}}});

// Samples every second pixel in both directions and stops once more than 16 colours are seen, so
// the result never exceeds 17; a 200 by 100 picture samples 100 x 50 = 5000 pixels.
int DistinctColours(const QImage& img) {
  std::set<QRgb> seen;
  for (int y = 0; y < img.height(); y += 2)
    for (int x = 0; x < img.width(); x += 2) {
      seen.insert(img.pixel(x, y));
      if (seen.size() > 16) return int(seen.size());
    }
  return int(seen.size());
}

// Only widgets visible relative to the top widget are compared, and only pairs sharing a parent
// widget, since children of different parents use different coordinates.
void CheckReadable(HWND dlg, QWidget* top) {
  // Sibling controls never overlap.
  std::vector<QWidget*> shown;
  for (auto& c : dlg->children)
    if (QWidget* w = vx::qt::WidgetOf(c.get()); w && w->isVisibleTo(top)) shown.push_back(w);
  for (size_t i = 0; i < shown.size(); ++i)
    for (size_t j = i + 1; j < shown.size(); ++j)
      if (shown[i]->parentWidget() == shown[j]->parentWidget()) {
        EXPECT_FALSE(shown[i]->geometry().intersects(shown[j]->geometry()))
            << "controls overlap: " << qPrintable(shown[i]->objectName()) << " and " << qPrintable(shown[j]->objectName());
      }
  // Labels stand beside their fields, on the same line.
  for (QFormLayout* form : top->findChildren<QFormLayout*>())
    for (int r = 0; r < form->rowCount(); ++r) {
      QLayoutItem* l = form->itemAt(r, QFormLayout::LabelRole);
      QLayoutItem* f = form->itemAt(r, QFormLayout::FieldRole);
      // Rows missing a label or field widget, such as spanning rows, are skipped.
      if (!l || !f || !l->widget() || !f->widget()) continue;
      QRect lr = l->widget()->geometry(), fr = f->widget()->geometry();
      // The label's right edge must not pass the field's left edge, and its vertical centre must
      // fall within the field's top and bottom.
      EXPECT_LE(lr.right(), fr.left()) << qPrintable(static_cast<QLabel*>(l->widget())->text());
      EXPECT_TRUE(fr.top() <= lr.center().y() && lr.center().y() <= fr.bottom())
          << qPrintable(static_cast<QLabel*>(l->widget())->text());
    }
}

TEST(QtSmoke, EveryDialogTemplateOpensReadable) {
  static int argc = 1;
  static char name[] = "smoke";
  static char* argv[] = {name, nullptr};
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  vx::ui::SetBackend(vx::qt::MakeQtBackend(argc, argv));
  const char* env = std::getenv("VX_UI_SMOKE_DIR");
  // The environment variable overrides the build-time default path.
  std::filesystem::path dir = env ? env : VX_UI_SMOKE_DIR;
  std::filesystem::create_directories(dir);
  int opened = 0;
  for (const std::string& module : vx::ResourceModules()) {
    // Set first so that CDialog(t->id) resolves this module's template even when another module
    // reuses the same id.
    vx::SetResourceModule(module.c_str());
    for (const vx::DialogTemplate* t : vx::ModuleDialogs(module)) {
      SCOPED_TRACE(module + " dialog " + std::to_string(t->id));
      CDialog d(t->id);
      ASSERT_TRUE(d.CreateFromTemplate());
      QWidget* w = vx::qt::BuildDialogWidget(d.m_hWnd);
      ASSERT_NE(w, nullptr);
      w->show();
      // Lets layout and painting finish before the grab, otherwise the picture can be blank.
      QApplication::processEvents();
      QImage img = w->grab().toImage();
      std::filesystem::path png = dir / (module + "-" + std::to_string(t->id) + ".png");
      EXPECT_TRUE(img.save(QString::fromStdString(png.string()), "PNG"));
      EXPECT_GT(img.width(), 100);
      EXPECT_GT(img.height(), 40);
      // More than two colours rules out an empty or one-colour picture.
      EXPECT_GT(DistinctColours(img), 2) << "blank picture";
      CheckReadable(d.m_hWnd, w);
      // Hidden, then the window destroyed, then the widget deleted; the header has the backend own
      // the widget until the window is destroyed.
      w->hide();
      d.DestroyWindow();
      delete w;
      ++opened;
    }
  }
  // The framework's own "framework-smoke" template guarantees at least one dialog opens.
  EXPECT_GT(opened, 0);
  vx::ui::SetBackend(nullptr);
}

}  // namespace
