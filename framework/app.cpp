/*
 * Runs the framework's message plumbing. Each CWinThread owns a Queue, and a process-wide registry
 * maps thread ids to threads so PostTo can find a queue by id. A thread's loop (Run, or the
 * backend's RunMessageLoop) waits up to 50 ms for a message. PumpWaitingMessages then drains the
 * queue through DispatchOne and fires due timers. Cross-thread sends ride the same queue and block
 * the sender on a promise, while message boxes, the wait cursor and the text-only clipboard all go
 * through the chosen backend.
 */
#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <future>
#include <map>
#include <mutex>
#include <system_error>

#include "framework/headless.h"
#include "framework/ui_backend.h"
#include "platform/broadcast.h"
#include "platform/clock.h"

// In this file, messages is read and written only under mutex; cv is notified on each push, so
// PumpMessagesFor wakes before its time-out.
struct CWinThread::Queue {
  std::mutex mutex;
  std::condition_variable cv;
  std::deque<MSG> messages;
  bool quit = false;
  int quitCode = 0;
};

namespace {
// Ids start at 1, so a t_threadId of 0 means the calling thread has no id yet; they are the
// framework's own numbers, not the system's.
std::atomic<DWORD> g_nextThreadId{1};
thread_local DWORD t_threadId = 0;
// Set only on threads started by CreateThread; AfxGetThread recognizes the application's thread by
// id instead.
thread_local CWinThread* t_thread = nullptr;
CWinApp* g_app = nullptr;

// The registry of running threads lives as long as the process: a worker thread may still end
// (and post its last message) while the main thread runs the exit handlers.
std::mutex& ThreadsMutex() {
  static std::mutex* m = new std::mutex;
  return *m;
}
std::map<DWORD, CWinThread*>& Threads() {
  static auto* m = new std::map<DWORD, CWinThread*>;
  return *m;
}

// Returns false when no registered thread has that id. The registry lock stays held while the
// message is queued, so the CWinThread destructor, which erases under the same lock, cannot free
// the queue in between.
bool PostTo(DWORD tid, const MSG& m) {
  CWinThread* t = nullptr;
  {
    std::lock_guard lock(ThreadsMutex());
    auto f = Threads().find(tid);
    if (f == Threads().end()) return false;
    t = f->second;
    auto& q = t->GetQueue();
    std::lock_guard ql(q.mutex);
    q.messages.push_back(m);
    q.cv.notify_all();
  }
  // The application's thread may be waiting inside a toolkit loop rather than on cv, so the
  // backend is woken as well, after both locks are released.
  if (g_app && tid == g_app->m_nThreadID) vx::ui::GetBackend().Wake();
  return true;
}
}  // namespace

// Ids are handed out lazily on each thread's first call, so they follow call order: the first
// thread to ask gets 1.
DWORD GetCurrentThreadId() {
  if (!t_threadId) t_threadId = g_nextThreadId++;
  return t_threadId;
}

namespace {
// A message sent from another thread: handled by the window's own thread, while the
// sender waits for the result.
constexpr UINT VX_WM_SENT = 0xBC4F;
struct SentMessage {
  HWND hwnd;
  UINT message;
  WPARAM wParam;
  LPARAM lParam;
  std::promise<LRESULT> result;
};
}  // namespace

namespace vx::ui {
// Returns false, leaving the message unsent, when the window is gone, has no owner thread, or
// belongs to the caller. sent lives on this stack frame and stays valid because done.get() blocks
// until the owner's DispatchOne has called set_value.
bool SendToOwnerThread(HWND h, UINT msg, WPARAM w, LPARAM l, LRESULT* result) {
  if (!h || !IsWindow(h) || !h->threadId || h->threadId == GetCurrentThreadId()) return false;
  SentMessage sent{h, msg, w, l, {}};
  std::future<LRESULT> done = sent.result.get_future();
  MSG m;
  m.message = VX_WM_SENT;
  m.lParam = reinterpret_cast<LPARAM>(&sent);
  // No message loop owns the window (it was made before its thread had one): handle here.
  if (!PostTo(h->threadId, m)) return false;
  *result = done.get();
  return true;
}
}  // namespace vx::ui

