// The component object of the portal's browser client (product YXN): the applet that a web
// browser loads from an HTML launch page. It reads its template's [HTML File], [Java
// Parameter File] and [Launch Application] sections, keeps the current launch page in
// memory and takes the portal server's port, the proxy and the trace file from that page's
// applet parameters.
//
//   InstallClientComponentCreator();                 // once: the factory builds clients
//   CClientObject client("C:\\Varnix\\BRW\\yxnapp.ini");
//   client.GetServerPort();                          // the page's ORBagentPort
//   if (client.Configure()) ...                      // the browser-client dialog said OK
//   client.AddProductJar(inUse, notInUse);           // the batch step's jar refresh
#pragma once

#include "svcdesk/core/release_number.h"
#include "framework/collections.h"
#include "svcdesk/components/brw_html_obj.h"
#include "svcdesk/core/service_config_object.h"

constexpr const char* kBrowserClientProduct = "YXN";
// From this release on the portal server is "localhost" and the dialog hides its group.
constexpr int kLocalServerRelease = 195;
constexpr const char* kBrowserLaunchUrl = "http://localhost:1920///vpq/client";

class CClientObject : public CServiceConfigObject {
 public:
  explicit CClientObject(const CString& templatePath);
  ~CClientObject() override;

  BOOL Load() override;
  BOOL AddProductJar(const CStringArray& loadList, const CStringArray& otherList) override;

  BOOL ReadHtmlFileSection(CStdioFile& file);
  BOOL ReadJavaParameterSections(CStdioFile& file);
  void SetHtmlPage(const CString& path);
  void AddHtmlPage(const CString& path, BOOL toFront);
  void GetHtmlPages(CStringArray& out) const { out.Append(m_pages); }
  void TakeKnownParameters();
  // Runs the browser-client dialog; TRUE on OK.
  BOOL Configure();
  // Writes the page list into the template's [HTML File] section.
  void WriteHtmlFileSection();

  CString GetHtmlPagePath() const { return m_strPagePath; }
  CBRWHTMLObj* GetPageObject() const { return m_pPage; }
  // What double click and Start open in the browser.
  CString GetLaunchUrl() override { return m_strLaunchUrl; }
  void SetLaunchUrl(const CString& url) { m_strLaunchUrl = url; }
  CString GetServerHost() const { return m_strServerHost; }
  CString GetServerPort() const { return m_strServerPort; }
  CString GetProxyHost() const { return m_strProxyHost; }
  CString GetProxyPort() const { return m_strProxyPort; }
  CString GetParameterFilePath() const { return m_strParameterFile; }
  CString GetLaunchApplication() const { return m_strDerived[3]; }
  int GetReleaseNumber() const { return m_nRelease; }

 private:
  CString ReRoot(const CString& entry) const;

  CString m_strPagePath;
  CStringArray m_pages;
  CBRWHTMLObj* m_pPage = nullptr;
  CString m_strParameterFile;
  CString m_strServerHost;
  CString m_strServerPort;
  CString m_strProxyHost;
  CString m_strProxyPort;
  int m_nRelease = -1;
  CString m_strLaunchUrl;
};


CServiceConfigObject* CreateClientObject(const CString& templatePath);
// The factory builds browser-client objects from here on.
void InstallClientComponentCreator();
