// CIniFile: the reader of ini-style files (sections, keys, comments, ".TYPE=" suffixes and
// environment variables between marks).
//
//   CIniFile ini;
//   ini.SetPath("product.ini");
//   ini.SetExpMode(1);
//   ini.SetExpMark("@", "@");                  // "@VrxProd@" is the variable VrxProd
//   CString prod = ini.GetText("Identity", "VrxProd", "Common");
#pragma once

#include <vector>

#include "registration/exfile.h"

class CIniFile : public CExFile {
 public:
  // Replacements one text may take before expansion gives up (a self-reference ends there).
  static constexpr int kMaxExpansions = 64;
  static constexpr UINT kReadFlags = CFile::modeRead | CFile::shareDenyNone | CFile::typeText;

  CIniFile() = default;
  CIniFile(const char* path, UINT flags, int expMode = 0);
  ~CIniFile() override;

  // The reader keeps the file's lines once it has read them; the position is a line.
  void Close() override;
  ULONGLONG Seek(LONGLONG off, UINT from) override;

  int GetExpMode() const { return m_nExpMode; }
  void SetExpMode(int mode) { m_nExpMode = mode; }
  void SetExpMark(const char* open, const char* close);

  void LoadEnv(const char* section);
  int EnumGroups(CString& section);
  int EnumKeys(CString& key, CString& value, CString& type, const char* section);
  CString GetText(const char* section, const char* key, const char* def);
  double GetNum(const char* section, const char* key, double def);
  int GetFlag(const char* section, const char* key, int def);
  CString GetValue(const char* section, const char* key, CString& type);

  // Expands the marked names of `text` from the process environment; FALSE when the bound
  // was reached (the text is then left as it was).
  BOOL ExpandStr(CString& text) const;

  // TRUE when the value or type that the last lookup or enumeration found stopped at the
  // expansion bound: it holds its marked names unexpanded and must not be used as expanded.
  BOOL ExpandFailed() const { return m_bExpandFailed; }

 protected:
  int FindGroup(const char* name, CString& found);
  int FindKey(const char* key, CString& foundKey, CString& value, CString& type);

 private:
  BOOL EnsureOpen();
  // The next non-empty line, normalised; FALSE at the end. `start` is where it began.
  BOOL NextLine(CString& line, size_t& start);
  void LoadLines();

  int m_nExpMode = 0;
  CString m_strOpenMark = "%";
  CString m_strCloseMark = "%";
  std::vector<CString> m_lines;  // normalised, without empty lines
  size_t m_nLine = 0;
  bool m_bLoaded = false;
  BOOL m_bExpandFailed = FALSE;
};