// Queues the message on the thread that owns the window, whichever thread calls; returns FALSE
// when that thread has no registered queue.
BOOL PostMessage(HWND h, UINT msg, WPARAM w, LPARAM l) {
  if (!IsWindow(h)) return FALSE;
  MSG m;
  m.hwnd = h;
  m.message = msg;
  m.wParam = w;
  m.lParam = l;
  return PostTo(h->threadId, m);
}

BOOL PostThreadMessage(DWORD threadId, UINT msg, WPARAM w, LPARAM l) {
  MSG m;
  m.message = msg;
  m.wParam = w;
  m.lParam = l;
  return PostTo(threadId, m);
}

// WM_QUIT goes through the queue like any other message, so messages posted earlier are handled
// first; DispatchOne then keeps wParam as the exit code.
void AfxPostQuitMessage(int code) {
  CWinThread* t = AfxGetThread();
  if (!t) return;
  MSG m;
  m.message = WM_QUIT;
  m.wParam = WPARAM(code);
  PostTo(t->m_nThreadID, m);
}

// Worker threads find themselves through t_thread; the application's thread matches by id, since
// the CWinApp constructor sets no t_thread.
CWinThread* AfxGetThread() { return t_thread ? t_thread : (g_app && GetCurrentThreadId() == g_app->m_nThreadID ? g_app : nullptr); }
CWinApp* AfxGetApp() { return g_app; }
// A worker thread without its own main window falls back to the application's.
CWnd* AfxGetMainWnd() {
  CWinThread* t = AfxGetThread();
  if (t && t->m_pMainWnd) return t->m_pMainWnd;
  return g_app ? g_app->m_pMainWnd : nullptr;
}
void AfxEnableControlContainer() {}

// --- threads ------------------------------------------------------------------------------------

IMPLEMENT_DYNCREATE(CWinThread, CCmdTarget)

CWinThread::CWinThread() : m_queue(std::make_unique<Queue>()) {}

// When another thread destroys the object, it asks the loop to quit and waits for it. When the
// thread deletes itself at the end of its body, it cannot join itself, so it detaches. Erasing the
// registry entry makes later posts to this id fail instead of reaching a freed queue.
CWinThread::~CWinThread() {
  if (m_thread.joinable()) {
    if (m_thread.get_id() != std::this_thread::get_id()) {
      ::PostThreadMessage(m_nThreadID, WM_QUIT, 0, 0);
      m_thread.join();
    } else {
      m_thread.detach();
    }
  }
  std::lock_guard lock(ThreadsMutex());
  Threads().erase(m_nThreadID);
}

// Returns only after the new thread has registered its id, so a PostThreadMessage right after
// CreateThread finds the queue. m, cv and started are locals captured by reference; the wait below
// keeps them alive until started is set.
BOOL CWinThread::CreateThread(DWORD, UINT) {
  std::mutex m;
  std::condition_variable cv;
  bool started = false;
  // A thread the system cannot start is a failure to report (as CreateThread's FALSE), not
  // an exception through the caller.
  try {
    m_thread = std::thread([this, &m, &cv, &started] {
      t_thread = this;
      m_nThreadID = GetCurrentThreadId();
      {
        std::lock_guard lock(ThreadsMutex());
        Threads()[m_nThreadID] = this;
      }
      {
        std::lock_guard lock(m);
        started = true;
      }
      cv.notify_all();
      // A failed InitInstance skips the loop but still runs ExitInstance; either result becomes
      // the exit code.
      int code = InitInstance() ? Run() : ExitInstance();
      m_exitCode = code;
      if (m_bAutoDelete) delete this;
    });
  } catch (const std::system_error&) {
    return FALSE;
  }
  std::unique_lock lock(m);
  cv.wait(lock, [&] { return started; });
  // An auto-delete thread frees itself, so nobody joins it; otherwise the destructor joins.
  if (m_bAutoDelete) m_thread.detach();
  return TRUE;
}

BOOL CWinThread::PostThreadMessage(UINT msg, WPARAM w, LPARAM l) { return ::PostThreadMessage(m_nThreadID, msg, w, l); }

