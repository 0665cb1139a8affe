// The application object, threads with message queues, timers, message boxes, the wait
// cursor and the clipboard.
//
// The user-interface thread is the thread that runs AfxWinMain (or, in tests, the thread
// that created the application object). Messages posted from any thread to a window are
// handled on that thread by its message loop; thread messages go to a CWinThread's own
// queue and its ON_THREAD_MESSAGE entries. Timers count on the injectable clock of
// platform/clock.h, so a test with a FakeClock fires a 10-second timer at once.
#pragma once

#include <thread>

#include "framework/docview.h"

class CCommandLineInfo : public CObject {
 public:
  enum { FileNew, FileOpen, FilePrint, FilePrintTo, FileDDE, AppUnregister, FileNothing = -1 };
  virtual void ParseParam(const char* param, BOOL flag, BOOL last);
  int m_nShellCommand = FileNew;
  CString m_strFileName;
  BOOL m_bShowSplash = TRUE;
};

class CWinThread : public CCmdTarget {
  DECLARE_DYNCREATE(CWinThread)
 public:
  CWinThread();
  ~CWinThread() override;

  // Starts the thread: InitInstance, then the message loop, then ExitInstance.
  BOOL CreateThread(DWORD flags = 0, UINT stackSize = 0);
  virtual BOOL InitInstance() { return TRUE; }
  virtual int ExitInstance() { return m_exitCode; }
  virtual int Run();
  virtual BOOL PreTranslateMessage(MSG* msg);
  virtual BOOL OnIdle(LONG count);
  BOOL PostThreadMessage(UINT msg, WPARAM w, LPARAM l);
  // The main window of this thread (the application's main frame on the UI thread).
  virtual CWnd* GetMainWnd() { return m_pMainWnd; }
  void Delete();

  CWnd* m_pMainWnd = nullptr;
  DWORD m_nThreadID = 0;
  BOOL m_bAutoDelete = TRUE;

  // One pass of the loop: handles every queued message and every due timer without
  // waiting; FALSE when WM_QUIT was seen.
  BOOL PumpWaitingMessages();
  // Waits up to `ms` (real time) for a message, then pumps.
  BOOL PumpMessagesFor(DWORD ms);
  struct Queue;
  Queue& GetQueue() { return *m_queue; }

 protected:
  BOOL DispatchOne(MSG& msg);
  std::unique_ptr<Queue> m_queue;
  std::thread m_thread;
  int m_exitCode = 0;
};

class CWinApp : public CWinThread {
  DECLARE_DYNAMIC(CWinApp)
 public:
  explicit CWinApp(const char* appName = nullptr);
  ~CWinApp() override;

  BOOL InitInstance() override { return TRUE; }
  int ExitInstance() override;
  int Run() override;
  // The silent flag of the program: while TRUE every maximum-length check of the data
  // exchange is skipped.
  virtual BOOL IsSilent() const { return FALSE; }
  virtual void WinHelp(DWORD_PTR, UINT = 0) {}

  void AddDocTemplate(CDocTemplate* t);
  POSITION GetFirstDocTemplatePosition() const { return m_templates.GetHeadPosition(); }
  CDocTemplate* GetNextDocTemplate(POSITION& pos) const { return static_cast<CDocTemplate*>(m_templates.GetNext(pos)); }
  virtual void OnFileNew();
  void ParseCommandLine(CCommandLineInfo& info);
  BOOL ProcessShellCommand(CCommandLineInfo& info);
  void SetRegistryKey(const char* key) { m_strRegistryKey = key; }
  void LoadStdProfileSettings(UINT = 4) {}
  void Enable3dControls() {}
  void EnableHtmlHelp() {}
  BOOL OnCmdMsg(UINT nID, int nCode, void* pExtra, bool probe = false) override;
  void BeginWaitCursor();
  void EndWaitCursor();
  HCURSOR LoadStandardCursor(const char* id) const;
  HICON LoadIcon(UINT id) const;

  CString m_pszAppName;
  CString m_pszExeName;
  CString m_pszHelpFilePath;
  CString m_strRegistryKey;
  int m_nCmdShow = SW_SHOWNORMAL;
  int m_argc = 0;
  char** m_argv = nullptr;

 protected:
  CPtrList m_templates;

 public:
  int m_nWaitCursorCount = 0;

 protected:
  DECLARE_MESSAGE_MAP()
};

CWinApp* AfxGetApp();
CWnd* AfxGetMainWnd();
CWinThread* AfxGetThread();
CWinThread* AfxBeginThread(const CRuntimeClass* threadClass, int priority = 0, UINT stack = 0, DWORD flags = 0);
// Runs the program: picks the user-interface backend, InitInstance, Run, ExitInstance.
int AfxWinMain(int argc, char** argv);
void AfxEnableControlContainer();
void AfxPostQuitMessage(int code);
inline void PostQuitMessage(int code) { AfxPostQuitMessage(code); }
BOOL PostThreadMessage(DWORD threadId, UINT msg, WPARAM w, LPARAM l);
DWORD GetCurrentThreadId();

// Sends a message to every top-level window (HWND_BROADCAST) or to one; the framework's
// windows answer at once, so the time-out never runs out.
#define HWND_BROADCAST ((HWND)(uintptr_t)0xFFFF)
constexpr UINT SMTO_NORMAL = 0x0, SMTO_BLOCK = 0x1, SMTO_ABORTIFHUNG = 0x2;
LRESULT SendMessageTimeout(HWND h, UINT msg, WPARAM w, LPARAM l, UINT flags, UINT timeout, DWORD_PTR* result);

// Message boxes: the caption is the application's name unless given.
int AfxMessageBox(const char* text, UINT type = MB_OK, UINT helpId = 0);
int AfxMessageBox(UINT stringId, UINT type = MB_OK, UINT helpId = UINT(-1));
int MessageBox(HWND owner, const char* text, const char* caption, UINT type);

class CWaitCursor {
 public:
  CWaitCursor();
  ~CWaitCursor();
  void Restore() {}
};
// How many wait cursors are shown at the moment (tests, the backends).
int AfxWaitCursorDepth();

// Clipboard (text only; OEM text is the same 8-bit text here).
constexpr UINT CF_TEXT = 1;
constexpr UINT CF_OEMTEXT = 7;
using HGLOBAL = void*;
constexpr UINT GMEM_MOVEABLE = 0x2, GHND = 0x42, GMEM_DDESHARE = 0x2000;
HGLOBAL GlobalAlloc(UINT flags, size_t bytes);
void* GlobalLock(HGLOBAL h);
BOOL GlobalUnlock(HGLOBAL h);
HGLOBAL GlobalFree(HGLOBAL h);
BOOL OpenClipboard(HWND owner);
BOOL EmptyClipboard();
void* SetClipboardData(UINT format, HGLOBAL data);
void* GetClipboardData(UINT format);
BOOL IsClipboardFormatAvailable(UINT format);
BOOL CloseClipboard();

// Cursors.
#define IDC_ARROW ((const char*)32512)
#define IDC_WAIT ((const char*)32514)
#define IDC_APPSTARTING ((const char*)32650)
HCURSOR LoadCursor(HINSTANCE, const char* id);
HCURSOR SetCursor(HCURSOR c);
HCURSOR GetCurrentCursor();
HICON LoadIcon(HINSTANCE, const char* id);
