// The instance lists of the database-agent products.
#include "svcdesk/core/instance_list.h"

#include <string>
#include <vector>

#include "platform/file.h"

namespace {

// Both separators are handled: "C:\a\b/c.ini" becomes "c.ini" after the backslash cut and then the
// slash cut.
CString FileNamePart(CString path) {
  int at = path.ReverseFind('\\');
  if (at >= 0) path = path.Mid(at + 1);
  at = path.ReverseFind('/');
  return at >= 0 ? path.Mid(at + 1) : path;
}

CString ListPath(const CString& folder, const CString& code) { return folder + "\\" + code + "inc.ini"; }

// A line counts when it contains "Add=" anywhere. The value starts after its first '=' and is
// trimmed: "Add= C:\Varnix\QMG\YBHqmg_db2.ini " matches "ybhqmg_db2.ini".
bool Names(const CString& line, const CString& fileName) {
  if (line.Find("Add=") < 0) return false;
  CString value = line.Mid(line.Find('=') + 1);
  value.Trim();
  return FileNamePart(value).CompareNoCase(fileName) == 0;
}

}  // namespace

BOOL IsListedInstance(const CString& folder, const CString& code, const CString& fileName) {
  std::vector<std::string> lines;
  if (platform::ReadTextLines(ListPath(folder, code).str(), lines) != ERROR_SUCCESS) return FALSE;
  for (const std::string& line : lines)
    if (Names(line, fileName)) return TRUE;
  return FALSE;
}

BOOL AddToInstanceList(const CString& folder, const CString& code, const CString& templatePath) {
  CString fileName = FileNamePart(templatePath);
  // The duplicate test compares file names only, so a template of the same name in another folder
  // already counts as listed and nothing is appended.
  if (IsListedInstance(folder, code, fileName)) return TRUE;
  std::vector<std::string> lines;
  // Any read failure, such as a missing list, starts a fresh list holding only the "[Include]"
  // header.
  if (platform::ReadTextLines(ListPath(folder, code).str(), lines) != ERROR_SUCCESS) lines = {"[Include]"};
  lines.push_back(("Add=" + templatePath).str());
  return platform::RewriteTextFile(ListPath(folder, code).str(), lines) == ERROR_SUCCESS;
}

BOOL RemoveFromInstanceList(const CString& folder, const CString& code, const CString& templatePath) {
  std::vector<std::string> lines, kept;
  // A list that cannot be read has nothing to remove, so the call succeeds without writing.
  if (platform::ReadTextLines(ListPath(folder, code).str(), lines) != ERROR_SUCCESS) return TRUE;
  CString fileName = FileNamePart(templatePath);
  for (const std::string& line : lines)
    if (!Names(line, fileName)) kept.push_back(line);
  // The file is rewritten only when at least one line was dropped.
  if (kept.size() == lines.size()) return TRUE;
  return platform::RewriteTextFile(ListPath(folder, code).str(), kept) == ERROR_SUCCESS;
}