void CWinThread::Delete() {
  if (m_bAutoDelete) delete this;
}

// Only window messages are offered, handed to WalkPreTranslateTree with the main window's handle,
// or null when there is none.
BOOL CWinThread::PreTranslateMessage(MSG* msg) {
  if (!msg->hwnd) return FALSE;
  CWnd* main = AfxGetMainWnd();
  return CWnd::WalkPreTranslateTree(main ? main->m_hWnd : nullptr, msg);
}

// Always FALSE; it refreshes command UI only when the main window is a frame.
BOOL CWinThread::OnIdle(LONG) {
  if (auto* f = dynamic_cast<CFrameWnd*>(m_pMainWnd)) f->OnIdleUpdateCmdUI();
  return FALSE;
}

// Order matters. WM_QUIT stops the loop first. A cross-thread send is answered next, then
// pretranslation runs, then window messages and then mapped thread messages are handled. A window
// message whose window is gone, or a thread message with no map entry, is dropped.
BOOL CWinThread::DispatchOne(MSG& msg) {
  if (msg.message == WM_QUIT) {
    m_exitCode = int(msg.wParam);
    return FALSE;
  }
  if (msg.message == VX_WM_SENT && !msg.hwnd) {
    auto* sent = reinterpret_cast<SentMessage*>(msg.lParam);
    CWnd* wnd = ::IsWindow(sent->hwnd) ? CWnd::FromHandle(sent->hwnd) : nullptr;
    // Answers 0 when the window was destroyed while the message waited, so the sender never blocks
    // forever.
    sent->result.set_value(wnd ? wnd->WindowProc(sent->message, sent->wParam, sent->lParam) : 0);
    return TRUE;
  }
  if (PreTranslateMessage(&msg)) return TRUE;
  if (msg.hwnd) {
    if (::IsWindow(msg.hwnd)) ::SendMessage(msg.hwnd, msg.message, msg.wParam, msg.lParam);
    return TRUE;
  }
  if (const AFX_MSGMAP_ENTRY* e = FindEntry(msg.message, VX_THREAD_MESSAGE_FLAG, 0)) {
    AfxArgs a;
    a.wParam = msg.wParam;
    a.lParam = msg.lParam;
    e->pfn(this, a);
  }
  return TRUE;
}

namespace vx::ui {
// Sends WM_TIMER for every due timer of the windows of the calling thread.
void FireDueTimers();
}

// Pops one message at a time and releases the lock before dispatching, so handlers may post to
// this queue; what they post is handled in the same pass. On WM_QUIT it returns at once, leaving
// later messages queued and timers unfired.
BOOL CWinThread::PumpWaitingMessages() {
  for (;;) {
    MSG m;
    {
      std::lock_guard lock(m_queue->mutex);
      if (m_queue->messages.empty()) break;
      m = m_queue->messages.front();
      m_queue->messages.pop_front();
    }
    if (!DispatchOne(m)) return FALSE;
  }
  vx::ui::FireDueTimers();
  return TRUE;
}

// The wait ends early when a message arrives; after a time-out it still pumps, so timers get their
// chance at least every ms milliseconds.
BOOL CWinThread::PumpMessagesFor(DWORD ms) {
  {
    std::unique_lock lock(m_queue->mutex);
    m_queue->cv.wait_for(lock, std::chrono::milliseconds(ms), [&] { return !m_queue->messages.empty(); });
  }
  return PumpWaitingMessages();
}

// Polls every 50 ms, so a timer can fire up to about 50 ms late; OnIdle runs once per pass, with
// or without messages.
int CWinThread::Run() {
  for (;;) {
    if (!PumpMessagesFor(50)) break;
    OnIdle(0);
  }
  return ExitInstance();
}

// The object comes from the runtime class and is deleted here if its thread cannot start. With
// m_bAutoDelete it deletes itself when its thread ends.
CWinThread* AfxBeginThread(const CRuntimeClass* threadClass, int, UINT, DWORD flags) {
  auto* t = static_cast<CWinThread*>(threadClass->CreateObject());
  if (!t) return nullptr;
  if (!t->CreateThread(flags)) {
    delete t;
    return nullptr;
  }
  return t;
}

