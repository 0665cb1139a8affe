/*
 * Runs the framework's dialogs, message boxes, popup menus and common dialogs with no window
 * system. Each is answered from queues that a test Session fills, and each request is recorded for
 * the test to read back. HeadlessBackend holds the queues and logs. Session installs it, pushes
 * answers in and copies logs out. Its user actions go through the vx::ui helpers at the end, which
 * change the window model and send the notifications a real control would. Answers are taken
 * first-in first-out, so a test queues them before the code that asks runs.
 */
#include "framework/headless.h"

#include <chrono>
#include <cstdio>
#include <mutex>
#include <optional>
#include <string>

#include "platform/strings.h"

namespace vx::headless {

class HeadlessBackend : public Backend {
 public:
  const char* Name() const override { return "headless"; }

  // Takes the first queued script whose id is 0 or this dialog's template id, so a wildcard queued
  // earlier wins over a specific one queued later. The script is removed before it runs, so a
  // script it queues itself serves a later dialog.
  void RunModal(CDialog& dlg) override {
    // The handle is kept so the check after the script still works if the script destroyed the
    // dialog, which IsWindow detects.
    HWND h = dlg.m_hWnd;
    std::function<void(CDialog&)> script;
    for (auto it = scripts.begin(); it != scripts.end(); ++it)
      if (it->first == 0 || it->first == dlg.GetTemplateId()) {
        script = std::move(it->second);
        scripts.erase(it);
        break;
      }
    if (!script) {
      // A dialog with no script is always recorded, but the message is printed only outside a test
      // session, where nobody reads Unscripted.
      unscripted.push_back(dlg.GetTemplateId());
      if (!session) std::fprintf(stderr, "dialog %u has nobody to answer it: cancelled\n", dlg.GetTemplateId());
    } else {
      script(dlg);
    }
    // A run that the script left open ends as cancelled.
    if (::IsWindow(h) && !h->endModal) {
      // A script that leaves its dialog open is recorded in Unscripted too, and the dialog is then
      // ended with IDCANCEL.
      if (script) unscripted.push_back(dlg.GetTemplateId());
      dlg.EndDialog(IDCANCEL);
    }
  }

  int MessageBox(const MessageBoxRequest& req) override {
    std::unique_lock lock(mutex);  // worker threads ask too
    MessageBoxReport r;
    r.request = req;
    bool answered = false;
    // Same matching as scripts: the first queued answer for this string id or for id 0 is
    // consumed. With none, DefaultAnswer picks from the box type and the report is marked
    // byDefault.
    for (auto it = answers.begin(); it != answers.end(); ++it)
      if (it->first == 0 || it->first == req.stringId) {
        r.answer = it->second;
        answers.erase(it);
        answered = true;
        break;
      }
    if (!answered) {
      r.answer = DefaultAnswer(req.type);
      r.byDefault = true;
    }
    log.push_back(r);
    // The lock is released before the report goes to the sink, so a sink that calls MessageBoxes
    // or CountMessageBoxes does not block on this non-recursive mutex.
    lock.unlock();
    if (r.byDefault) ReportMessageBox(r);
    return r.answer;
  }

  UINT TrackPopupMenu(HMENU, UINT, int, int, HWND) override {
    // Only the number of entries matters, one per menu shown. With nothing queued the menu counts
    // as dismissed and returns 0.
    popups.push_back(1);
    if (popupChoices.empty()) return 0;
    UINT c = popupChoices.front();
    popupChoices.pop_front();
    return c;
  }

  bool FileDialog(const FileDialogRequest& req, CString& path) override {
    fileDialogs.push_back(req);
    // Every request is logged first. An empty queue cancels without consuming anything; a queued
    // nullopt, from a null path, cancels and is consumed.
    if (fileAnswers.empty()) return false;
    std::optional<std::string> a = fileAnswers.front();
    fileAnswers.pop_front();
    if (!a) return false;
    path = *a;
    return true;
  }

  bool FontDialog(const FontDialogRequest& req, LOGFONT& chosen) override {
    fontDialogs.push_back(req);
    if (fontAnswers.empty()) return false;
    std::optional<LOGFONT> a = fontAnswers.front();
    fontAnswers.pop_front();
    if (!a) return false;
    chosen = *a;
    return true;
  }

