// The browser client's HTML launch page in memory: its applet parameters, the two cache
// lines that list the applet's jar files and their versions, the optional parameters of the
// client's Java parameter file, and one jar descriptor per jar the page can load.
//
//   CBRWHTMLObj page(&client, "C:\\Varnix\\BRW\\browser.html");
//   page.GetParamValue("http.proxyHost");
//   page.SetPageParameters(names, values);
//   page.WriteParamLines();     // the applet parameters as the lists say
//   page.WriteCacheLines();     // exactly the jars in use, with their versions
//
// The page is rewritten atomically (a temporary copy in its folder renamed over it), so a
// failed write leaves it whole. Parameter values are HTML-escaped when written and
// unescaped when read, so a typed quote cannot change the page.
#pragma once

#include <memory>
#include <vector>

#include "framework/collections.h"
#include "framework/cstring.h"
#include "framework/wnd.h"
#include "svcdesk/components/jar_file.h"

class CClientObject;

// Releases below this one list a fixed jar descriptor; from it on, the classes folder's .inf files.
constexpr int kInfJarListRelease = 190;
// The fixed descriptor of the older releases.
constexpr const char* kKnownJarName = "ae";
constexpr const char* kKnownJarTitle = "VarnixNet Portal policy management classes";

class CBRWHTMLObj : public CObject {
 public:
  static const CRuntimeClass classCBRWHTMLObj;
  const CRuntimeClass* GetRuntimeClass() const override;

  // Reads the page, the owner's parameter file and the jar list (nothing without an owner).
  CBRWHTMLObj(CClientObject* owner, const CString& pagePath);
  ~CBRWHTMLObj() override;
  CBRWHTMLObj(const CBRWHTMLObj&) = delete;
  CBRWHTMLObj& operator=(const CBRWHTMLObj&) = delete;

  CString GetPagePath() const { return m_strPagePath; }
  // Case-insensitive; "" when the page has no such parameter.
  CString GetParamValue(const CString& name) const;
  void GetPageParameters(CStringArray& names, CStringArray& values) const;
  // Replaces both page lists, unless `names` is empty.
  void SetPageParameters(const CStringArray& names, const CStringArray& values);
  void GetFileParameters(CStringArray& names, CStringArray& defaults, CStringArray& descriptions) const;

  INT_PTR GetJarCount() const { return INT_PTR(m_jars.size()); }
  CJarFile* GetJar(INT_PTR i) const { return m_jars[size_t(i)].get(); }
  BOOL HasKnownJarFile() const { return m_bKnownJarPresent; }
  void ClearJarStates();
  void SetJarStates(int state, const CStringArray& names);

  // Rewrites the applet parameters: those of the page list with their values, those that
  // only the parameter file knows dropped, others kept; missing ones before the closing tag.
  void WriteParamLines();
  // Rewrites the two cache lines from the jar states; FALSE when the page could not be
  // read or rewritten (it then stays as it was).
  BOOL WriteCacheLines();

  // The parts of the cache lines: head, entries, tail.
  const CStringArray& GetArchiveParts() const { return m_archiveParts; }
  const CStringArray& GetVersionParts() const { return m_versionParts; }

 private:
  void Load();
  void ReadPage();
  void ReadParameterFile();
  BOOL ReadJarInfFiles();
  void AddKnownJars();
  void RefreshVersionsFromInf();
  CString GetClassesFolder() const;

  std::vector<std::unique_ptr<CJarFile>> m_jars;
  CClientObject* m_pOwner;
  CString m_strPagePath;
  CStringArray m_pageNames;
  CStringArray m_pageValues;
  CStringArray m_fileNames;
  CStringArray m_fileDefaults;
  CStringArray m_fileDescriptions;
  CStringArray m_archiveParts;
  CStringArray m_versionParts;
  BOOL m_bKnownJarPresent = FALSE;
};

// The HTML forms of & " < > and back.
CString EscapeHtmlValue(const CString& text);
CString UnescapeHtmlValue(const CString& text);
