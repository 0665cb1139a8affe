/*
 * CIniFile reads ini-style text through CExFile. On first use it loads every non-blank line,
 * normalised by Justify, into m_lines; from then on the read position is an index into that list.
 * FindGroup moves to a section header and FindKey reads the entries after it up to the next
 * header, splitting each into key, value and an optional ".TYPE=" suffix. In expansion mode
 * FindKey also replaces marked environment names. The Get helpers combine the two and close the
 * file again if they opened it, while enumeration continues from the line position the previous
 * call left.
 */
#include "registration/inifile.h"

#include <cstring>
#include <string>

#include "platform/environment.h"
#include "platform/strings.h"
#include "registration/exstring.h"

namespace {
// A text longer than this is not expanded further.
constexpr size_t kMaxExpandedLength = 64 * 1024;
const char kTypeMark[] = ".TYPE=";
}  // namespace

// Opening failure leaves the file closed; EnsureOpen later retries the stored path with read
// flags.
CIniFile::CIniFile(const char* path, UINT flags, int expMode) : m_nExpMode(expMode) {
  SetFilePath(path);
  CExFile::Open(flags);
}

CIniFile::~CIniFile() = default;

void CIniFile::SetExpMark(const char* open, const char* close) {
  m_strOpenMark = open ? open : "";
  m_strCloseMark = close ? close : "";
}

BOOL CIniFile::EnsureOpen() {
  if (CFile::IsOpen()) return TRUE;
  return CExFile::Open(kReadFlags);
}

// The cached lines are dropped, so the next read reloads them from the file.
void CIniFile::Close() {
  m_lines.clear();
  m_bLoaded = false;
  m_nLine = 0;
  CExFile::Close();
}

// Only a seek to offset 0 from the start rewinds the line index; other seeks leave the line
// position alone.
ULONGLONG CIniFile::Seek(LONGLONG off, UINT from) {
  if (m_bLoaded && off == 0 && from == begin) m_nLine = 0;
  return CExFile::Seek(off, from);
}

// Justify(0, 0) trims each line and pads it back to its old length on the right, so an indented
// line keeps blanks at its end.
void CIniFile::LoadLines() {
  m_lines.clear();
  CExFile::Seek(0, begin);
  CString line;
  while (ReadString(line)) {
    if (line.IsEmpty()) continue;
    CExString j(line);
    j.Justify(0, 0);
    // A line of white space only is empty once trimmed.
    if (j.str().find_first_not_of(" \t\r\n\f\v") == std::string::npos) continue;
    m_lines.push_back(j);
  }
  m_bLoaded = true;
  m_nLine = 0;
}

BOOL CIniFile::NextLine(CString& line, size_t& start) {
  if (!m_bLoaded) LoadLines();
  if (m_nLine >= m_lines.size()) return FALSE;
  start = m_nLine;
  line = m_lines[m_nLine++];
  return TRUE;
}

// A non-empty name is searched from the first line, ignoring case. An empty name takes the next
// header from the current line, which is how enumeration walks the sections. On success the
// position is just after the header, ready for FindKey.
int CIniFile::FindGroup(const char* name, CString& found) {
  m_bExpandFailed = FALSE;
  if (!EnsureOpen()) return 0;
  bool byName = name && *name;
  if (byName) SeekToBegin();
  CString line;
  size_t start = 0;
  while (NextLine(line, start)) {
    // Lines are never empty and their leading white space is trimmed, so line[0] is valid and
    // indented headers count.
    if (line[0] != '[') continue;
    int close = line.Find(']', 1);
    // A header without ']' takes the rest of the line as its name.
    CString section = close < 0 ? line.Mid(1) : line.Mid(1, close - 1);
    if (!byName || section.CompareNoCase(name) == 0) {
      found = section;
      return 1;
    }
  }
  return 0;
}

// Skips comment lines that start with ';' or '*'. The key runs to the first blank, '=' or tab, and
// an empty `key` accepts every entry. For example, "Path=C:\x .TYPE=REG_EXPAND_SZ" gives "C:\x"
// and "REG_EXPAND_SZ". A line without '=' gives an empty value of type REG_SZ.
int CIniFile::FindKey(const char* key, CString& foundKey, CString& value, CString& type) {
  m_bExpandFailed = FALSE;
  if (!CFile::IsOpen()) return 0;
  CString line;
  size_t start = 0;
  while (NextLine(line, start)) {
    char c = line[0];
    if (c == ';' || c == '*') continue;
    if (c == '[') {
      // The header is put back, so the next FindGroup("") finds it and a repeated FindKey keeps
      // returning 0.
      m_nLine = start;
      return 0;
    }
    const std::string& s = line.str();
    size_t kend = s.find_first_of(" =\t");
    std::string k = s.substr(0, kend);
    if (key && *key && !platform::EqualsNoCase(k, key)) continue;
    size_t eq = s.find('=');
    std::string v, t = "REG_SZ";
    if (eq != std::string::npos) {
      // Blanks right after '=' stay in the value; only trailing ones are removed.
      std::string rest = s.substr(eq + 1);
      size_t tm = rest.find(kTypeMark);
      if (tm != std::string::npos) {
        std::string tt = rest.substr(tm + sizeof kTypeMark - 1);
        // Trailing blanks (also those the line's indentation became) are not part of the type.
        size_t last = tt.find_last_not_of(" \t\r\n");
        tt = last == std::string::npos ? std::string() : tt.substr(0, last + 1);
        if (!tt.empty()) t = tt;
        rest = rest.substr(0, tm);
      }
      size_t last = rest.find_last_not_of(" \t\r\n");
      v = last == std::string::npos ? std::string() : rest.substr(0, last + 1);
    }
    foundKey = CString(k);
    value = CString(v);
    type = CString(t);
    if (m_nExpMode) {
      BOOL valueOk = ExpandStr(value);
      BOOL typeOk = ExpandStr(type);
      m_bExpandFailed = !valueOk || !typeOk;
    }
    return 1;
  }
  return 0;
}