  BrowseResult BrowseForFolder(const FolderBrowserRequest& req, CString& path) override {
    folderBrowsers.push_back(req);
    if (folderAnswers.empty()) return BrowseResult::Cancelled;
    auto [result, chosen] = folderAnswers.front();
    folderAnswers.pop_front();
    // Only a Chosen entry writes the path; Cancelled and Unavailable leave it untouched.
    if (result == BrowseResult::Chosen) path = chosen;
    return result;
  }

  int RunMessageLoop(CWinThread& thread) override {
    // Without a test session nobody could drive a window: handle what is queued and end.
    if (!session) {
      std::fprintf(stderr, "no display: the window run ends after its start-up messages\n");
      thread.PumpWaitingMessages();
      return 0;
    }
    return Backend::RunMessageLoop(thread);
  }

  // Set only by Session; separates a test run from a batch run for the stderr notes and for
  // RunMessageLoop.
  bool session = false;
  // Guards answers and log, the two members MessageBox touches; the other members are accessed
  // without it.
  std::mutex mutex;
  // Pairs of template id (0 for any) and script, searched front to back by RunModal.
  std::deque<std::pair<UINT, std::function<void(CDialog&)>>> scripts;
  // Pairs of message string id (0 for any) and the button id to return.
  std::deque<std::pair<UINT, int>> answers;
  std::deque<UINT> popupChoices;
  std::deque<std::optional<std::string>> fileAnswers;
  std::deque<std::pair<BrowseResult, std::string>> folderAnswers;
  std::vector<FileDialogRequest> fileDialogs;
  std::deque<std::optional<LOGFONT>> fontAnswers;
  std::vector<FontDialogRequest> fontDialogs;
  std::vector<FolderBrowserRequest> folderBrowsers;
  std::vector<MessageBoxReport> log;
  std::vector<UINT> unscripted;
  std::vector<UINT> popups;
};

std::unique_ptr<Backend> MakeHeadlessBackend() { return std::make_unique<HeadlessBackend>(); }

// The raw pointer is taken before ownership moves to SetBackend; every other Session method
// reaches the backend through it.
Session::Session() {
  auto b = std::make_unique<HeadlessBackend>();
  b->session = true;
  m_backend = b.get();
  SetBackend(std::move(b));
}

// Leaves a script-less headless backend installed and clears the focus window, so code after the
// test runs as a batch run would.
Session::~Session() {
  SetBackend(MakeHeadlessBackend());
  SetFocusWindow(nullptr);
}

void Session::OnDialog(UINT id, std::function<void(CDialog&)> script) { m_backend->scripts.push_back({id, std::move(script)}); }
void Session::AnswerMessageBox(UINT id, int answer) {
  std::lock_guard lock(m_backend->mutex);
  m_backend->answers.push_back({id, answer});
}
void Session::ChoosePopupCommand(UINT command) { m_backend->popupChoices.push_back(command); }
std::vector<MessageBoxReport> Session::MessageBoxes() const {
  std::lock_guard lock(m_backend->mutex);
  return m_backend->log;
}
int Session::CountMessageBoxes(UINT id) const {
  std::lock_guard lock(m_backend->mutex);
  int n = 0;
  for (auto& r : m_backend->log) n += r.request.stringId == id;
  return n;
}
std::vector<UINT> Session::Unscripted() const { return m_backend->unscripted; }
std::vector<UINT> Session::PopupsShown() const { return m_backend->popups; }
void Session::AnswerFileDialog(const char* path) {
  // A null path is queued as nullopt, so that file dialog cancels while later answers stay in
  // line.
  m_backend->fileAnswers.push_back(path ? std::optional<std::string>(path) : std::nullopt);
}
void Session::AnswerFolderBrowser(const char* path) {
  // Null becomes a Cancelled entry with an empty path.
  m_backend->folderAnswers.push_back({path ? BrowseResult::Chosen : BrowseResult::Cancelled, path ? path : ""});
}
void Session::AnswerFontDialog(const LOGFONT* font) {
  m_backend->fontAnswers.push_back(font ? std::optional<LOGFONT>(*font) : std::nullopt);
}
std::vector<FontDialogRequest> Session::FontDialogs() const { return m_backend->fontDialogs; }
void Session::FailFolderBrowser() { m_backend->folderAnswers.push_back({BrowseResult::Unavailable, ""}); }
std::vector<FileDialogRequest> Session::FileDialogs() const { return m_backend->fileDialogs; }
std::vector<FolderBrowserRequest> Session::FolderBrowsers() const { return m_backend->folderBrowsers; }
size_t Session::PendingScripts() const { return m_backend->scripts.size(); }

// The look-ups return empty text, false or 0 for an id with no control, so a test can probe
// controls a dialog lacks.
CWnd* Session::Item(CWnd& dlg, int id) { return dlg.GetDlgItem(id); }
CString Session::Text(CWnd& dlg, int id) {
  CString s;
  if (CWnd* w = Item(dlg, id)) w->GetWindowText(s);
  return s;
}
bool Session::Enabled(CWnd& dlg, int id) { CWnd* w = Item(dlg, id); return w && w->IsWindowEnabled(); }
bool Session::Visible(CWnd& dlg, int id) { CWnd* w = Item(dlg, id); return w && w->m_hWnd->visible; }
int Session::Check(CWnd& dlg, int id) { CWnd* w = Item(dlg, id); return w ? w->m_hWnd->check : 0; }
int Session::FocusId() { HWND f = FocusWindow(); return f ? f->id : 0; }

// Looks up a control for the user actions. A missing id is reported on stderr with the window's
// caption, and the action then does nothing.
static HWND Need(CWnd& dlg, int id) {
  CWnd* w = dlg.GetDlgItem(id);
  if (!w) {
    std::fprintf(stderr, "no control %d in window \"%s\"\n", id, dlg.m_hWnd ? dlg.m_hWnd->text.GetString() : "");
    return nullptr;
  }
  return w->m_hWnd;
}

// Focus moves first, so kill- and set-focus handlers run before the text change and its
// notification.
void Session::Type(CWnd& dlg, int id, const char* text) {
  if (HWND h = Need(dlg, id)) {
    UserFocus(h);
    UserSetText(h, text);
  }
}
void Session::Click(CWnd& dlg, int id) { if (HWND h = Need(dlg, id)) UserClick(h); }
// Picks the button Enter would press: a focused button of this dialog; else, for a CDialog whose
// focus is not on a button, its GetDefID; else IDOK. Focus in an edit of a dialog whose default is
// 1001 sends BN_CLICKED for 1001. A disabled target swallows the key; a missing one still gets the
// command, with a null handle.
void Session::PressEnter(CWnd& dlg) {
  HWND f = FocusWindow();
  UINT id = (f && f->kind == WndKind::Button && f->parent == dlg.m_hWnd) ? UINT(f->id) : UINT(IDOK);
  if (auto* d = dynamic_cast<CDialog*>(&dlg); d && !(f && f->kind == WndKind::Button)) id = UINT(d->GetDefID());
  HWND b = dlg.GetDlgItem(int(id)) ? dlg.GetDlgItem(int(id))->m_hWnd : nullptr;
  if (b && !b->enabled) return;
  dlg.SendMessage(WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), LPARAM(b));
}
void Session::Focus(CWnd& dlg, int id) { if (HWND h = Need(dlg, id)) UserFocus(h); }
void Session::Choose(CWnd& dlg, int id, int index) { if (HWND h = Need(dlg, id)) { UserFocus(h); UserSelect(h, index); } }
void Session::ChooseTreeItem(CWnd& dlg, int id, HTREEITEM item) { if (HWND h = Need(dlg, id)) { UserFocus(h); UserSelectTreeItem(h, item); } }
void Session::Notify(CWnd& dlg, int id, UINT code) { if (HWND h = Need(dlg, id)) SendNotifyCode(h, code); }

