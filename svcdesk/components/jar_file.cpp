/*
 * Reads a jar's name and version from its .inf text file and builds CJarFile objects either from
 * such a file or from a given name and title.
 */
#include "svcdesk/components/jar_file.h"

#include <string>
#include <vector>

#include "platform/file.h"

const CRuntimeClass CJarFile::classCJarFile = {"CJarFile", nullptr, RUNTIME_CLASS(CObject)};
const CRuntimeClass* CJarFile::GetRuntimeClass() const { return &classCJarFile; }

BOOL ReadJarInfFile(const CString& infPath, CString& name, CString& version) {
  name.Empty();
  version.Empty();
  std::vector<std::string> lines;
  if (infPath.IsEmpty() || platform::ReadTextLines(infPath.str(), lines) != ERROR_SUCCESS) return FALSE;
  for (const std::string& l : lines) {
    CString line(l);
    int at = line.Find(".jar");
    if (at < 0) continue;
    name = line.Left(3);
    name.Trim();
    // The version follows ".jar" and one separator.
    version = line.Mid(at + 5);
    version.Trim();
    return TRUE;
  }
  return FALSE;
}

// The read's result is dropped; a failed read leaves name and version empty.
CJarFile::CJarFile(const CString& infPath) : m_strInfPath(infPath) { ReadJarInfFile(infPath, m_strName, m_strVersion); }

CJarFile::CJarFile(const CString& name, const CString& title) : m_strName(name), m_strTitle(title) {}
