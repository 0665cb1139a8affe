/*
 * Builds the browser-client component from its template file. Load runs the base load, reads the
 * page list and the parameter-file and launch-application entries, moves page and parameter-file
 * paths into the install folder, and sets the portal host by release. SetHtmlPage puts the current
 * page at the front of the list, replaces the page object and copies the port, proxy and
 * trace-file applet parameters into members. Configure and AddProductJar work through that page
 * object, and WriteHtmlFileSection writes the list back into the template. The factory hook hands
 * out these objects for the browser-client kind.
 */
#include "svcdesk/components/client_object.h"

#include <cstdlib>
#include <string>
#include <vector>

#include "framework/file.h"
#include "platform/file.h"
#include "platform/winsock.h"
#include "svcdesk/components/client_dialogs/browser_client_dialog.h"
#include "svcdesk/core/component_list.h"

namespace {

constexpr int kHostNameBufferSize = 260;

// The line is a copy, so trimming leaves the caller's text alone; "  [html file] " matches "[HTML
// File]".
BOOL IsSection(CString line, const char* header) {
  line.Trim();
  return line.CompareNoCase(header) == 0;
}

}  // namespace

CClientObject::CClientObject(const CString& templatePath) {
  m_strTemplatePath = templatePath;
  Load();
}

CClientObject::~CClientObject() { delete m_pPage; }

// Keeps only the part after the last backslash. With install folder "C:\BRW",
// "C:\old\dir\launch.html" becomes "C:\BRW\launch.html", "yxn.txt" becomes "C:\BRW\yxn.txt", and
// an empty entry gives "C:\BRW\".
CString CClientObject::ReRoot(const CString& entry) const {
  int at = entry.ReverseFind('\\');
  return GetInstallDir() + "\\" + (at < 0 ? entry : entry.Mid(at + 1));
}

// The base load runs first, so a missing or empty template still returns FALSE with the base
// fields filled and every later step skipped. Below release 195 a host already set is kept and an
// empty one is filled from the computer's name. From 195 on, the host is always "localhost". The
// launch URL is reset to the constant on every load.
BOOL CClientObject::Load() {
  BOOL result = CServiceConfigObject::Load();
  m_strDerived[4] = GetTemplateFolder();
  CStdioFile file;
  if (m_strTemplatePath.IsEmpty() || !file.Open(m_strTemplatePath, CFile::modeRead | CFile::typeText)) return FALSE;
  ReadHtmlFileSection(file);
  ReadJavaParameterSections(file);
  file.Close();
  m_nRelease = ReleaseNumber(m_strReleaseLevel);
  m_strEnvFilePath = m_strPagePath;
  SetHtmlPage(m_strPagePath);
  if (m_nRelease < kLocalServerRelease) {
    if (m_strServerHost.IsEmpty()) {
      char host[kHostNameBufferSize] = {};
      if (platform::gethostname(host, sizeof host) == 0) m_strServerHost = host;
    }
  } else {
    m_strServerHost = "localhost";
  }
  m_strLaunchUrl = kBrowserLaunchUrl;
  return result;
}

// Lines before the header are skipped, and the header itself is not kept. Inside the section,
// empty lines and lines without ".htm" are dropped, and the first line starting with '[' ends it.
// The match is case-sensitive, so ".html" counts but ".HTM" does not.
BOOL CClientObject::ReadHtmlFileSection(CStdioFile& file) {
  file.SeekToBegin();
  m_pages.RemoveAll();
  CString line;
  BOOL inSection = FALSE;
  while (file.ReadString(line)) {
    if (!inSection) {
      inSection = IsSection(line, "[HTML File]");
      continue;
    }
    if (!line.IsEmpty() && line[0] == '[') break;
    if (line.Find(".htm") >= 0) m_pages.Add(line);
  }
  for (CString& page : m_pages) page = ReRoot(page);
  m_strPagePath = m_pages.IsEmpty() ? CString() : m_pages[0];
  return !m_pages.IsEmpty();
}

// Scans the whole file and takes the line after each header, so a later repeat of a header wins.
// These headers must match the whole line without the trimming that IsSection does. The launch
// application stays as written, while the parameter file is re-rooted even when absent, which
// gives the install folder plus a backslash.
BOOL CClientObject::ReadJavaParameterSections(CStdioFile& file) {
  file.SeekToBegin();
  CString line;
  while (file.ReadString(line)) {
    CString next;
    if (line.CompareNoCase("[Java Parameter File]") == 0) {
      if (file.ReadString(next)) m_strParameterFile = next;
    } else if (line.CompareNoCase("[Launch Application]") == 0) {
      if (file.ReadString(next)) m_strDerived[3] = next;
    }
  }
  m_strParameterFile = ReRoot(m_strParameterFile);
  return TRUE;
}