// --- timers -------------------------------------------------------------------------------------

namespace vx::ui {
// Walks the window and all its descendants; only windows owned by thread tid add timers, yet
// children of another thread's window are still searched.
void CollectTimers(HWND h, DWORD tid, uint64_t now, std::vector<std::pair<HWND, UINT_PTR>>& due) {
  if (h->threadId == tid)
    for (auto& [id, t] : h->timers)
      if (now >= t.due) due.push_back({h, id});
  for (auto& c : h->children) CollectTimers(c.get(), tid, now, due);
}
std::vector<HWND> TopLevelWindows();

// Due timers are collected first and fired afterwards, because a WM_TIMER handler may kill timers
// or destroy windows; hence the checks per entry. Example: with elapse 100, due 1000 and now 1350,
// one WM_TIMER is sent and the next due time is 1450.
void FireDueTimers() {
  uint64_t now = platform::GetClock().NowMs();
  std::vector<std::pair<HWND, UINT_PTR>> due;
  DWORD tid = GetCurrentThreadId();
  for (HWND top : TopLevelWindows()) CollectTimers(top, tid, now, due);
  for (auto& [h, id] : due) {
    if (!::IsWindow(h)) continue;
    auto f = h->timers.find(id);
    if (f == h->timers.end()) continue;
    // Missed periods fold into one message, as on Windows.
    f->second.due = now + f->second.elapse;
    ::SendMessage(h, WM_TIMER, WPARAM(id), 0);
  }
}
}  // namespace vx::ui

// --- the application ------------------------------------------------------------------------------

IMPLEMENT_DYNAMIC(CWinApp, CWinThread)
BEGIN_MESSAGE_MAP(CWinApp, CWinThread)
END_MESSAGE_MAP()

CWinApp::CWinApp(const char* appName) {
  // Registers the application under the constructing thread; AfxWinMain registers it again under
  // the thread that runs it.
  m_pszAppName = appName ? appName : "";
  g_app = this;
  m_nThreadID = GetCurrentThreadId();
  std::lock_guard lock(ThreadsMutex());
  Threads()[m_nThreadID] = this;
}

// Owns the templates given to AddDocTemplate and deletes them here.
CWinApp::~CWinApp() {
  while (!m_templates.IsEmpty()) delete static_cast<CDocTemplate*>(m_templates.RemoveHead());
  if (g_app == this) g_app = nullptr;
}

int CWinApp::ExitInstance() { return m_exitCode; }

int CWinApp::Run() {
  // Without a main window (a batch run) the loop ends at once.
  if (!m_pMainWnd) return ExitInstance();
  m_exitCode = vx::ui::GetBackend().RunMessageLoop(*this);
  return ExitInstance();
}

BOOL CWinApp::OnCmdMsg(UINT nID, int nCode, void* pExtra, bool probe) { return CCmdTarget::OnCmdMsg(nID, nCode, pExtra, probe); }

void CWinApp::AddDocTemplate(CDocTemplate* t) { m_templates.AddTail(t); }

void CWinApp::OnFileNew() {
  if (m_templates.IsEmpty()) return;
  static_cast<CDocTemplate*>(m_templates.GetHead())->OpenDocumentFile(nullptr);
}

// Flags are ignored; only the first plain argument counts, becoming the file name and switching to
// FileOpen.
void CCommandLineInfo::ParseParam(const char* param, BOOL flag, BOOL) {
  if (flag) return;
  if (m_strFileName.IsEmpty()) {
    m_strFileName = param;
    m_nShellCommand = FileOpen;
  }
}

// Skips argv[0] and strips one leading '-' or '/'. Example: prog -x a.txt b.txt yields flag x
// (ignored) and file a.txt; b.txt is dropped.
void CWinApp::ParseCommandLine(CCommandLineInfo& info) {
  for (int i = 1; i < m_argc; ++i) {
    const char* a = m_argv[i];
    bool flag = a[0] == '-' || a[0] == '/';
    info.ParseParam(flag ? a + 1 : a, flag, i == m_argc - 1);
  }
}