void Session::RightClick(CWnd& dlg, int id, CPoint pt) {
  HWND h = Need(dlg, id);
  if (!h) return;
  // The point is stored where CursorPos reads it, so the NM_RCLICK handler can tell where the
  // click was.
  SetCursorPosForTest(pt);
  SendNotifyCode(h, NM_RCLICK);
}

void Session::DoubleClick(CWnd& dlg, int id) {
  HWND h = Need(dlg, id);
  if (!h) return;
  // List boxes report double clicks as LBN_DBLCLK; every other kind gets NM_DBLCLK.
  SendNotifyCode(h, h->kind == WndKind::ListBox ? LBN_DBLCLK : NM_DBLCLK);
}

void Session::KeyDown(CWnd& dlg, int id, UINT vk) {
  HWND h = Need(dlg, id);
  if (!h) return;
  // Tree controls get the key as a TVN_KEYDOWN notification; other controls receive a WM_KEYDOWN
  // message through DeliverInput.
  if (h->kind == WndKind::TreeCtrl) {
    NMTVKEYDOWN k;
    k.hdr.hwndFrom = h;
    k.hdr.idFrom = UINT_PTR(h->id);
    k.hdr.code = TVN_KEYDOWN;
    k.wVKey = WORD(vk);
    SendNotifyHeader(h, &k.hdr);
    return;
  }
  MSG m;
  m.hwnd = h;
  m.message = WM_KEYDOWN;
  m.wParam = vk;
  DeliverInput(m);
}

