// The document of logscope: the trace log that was opened, its readable copy and what the
// conversion learnt of it (time-stamp index and list, filter keys).
//
//   doc->OnOpenDocument("C:\\Logs\\agent.log");  // converts, loads the views, starts the tree
//   doc->UpdateViews(text, first, last);          // a call chosen in the tree
//   doc->LineToTree(line);                        // a line double-clicked in the text
#pragma once

#include <string>

#include "diagnostics/logscope/log_conversion.h"
#include "diagnostics/logscope/resource.h"

class CWorkThread;
class CEETreeView;
class CLogView;

// The status file the window shows before a log is read.
inline constexpr const char* kStatusFileName = "tt100.log";
// What the status file says at start.
inline constexpr const char* kProcessingFileText = " Processing File....";
inline constexpr const char* kNoFileText = "     ";
inline constexpr const char* kFileNotFoundText = " File Not Found....";

class CLogDoc : public CDocument {
  DECLARE_DYNCREATE(CLogDoc)
 public:
  // Always TRUE, so the framework keeps the window whatever the log held.
  BOOL OnOpenDocument(const char* path) override;
  // Converts `rawPath` into `tempPath`; TRUE when both could be opened and the copy was
  // written (m_error tells why not).
  BOOL ConvertLog(const char* rawPath, const char* tempPath);
  void UpdateViews(const std::string& callText, int64_t first, int64_t last);
  void LineToTree(int64_t line);

  void SetModifiedFlag(BOOL modified = TRUE) { m_modified = modified; }
  BOOL IsModified() const { return m_modified; }
  CEETreeView* TreeView() const;
  CLogView* LogView() const;

  logscope::TraceLogIndex m_index;
  std::string m_documentPath;  // what the views load: the copy, or the status file
  std::string m_rawPath;
  std::string m_error;

 private:
  BOOL m_modified = FALSE;
  // The views load the document path.
  BOOL LoadViews();
};

// Writes the status file (an owner-only file renamed over the name).
DWORD WriteStatusFile(const std::string& text);