// For FileNew the command goes to the message map first; OnFileNew runs only if nothing handled
// it, and success means a main window now exists. FileNothing always succeeds, and every other
// command yields FALSE.
BOOL CWinApp::ProcessShellCommand(CCommandLineInfo& info) {
  switch (info.m_nShellCommand) {
    case CCommandLineInfo::FileNew:
      if (!OnCmdMsg(ID_FILE_NEW, int(CN_COMMAND), nullptr)) OnFileNew();
      return m_pMainWnd != nullptr;
    case CCommandLineInfo::FileNothing:
      return TRUE;
    default:
      return FALSE;
  }
}

// Calls nest: each Begin raises the depth, and the backend is told the new depth.
void CWinApp::BeginWaitCursor() {
  ++m_nWaitCursorCount;
  vx::ui::GetBackend().WaitCursorChanged(m_nWaitCursorCount);
}

void CWinApp::EndWaitCursor() {
  // An unmatched End leaves the depth at 0.
  if (m_nWaitCursorCount > 0) --m_nWaitCursorCount;
  vx::ui::GetBackend().WaitCursorChanged(m_nWaitCursorCount);
}

HCURSOR CWinApp::LoadStandardCursor(const char* id) const { return ::LoadCursor(nullptr, id); }
HICON CWinApp::LoadIcon(UINT id) const { return reinterpret_cast<HICON>(uintptr_t(id)); }

CWaitCursor::CWaitCursor() { if (g_app) g_app->BeginWaitCursor(); }
CWaitCursor::~CWaitCursor() { if (g_app) g_app->EndWaitCursor(); }
int AfxWaitCursorDepth() { return g_app ? g_app->m_nWaitCursorCount : 0; }

// The application object must already exist, or the program ends with 1. The backend is chosen
// before InitInstance, because InitInstance may open windows and message boxes.
int AfxWinMain(int argc, char** argv) {
  CWinApp* app = AfxGetApp();
  if (!app) return 1;
  app->m_nThreadID = GetCurrentThreadId();
  {
    std::lock_guard lock(ThreadsMutex());
    Threads()[app->m_nThreadID] = app;
  }
  vx::ui::ChooseBackend(argc, argv);
  app->m_argc = argc;
  app->m_argv = argv;
  if (argc > 0) {
    const char* slash = std::strrchr(argv[0], '/');
    // Example: argv[0] build/probe gives the exe name probe, which also becomes the app name when
    // none was given.
    app->m_pszExeName = slash ? slash + 1 : argv[0];
    if (app->m_pszAppName.IsEmpty()) app->m_pszAppName = app->m_pszExeName;
  }
  if (!app->InitInstance()) {
    if (app->m_pMainWnd) app->m_pMainWnd->DestroyWindow();
    return app->ExitInstance();
  }
  return app->Run();
}

// --- message boxes ----------------------------------------------------------------------------------

