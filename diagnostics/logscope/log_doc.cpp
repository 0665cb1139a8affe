/*
 * Opens a trace log by converting it into a dated temporary copy. The conversion fills m_index
 * with the time stamps and records any reason for failure in m_error; the log view then loads the
 * copy, and a worker thread is asked to build the call tree. When a log exists but cannot be
 * converted, the reason is written into the status file and that file is shown instead, while the
 * status file opened by its own name loads without conversion. UpdateViews and LineToTree carry a
 * selection between views, and every view load reads the path kept in m_documentPath.
 */
#include "diagnostics/logscope/log_doc.h"

#include "diagnostics/logscope/data_view.h"
#include "diagnostics/logscope/log_view.h"
#include "diagnostics/logscope/main_frame.h"
#include "diagnostics/logscope/tree_view.h"
#include "diagnostics/logscope/work_thread.h"
#include "platform/file.h"
#include "platform/strings.h"

IMPLEMENT_DYNCREATE(CLogDoc, CDocument)

DWORD WriteStatusFile(const std::string& text) {
  // The whole status text is written through the callback, and the code returned here is what
  // OnOpenDocument compares with ERROR_SUCCESS before showing the file.
  return platform::RewriteFile(
      kStatusFileName, [&](platform::File& f) { return f.Write(text); }, platform::File::kOwnerOnly);
}

BOOL CLogDoc::OnOpenDocument(const char* path) {
  CWaitCursor wait;
  std::string name = logscope::FileNameOf(path);
  SetTitle(name.c_str());
  // The status file is matched by name with case ignored and shown as it is; m_rawPath and m_index
  // keep what they held before.
  if (platform::EqualsNoCase(name, kStatusFileName)) {
    m_documentPath = path;
    LoadViews();
    return TRUE;
  }
  m_rawPath = path;
  // Cleared before converting, so the stamps of a log opened earlier cannot reach the selection
  // lists of this one.
  m_index.Clear();
  if (!ConvertLog(path, logscope::TemporaryCopyPath(path).c_str())) {
    // A log that is there but cannot be read: the window shows why in place of the
    // status text (a missing one already says so).
    if (platform::FileExists(path) && WriteStatusFile(" " + m_error) == ERROR_SUCCESS) {
      // The views then show the status file, which now holds a blank and the conversion's reason.
      m_documentPath = kStatusFileName;
      LoadViews();
    }
    return TRUE;
  }
  m_documentPath = logscope::TemporaryCopyPath(path);
  // A copy that is not on disk ends the open here, and no tree is built.
  if (!LoadViews()) return TRUE;
  // The worker builds the tree; the wait cursor lasts until it is done.
  CEETreeView* tree = TreeView();
  if (!tree) return TRUE;
  auto* worker = static_cast<CWorkThread*>(AfxBeginThread(RUNTIME_CLASS(CWorkThread)));
  if (!worker) return TRUE;
  // The tree is marked before the request is posted, so it is already marked when the worker
  // starts on it.
  tree->MarkBuilding();
  // The request holds the tree's window handle and the copy's path, the two things the worker
  // needs to build it.
  worker->PostThreadMessage(WM_BUILD_TREE, WPARAM(new TreeBuildRequest{tree->GetSafeHwnd(), m_documentPath}), 0);
  return TRUE;
}

BOOL CLogDoc::ConvertLog(const char* rawPath, const char* tempPath) {
  m_error.clear();
  // m_error was cleared just before, so it holds only this conversion's reason.
  return logscope::ConvertTraceLog(rawPath, tempPath, m_index, &m_error) ? TRUE : FALSE;
}

BOOL CLogDoc::LoadViews() {
  if (!platform::FileExists(m_documentPath)) return FALSE;
  if (CLogView* view = LogView()) view->Load(m_documentPath);
  // Each load leaves the document unmodified, whichever file was loaded.
  SetModifiedFlag(FALSE);
  return TRUE;
}

void CLogDoc::UpdateViews(const std::string& callText, int64_t first, int64_t last) {
  for (POSITION pos = GetFirstViewPosition(); pos;) {
    CView* view = GetNextView(pos);
    // The data list gets the call's lines from first to last, the text view scrolls to the first
    // of them, and other views are left alone.
    if (auto* list = dynamic_cast<CEEDataView*>(view)) list->FillList(callText, first, last);
    else if (auto* text = dynamic_cast<CLogView*>(view)) text->ScrollToLine(first);
  }
}

void CLogDoc::LineToTree(int64_t line) {
  if (CEETreeView* tree = TreeView()) tree->SelectCallForLine(line);
}

CEETreeView* CLogDoc::TreeView() const {
  // The first view of that type is returned, or nullptr when the document has none.
  for (POSITION pos = GetFirstViewPosition(); pos;)
    if (auto* v = dynamic_cast<CEETreeView*>(GetNextView(pos))) return v;
  return nullptr;
}

CLogView* CLogDoc::LogView() const {
  for (POSITION pos = GetFirstViewPosition(); pos;)
    if (auto* v = dynamic_cast<CLogView*>(GetNextView(pos))) return v;
  return nullptr;
}