// Takes the list window itself rather than a dialog and id; the column travels as iSubItem.
void Session::ClickColumn(CWnd& list, int column) {
  HWND h = list.m_hWnd;
  NMLISTVIEW nm;
  nm.hdr.hwndFrom = h;
  nm.hdr.idFrom = UINT_PTR(h->id);
  nm.hdr.code = LVN_COLUMNCLICK;
  nm.iSubItem = column;
  SendNotifyHeader(h, &nm.hdr);
}

// One pass: the current thread's queued messages, then one idle call. Without a current thread
// nothing happens.
void Session::Pump() {
  if (CWinThread* t = AfxGetThread()) {
    t->PumpWaitingMessages();
    t->OnIdle(0);
  }
}

// done is tested before the deadline, so an already true condition returns true even with ms of 0.
// Each pass pumps up to 10 ms of messages; with no current thread the loop only polls done until
// time runs out.
bool Session::PumpUntil(const std::function<bool()>& done, DWORD ms) {
  auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  CWinThread* t = AfxGetThread();
  while (!done()) {
    if (std::chrono::steady_clock::now() >= end) return false;
    if (t) t->PumpMessagesFor(10);
  }
  return true;
}

}  // namespace vx::headless

// --- user actions on the model, shared by every backend ------------------------------------------

