// The owner window of the ODBC installer's dialogs (SQLManageDataSources and its kind).
//
// Where Windows takes the owner's HWND, the installer of this platform (unixODBC's
// libodbcinst, which "odbccp32.dll" loads, see platform/library.h) takes a block that
// names its user-interface plugin and the window it hands on to that plugin:
//
//   platform::OdbcInstallerWindow owner(mainWindow);      // plugin: the installer's choice
//   manage(owner.Handle());
#pragma once

#include <cstdio>

namespace platform {

class OdbcInstallerWindow {
 public:
  explicit OdbcInstallerWindow(void* window) : m_window(window) {}
  // What the installer's functions take as their window argument.
  void* Handle() { return this; }

 private:
  // The installer's layout: the plugin's file name (no folder, no extension; empty lets the
  // installer choose by ODBCINSTUI and odbcinst.ini), then the window.
  char m_plugin[FILENAME_MAX] = {};
  void* m_window;
};

}  // namespace platform