// The list is updated first and the old page object is freed before the new one is built. The
// known parameters are then read from the new page. An empty path still yields a page object, with
// no parameters.
void CClientObject::SetHtmlPage(const CString& path) {
  m_strPagePath = path;
  AddHtmlPage(path, TRUE);
  delete m_pPage;
  m_pPage = new CBRWHTMLObj(this, path);
  TakeKnownParameters();
}

// Matching ignores case. A known path moved to the front keeps its stored spelling, so
// "c:\brw\THIRD.htm" moves "C:\BRW\third.htm". A known path without toFront leaves the list as it
// is, and an empty path is ignored.
void CClientObject::AddHtmlPage(const CString& path, BOOL toFront) {
  if (path.IsEmpty()) return;
  for (INT_PTR i = 0; i < m_pages.GetSize(); ++i) {
    if (m_pages[i].CompareNoCase(path) != 0) continue;
    if (toFront) {
      CString found = m_pages[i];
      m_pages.RemoveAt(i);
      m_pages.InsertAt(0, found);
    }
    return;
  }
  if (toFront)
    m_pages.InsertAt(0, path);
  else
    m_pages.Add(path);
}

// Overwrites all four members from the current page each time, so a parameter the page lacks
// clears the old value.
void CClientObject::TakeKnownParameters() {
  if (!m_pPage) return;
  m_strServerPort = m_pPage->GetParamValue("ORBagentPort");
  m_strDerived[5] = m_pPage->GetParamValue("ynb.trace.file");
  m_strProxyHost = m_pPage->GetParamValue("http.proxyHost");
  m_strProxyPort = m_pPage->GetParamValue("http.proxyPort");
}

BOOL CClientObject::Configure() {
  CBrowserClientDialog dialog(this, nullptr);
  // On Cancel neither the page nor the launch URL changes. On OK the chosen page goes to the front
  // and its parameters are re-read.
  if (dialog.DoModal() != IDOK) return FALSE;
  SetHtmlPage(dialog.GetPagePath());
  SetLaunchUrl(dialog.GetLaunchUrl());
  return TRUE;
}

// Nothing is written when the path is empty or the read fails. Every other line is copied, and
// right after the [HTML File] header the current list is inserted in order. If the header is
// absent, the file is rewritten with the same lines.
void CClientObject::WriteHtmlFileSection() {
  std::vector<std::string> lines;
  if (m_strTemplatePath.IsEmpty() || platform::ReadTextLines(m_strTemplatePath.str(), lines) != ERROR_SUCCESS) return;
  std::vector<std::string> out;
  bool dropping = false;
  for (const std::string& l : lines) {
    if (dropping) {
      // The section's old lines go up to an empty line or the next section, which stay.
      if (l.empty() || l[0] == '[') {
        dropping = false;
        out.push_back(l);
      }
      continue;
    }
    out.push_back(l);
    if (CString(l).CompareNoCase("[HTML File]") == 0) {
      for (const CString& page : m_pages) out.push_back(page.str());
      dropping = true;
    }
  }
  platform::RewriteTextFile(m_strTemplatePath.str(), out);
}

// Clearing first means a jar named in neither list ends up unset. Without a page object nothing is
// changed and the result is FALSE; otherwise it is the cache-line write's result.
BOOL CClientObject::AddProductJar(const CStringArray& loadList, const CStringArray& otherList) {
  if (!m_pPage) return FALSE;
  m_pPage->ClearJarStates();
  m_pPage->SetJarStates(kJarInUse, loadList);
  m_pPage->SetJarStates(kJarNotInUse, otherList);
  return m_pPage->WriteCacheLines();
}

namespace {

// A service handle gets a plain base object; otherwise a browser client is built and loaded from
// the template.
CServiceConfigObject* ClientCreator(ComponentKind, const CString& templatePath, CServiceHandle* service) {
  if (service) return new CServiceConfigObject(service);
  return CreateClientObject(templatePath);
}

}  // namespace

CServiceConfigObject* CreateClientObject(const CString& templatePath) { return new CClientObject(templatePath); }

void InstallClientComponentCreator() { SetComponentCreator(ComponentKind::BrowserClient, &ClientCreator); }