namespace vx::ui {

namespace {
// The last point set by a test or a backend's context-menu handler, read back by CursorPos.
CPoint g_cursorPos;
}
void SetCursorPosForTest(CPoint p) { g_cursorPos = p; }
CPoint CursorPos() { return g_cursorPos; }

// Applies an edit's rules as typing would. Text over a nonzero limit is cut ("abcdef" with limit 4
// gives "abcd"), then the case styles apply. If the result equals the current text, nothing
// changes and no notification goes out. A combo box's selection drops to -1, as typed text names
// no list item.
void UserSetText(HWND h, const char* text) {
  if (!IsWindow(h)) return;
  CString t = text;
  if (h->limit && UINT(t.GetLength()) > h->limit) t = t.Left(int(h->limit));
  if (h->style & ES_UPPERCASE) t.MakeUpper();
  if (h->style & ES_LOWERCASE) t.MakeLower();
  if (t == h->text) return;
  h->text = t;
  GetBackend().WindowChanged(h, Change::Text);
  if (h->kind == WndKind::Edit || h->kind == WndKind::RichEdit) SendNotifyCode(h, EN_CHANGE);
  else if (h->kind == WndKind::ComboBox) {
    h->curSel = -1;
    SendNotifyCode(h, CBN_EDITCHANGE);
  }
}

void UserClick(HWND h) {
  // Dead or disabled windows ignore the click. IsWindow is checked again after UserFocus because
  // focus handlers may destroy the control.
  if (!IsWindow(h) || !h->enabled) return;
  UserFocus(h);
  if (!IsWindow(h)) return;
  if (h->kind == WndKind::CheckBox) {
    // Check boxes toggle between 0 and 1 only.
    h->check = h->check ? 0 : 1;
    GetBackend().WindowChanged(h, Change::Check);
  } else if (h->kind == WndKind::Radio) {
    // An automatic radio button clears the others of its group.
    auto& sib = h->parent->children;
    // Finds the clicked button and walks back to its group start: a radio with WS_GROUP, or the
    // first after a non-radio. It then walks forward to a non-radio or the next WS_GROUP. With
    // siblings A(WS_GROUP) B C(WS_GROUP) D, clicking B checks B, clears A and leaves C and D.
    size_t i = 0;
    while (sib[i].get() != h) ++i;
    size_t first = i;
    while (first > 0 && sib[first - 1]->kind == WndKind::Radio && !(sib[first]->style & WS_GROUP)) --first;
    for (size_t k = first; k < sib.size() && sib[k]->kind == WndKind::Radio; ++k) {
      if (k > first && (sib[k]->style & WS_GROUP)) break;
      sib[k]->check = sib[k].get() == h ? 1 : 0;
      GetBackend().WindowChanged(sib[k].get(), Change::Check);
    }
  }
  ::SendMessage(h->parent, WM_COMMAND, MAKEWPARAM(UINT(h->id), BN_CLICKED), LPARAM(h));
}

void UserSelect(HWND h, int index) {
  if (!IsWindow(h)) return;
  if (h->kind == WndKind::ComboBox || h->kind == WndKind::DropDownList) {
    CComboBox* c = static_cast<CComboBox*>(CWnd::FromHandle(h));
    // The selection changes before the notification, so handlers reading the current selection see
    // the new row.
    c->SetCurSel(index);
    SendNotifyCode(h, CBN_SELCHANGE);
  } else if (h->kind == WndKind::ListBox) {
    CListBox* l = static_cast<CListBox*>(CWnd::FromHandle(h));
    // Multi-select list boxes toggle the row, so choosing it twice deselects it; single-select
    // ones move the selection.
    if (h->style & (LBS_MULTIPLESEL | LBS_EXTENDEDSEL)) l->SetSel(index, !l->GetSel(index));
    else l->SetCurSel(index);
    SendNotifyCode(h, LBN_SELCHANGE);
  } else if (h->kind == WndKind::ListCtrl) {
    // A list view's own wrapper is the view; its list-control side is a second wrapper.
    CWnd* w = CWnd::FromHandle(h);
    CListCtrl* l = dynamic_cast<CListCtrl*>(w);
    if (auto* view = dynamic_cast<CListView*>(w); !l && view) l = &view->GetListCtrl();
    if (!l) return;
    // Without Ctrl held, every row is deselected first (index -1 means all items), so a plain
    // choose leaves one row selected; with Ctrl the row joins the selection.
    if (!(GetKeyState(VK_CONTROL) & 0x8000)) l->SetItemState(-1, 0, LVIS_SELECTED | LVIS_FOCUSED);
    l->SetItemState(index, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
    // LVN_ITEMCHANGED reports the row's new selected state, then NM_CLICK follows as after a mouse
    // click.
    NMLISTVIEW nm;
    nm.hdr.hwndFrom = h;
    nm.hdr.idFrom = UINT_PTR(h->id);
    nm.hdr.code = LVN_ITEMCHANGED;
    nm.iItem = index;
    nm.uNewState = LVIS_SELECTED;
    nm.uChanged = LVIF_STATE;
    SendNotifyHeader(h, &nm.hdr);
    SendNotifyCode(h, NM_CLICK);
  }
}

void UserSelectTreeItem(HWND h, HTREEITEM item) {
  if (!IsWindow(h)) return;
  static_cast<CTreeCtrl*>(CWnd::FromHandle(h))->SelectItem(item);
  SendNotifyCode(h, TVN_SELCHANGED);
}

}  // namespace vx::ui