namespace vx::ui {

// The low four bits pick the button set, and bits 8 to 11 pick the default button. An unknown set
// falls back to set 0, and a default beyond the set's buttons falls back to the first. Example:
// 0x104 picks {IDYES, IDNO} with default 1, giving IDNO; 0x200 on set 0 gives IDOK.
int DefaultAnswer(UINT type) {
  static const int sets[][3] = {{IDOK, 0, 0},       {IDOK, IDCANCEL, 0}, {IDABORT, IDRETRY, IDIGNORE},
                                {IDYES, IDNO, IDCANCEL}, {IDYES, IDNO, 0},   {IDRETRY, IDCANCEL, 0}};
  UINT set = type & 0xF;
  if (set > 5) set = 0;
  UINT def = (type >> 8) & 0xF;
  if (def > 2 || sets[set][def] == 0) def = 0;
  return sets[set][def];
}

namespace {
std::mutex& SinkMutex() {
  static std::mutex m;
  return m;
}
// The default sink prints each report to stderr, so a default answer is never silent.
std::function<void(const MessageBoxReport&)>& Sink() {
  static std::function<void(const MessageBoxReport&)> s = [](const MessageBoxReport& r) {
    std::fprintf(stderr, "message box %u answered by default (%d): %s\n", r.request.stringId, r.answer,
                 r.request.text.GetString());
  };
  return s;
}
}  // namespace

void SetMessageBoxSink(std::function<void(const MessageBoxReport&)> sink) {
  std::lock_guard lock(SinkMutex());
  Sink() = std::move(sink);
}

// Copies the sink under the lock and calls it outside, so a sink may replace itself or run long
// without blocking other threads; an empty sink turns reporting off.
void ReportMessageBox(const MessageBoxReport& r) {
  std::function<void(const MessageBoxReport&)> s;
  {
    std::lock_guard lock(SinkMutex());
    s = Sink();
  }
  if (s) s(r);
}

// Fills a missing string id by looking up the text, and an empty caption with the application's
// name, before the backend decides the answer.
int ShowMessageBox(MessageBoxRequest req) {
  if (!req.stringId) req.stringId = vx::FindStringId(req.text);
  if (req.caption.IsEmpty() && g_app) req.caption = g_app->m_pszAppName;
  return GetBackend().MessageBox(req);
}

// --- backends ---------------------------------------------------------------------------------------

namespace {
std::unique_ptr<Backend>& Current() {
  static std::unique_ptr<Backend> b;
  return b;
}
std::map<std::string, std::function<std::unique_ptr<Backend>(int&, char**)>>& Factories() {
  static std::map<std::string, std::function<std::unique_ptr<Backend>(int&, char**)>> f;
  return f;
}
}  // namespace

// With no backend chosen, the first use creates the headless one, so code that runs before
// AfxWinMain still works.
Backend& GetBackend() {
  if (!Current()) Current() = vx::headless::MakeHeadlessBackend();
  return *Current();
}

void SetBackend(std::unique_ptr<Backend> b) { Current() = std::move(b); }

// Registering the same name again replaces the earlier factory.
void RegisterBackendFactory(const char* name, std::function<std::unique_ptr<Backend>(int&, char**)> f) {
  Factories()[name] = std::move(f);
}

bool HasBackendFactory(const char* name) { return Factories().count(name) != 0; }

// VX_UI forces a backend by name; otherwise qt is chosen when registered and a display or Qt
// platform variable is set. Headless never comes from a factory, and an unknown name or a factory
// returning null falls back to it.
std::string ChooseBackend(int& argc, char** argv) {
  const char* forced = std::getenv("VX_UI");
  std::string want;
  if (forced && *forced) want = forced;
  else if (HasBackendFactory("qt") && (std::getenv("DISPLAY") || std::getenv("WAYLAND_DISPLAY") || std::getenv("QT_QPA_PLATFORM")))
    want = "qt";
  else want = "headless";
  auto f = Factories().find(want);
  if (want != "headless" && f != Factories().end()) {
    if (auto b = f->second(argc, argv)) {
      SetBackend(std::move(b));
      return want;
    }
  }
  SetBackend(vx::headless::MakeHeadlessBackend());
  return "headless";
}

int Backend::RunMessageLoop(CWinThread& thread) {
  for (;;) {
    if (!thread.PumpMessagesFor(50)) break;
    thread.OnIdle(0);
  }
  return thread.ExitInstance();
}

// One process-wide text buffer shared by every clipboard call.
std::string& ClipboardText() {
  static std::string s;
  return s;
}

}  // namespace vx::ui

int AfxMessageBox(const char* text, UINT type, UINT) {
  vx::ui::MessageBoxRequest req;
  req.text = text;
  req.type = type;
  if (CWnd* m = AfxGetMainWnd()) req.owner = m->m_hWnd;
  return vx::ui::ShowMessageBox(req);
}

int AfxMessageBox(UINT stringId, UINT type, UINT) {
  vx::ui::MessageBoxRequest req;
  req.stringId = stringId;
  req.text.LoadString(stringId);
  req.type = type;
  if (CWnd* m = AfxGetMainWnd()) req.owner = m->m_hWnd;
  return vx::ui::ShowMessageBox(req);
}

