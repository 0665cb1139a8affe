// The Qt 6 Widgets backend. Only the backend's own sources and its tests include this.
#pragma once

#include <functional>
#include <memory>

#include "framework/ui_backend.h"

class QWidget;

namespace vx::qt {

// Makes the Qt backend (creating the QApplication when there is none).
std::unique_ptr<vx::ui::Backend> MakeQtBackend(int& argc, char** argv);

// Builds the widget of a dialog window built by CDialog::CreateFromTemplate, laid out and
// synchronised with the window state, without running it; owned by the backend until the
// window is destroyed.
QWidget* BuildDialogWidget(HWND dlg);
// Builds the main window of a frame (its MDI area with the child frames, status bar and
// menus) and shows it, as the message loop does on a display; offscreen tests grab it.
QWidget* BuildMainFrameWidget(HWND frame);
// Tests drive real widgets through this: when set, a modal run shows its dialog (also
// offscreen) and calls the hook from inside the dialog's event loop.
void SetModalHook(std::function<void(QWidget* dialog, CDialog& dlg)> hook);

// The widget that shows a window, or null.
QWidget* WidgetOf(HWND h);

}  // namespace vx::qt