// Replaces the first open-mark...close-mark pair, then searches again from the start, so marks
// inside a value get expanded too. For example, with "%" marks and A=C:\x, "%A%\bin" gives
// "C:\x\bin". It stops with TRUE at an empty name or at an unset or empty variable, leaving that
// mark and every later one. A missing close mark lets the name run to the end. Only the copy `s`
// is edited, so a FALSE result leaves `text` unchanged.
BOOL CIniFile::ExpandStr(CString& text) const {
  if (m_strOpenMark.IsEmpty()) return TRUE;
  std::string s = text.str();
  const std::string& om = m_strOpenMark.str();
  const std::string& cm = m_strCloseMark.str().empty() ? om : m_strCloseMark.str();
  int replaced = 0;
  while (true) {
    size_t o = s.find(om);
    if (o == std::string::npos) break;
    size_t nameStart = o + om.size();
    size_t c = s.find(cm, nameStart);
    std::string name = s.substr(nameStart, c == std::string::npos ? std::string::npos : c - nameStart);
    if (name.empty()) break;
    std::optional<std::string> value = platform::GetEnvironmentValue(name);
    if (!value || value->empty()) break;
    // A self-reference such as A=%A% loops here until the 65th replacement returns FALSE.
    if (++replaced > kMaxExpansions || s.size() > kMaxExpandedLength) return FALSE;
    size_t end = c == std::string::npos ? s.size() : c + cm.size();
    s.replace(o, end - o, *value);
  }
  if (replaced) text = CString(s);
  return TRUE;
}

// A missing section or key gives an empty result and leaves `type` unchanged. A file that was
// already open stays open, positioned after the entry.
CString CIniFile::GetValue(const char* section, const char* key, CString& type) {
  bool wasOpen = CFile::IsOpen();
  CString found, k, v, t;
  CString result;
  if (FindGroup(section, found) && FindKey(key, k, v, t)) {
    result = v;
    type = t;
  }
  if (!wasOpen && CFile::IsOpen()) Close();
  return result;
}

// An empty value counts as missing and gives `def`.
CString CIniFile::GetText(const char* section, const char* key, const char* def) {
  CString type;
  CString v = GetValue(section, key, type);
  return v.IsEmpty() ? CString(def) : v;
}

double CIniFile::GetNum(const char* section, const char* key, double def) {
  CString type;
  CExString v(GetValue(section, key, type));
  return v.IsEmpty() ? def : v.Value();
}

// The value is upper-cased and must be one of the listed words, so "yes" gives 1 while "no" or "2"
// gives 0.
int CIniFile::GetFlag(const char* section, const char* key, int def) {
  CString type;
  CExString v(GetValue(section, key, type));
  if (v.IsEmpty()) return def;
  v.MakeUpper();
  CExString words("ON YES Y TRUE T 1");
  return words.WordPos(v, 1, " ") > 0 ? 1 : 0;
}

// Continues from the current line, so repeated calls return the sections in order.
int CIniFile::EnumGroups(CString& section) {
  section.Empty();
  return FindGroup("", section);
}

// With a section, the scan first jumps to that section; with null, it goes on in the current one.
int CIniFile::EnumKeys(CString& key, CString& value, CString& type, const char* section) {
  key.Empty();
  value.Empty();
  if (section) {
    CString found;
    if (!FindGroup(section, found)) return 0;
  }
  return FindKey("", key, value, type);
}

// Each entry of the section becomes an environment variable. Afterwards a file that was open
// before is rewound, and one opened here is closed.
void CIniFile::LoadEnv(const char* section) {
  bool wasOpen = CFile::IsOpen();
  CString found;
  if (FindGroup(section, found)) {
    CString k, v, t;
    // One entry at a time, so that later entries can use earlier ones.
    while (FindKey("", k, v, t)) platform::SetEnvironmentValue(k.str(), v.str());
  }
  if (!CFile::IsOpen()) return;
  if (wasOpen)
    SeekToBegin();
  else
    Close();
}