int MessageBox(HWND owner, const char* text, const char* caption, UINT type) {
  vx::ui::MessageBoxRequest req;
  req.text = text;
  req.caption = caption;
  req.type = type;
  req.owner = owner;
  return vx::ui::ShowMessageBox(req);
}

// --- clipboard and cursors ------------------------------------------------------------------------

HGLOBAL GlobalAlloc(UINT, size_t bytes) { return new std::string(bytes, '\0'); }
// A block is a zero-filled std::string of the requested size; locking just hands out its buffer.
void* GlobalLock(HGLOBAL h) { return h ? static_cast<std::string*>(h)->data() : nullptr; }
BOOL GlobalUnlock(HGLOBAL) { return TRUE; }
HGLOBAL GlobalFree(HGLOBAL h) {
  delete static_cast<std::string*>(h);
  return nullptr;
}

namespace {
bool g_clipOpen = false;
std::string g_clipRead;
}  // namespace

// One process-wide open flag: a second open fails until CloseClipboard, whichever window asks.
BOOL OpenClipboard(HWND) {
  if (g_clipOpen) return FALSE;
  g_clipOpen = true;
  return TRUE;
}
BOOL EmptyClipboard() {
  if (!g_clipOpen) return FALSE;
  vx::ui::ClipboardText().clear();
  return TRUE;
}
// Only the text up to the first NUL is taken, so a 16-byte block holding abc stores abc; the block
// itself is freed here.
void* SetClipboardData(UINT format, HGLOBAL data) {
  if (!g_clipOpen || (format != CF_TEXT && format != CF_OEMTEXT) || !data) return nullptr;
  auto* s = static_cast<std::string*>(data);
  vx::ui::ClipboardText() = std::string(s->c_str());
  GlobalFree(data);  // the clipboard owns the block now
  vx::ui::GetBackend().ClipboardChanged(vx::ui::ClipboardText());
  return data;
}
// Hands out the buffer of a copy, which stays valid until the next GetClipboardData.
void* GetClipboardData(UINT format) {
  if (!g_clipOpen || (format != CF_TEXT && format != CF_OEMTEXT)) return nullptr;
  g_clipRead = vx::ui::ClipboardText();
  return g_clipRead.data();
}
// Needs no open clipboard; empty text counts as no data.
BOOL IsClipboardFormatAvailable(UINT format) {
  return (format == CF_TEXT || format == CF_OEMTEXT) && !vx::ui::ClipboardText().empty();
}
BOOL CloseClipboard() {
  bool was = g_clipOpen;
  g_clipOpen = false;
  return was;
}

namespace {
HCURSOR g_cursor = nullptr;
}
// The id pointer itself is the cursor handle; SetCursor only records it for GetCurrentCursor.
HCURSOR LoadCursor(HINSTANCE, const char* id) { return const_cast<char*>(id); }
HCURSOR SetCursor(HCURSOR c) {
  HCURSOR old = g_cursor;
  g_cursor = c;
  return old;
}
HCURSOR GetCurrentCursor() { return g_cursor; }
HICON LoadIcon(HINSTANCE, const char* id) { return const_cast<char*>(id); }

// Flags and time-out are ignored. On a broadcast each top-level window with a permanent CWnd gets
// the message and the last answer is kept; the result is 1, or 0 when h is not a window.
LRESULT SendMessageTimeout(HWND h, UINT msg, WPARAM w, LPARAM l, UINT, UINT, DWORD_PTR* result) {
  DWORD_PTR r = 0;
  if (h == HWND_BROADCAST) {
    // Windows of other programs are out of reach here: the computer records the message.
    if (msg == WM_SETTINGCHANGE) platform::RecordBroadcast(msg, l ? reinterpret_cast<const char*>(l) : "");
    for (HWND top : vx::ui::TopLevelWindows())
      if (CWnd* wnd = CWnd::FromHandlePermanent(top)) r = DWORD_PTR(wnd->SendMessage(msg, w, l));
  } else if (::IsWindow(h)) {
    r = DWORD_PTR(::SendMessage(h, msg, w, l));
  } else {
    return 0;
  }
  if (result) *result = r;
  return 1;
}
