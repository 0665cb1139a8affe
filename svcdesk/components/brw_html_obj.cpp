/*
 * Keeps a browser client's HTML launch page in memory and writes edits back to it. The constructor
 * reads the page's applet parameters (unescaped), splits its CACHE_ARCHIVE and CACHE_VERSION lines
 * into head, entries and tail, reads the owner's Java parameter file, and builds the jar
 * descriptors. Callers edit the lists with SetPageParameters and SetJarStates, then call
 * WriteParamLines and WriteCacheLines. Both writers re-read the page from disk and keep every line
 * they do not own. Entry i of the archive parts and entry i of the version parts describe the same
 * jar, so removed jars are blanked rather than erased.
 */
#include "svcdesk/components/brw_html_obj.h"

#include <cstring>
#include <string>
#include <vector>

#include "platform/file.h"
#include "svcdesk/components/client_object.h"
#include "svcdesk/components/java_parameter_file.h"
#include "svcdesk/components/string_lists.h"
#include "svcdesk/core/service_config_object.h"

// A hand-built runtime class record, so the framework's run-time type checks recognise this class
// as a CObject.
const CRuntimeClass CBRWHTMLObj::classCBRWHTMLObj = {"CBRWHTMLObj", nullptr, RUNTIME_CLASS(CObject)};
const CRuntimeClass* CBRWHTMLObj::GetRuntimeClass() const { return &classCBRWHTMLObj; }

namespace {

// Written when the page holds no applet parameter line before its closing tag.
constexpr const char* kDefaultParamHead = "<PARAM NAME=";
// Used together with kDefaultParamHead, an inserted line reads <PARAM NAME="n" VALUE="v">.
constexpr const char* kDefaultParamTail = "\">";

int CountQuotes(const CString& line) {
  int n = 0;
  for (int i = 0; i < line.GetLength(); ++i)
    if (line[i] == '"') ++n;
  return n;
}

// An applet parameter line, cut at its first four double quotes.
struct ParamLine {
  CString head;   // the text before the first quote
  CString name;
  CString value;  // as written in the page (escaped)
  CString tail;   // from the fourth quote to the end
};

// Lines lacking the two keywords or four quotes are rejected first, so the four Find calls below
// always succeed. For example, <PARAM NAME="a" VALUE="b"> gives the head <PARAM NAME=, the name a,
// the value b and the tail ">.
bool ParseParamLine(const CString& line, ParamLine& out) {
  if (line.Find("PARAM NAME") < 0 || line.Find("VALUE") < 0 || CountQuotes(line) < 4) return false;
  int q1 = line.Find('"');
  int q2 = line.Find('"', q1 + 1);
  int q3 = line.Find('"', q2 + 1);
  int q4 = line.Find('"', q3 + 1);
  out.head = line.Left(q1);
  out.name = line.Mid(q1 + 1, q2 - q1 - 1);
  out.value = line.Mid(q3 + 1, q4 - q3 - 1);
  out.tail = line.Mid(q4);
  return true;
}

// The head keeps the text before the name's quote as the page had it: a line whose name
// follows "NAME=" directly stays a valid tag.
CString BuildParamLine(const CString& head, const CString& name, const CString& value, const CString& tail) {
  // The tail starts at the value's closing quote, which closes the escaped value. With the default
  // head and tail, name n and value x"y give <PARAM NAME="n" VALUE="x&quot;y">.
  return head + "\"" + name + "\" VALUE=\"" + EscapeHtmlValue(value) + tail;
}

// A cache line (jar list or versions) as head, entries and tail; false for other lines.
bool ParseCacheLine(const CString& line, const char* keyword, CStringArray& parts) {
  // The line must not pass ParseParamLine, which callers try first. For example, <PARAM
  // NAME=CACHE_ARCHIVE VALUE="a.jar, b.jar"> gives the parts <PARAM NAME=CACHE_ARCHIVE VALUE=",
  // a.jar, b.jar and ">.
  if (line.Find(keyword) < 0 || line.Find("VALUE=") < 0) return false;
  int value = line.Find("VALUE");
  int open = line.Find('"', value);
  // Without a quote after VALUE there is no list to split.
  if (open < 0) return false;
  parts.RemoveAll();
  parts.Add(line.Left(open + 1));
  CString rest = line.Mid(open + 1);
  int start = 0;
  for (;;) {
    int comma = rest.Find(',', start);
    CString entry = comma < 0 ? rest.Mid(start) : rest.Mid(start, comma - start);
    entry.Trim();
    int gt = entry.Find('>');
    if (gt >= 0) {
      // The last entry still carries the closing quote and '>'. For example, b.jar"> has '>' at 6,
      // and Left(5) keeps b.jar.
      entry = entry.Left(gt > 0 ? gt - 1 : 0);
      entry.Trim();
    }
    // Splitting stops at the first empty entry, so nothing after ", ," is read.
    if (entry.IsEmpty()) break;
    parts.Add(entry);
    if (comma < 0) break;
    start = comma + 1;
  }
  int last = line.ReverseFind('"');
  // The tail is empty when the line's only quote is the opening one.
  parts.Add(last > open ? line.Mid(last) : CString());
  return true;
}

// Entries emptied by WriteCacheLines are skipped along with their separator. For example, the
// parts head, a.jar, "", c.jar, tail join as head + "a.jar, c.jar" + tail.
CString JoinCacheParts(const CStringArray& parts) {
  if (parts.GetSize() < 2) return parts.GetSize() ? parts[0] : CString();
  CString line = parts[0];
  bool first = true;
  for (INT_PTR i = 1; i + 1 < parts.GetSize(); ++i) {
    if (parts[i].IsEmpty()) continue;
    if (!first) line += ", ";
    line += parts[i];
    first = false;
  }
  return line + parts[parts.GetSize() - 1];
}

bool IsClosingTag(const CString& line) { return line.Find("</APPLET") >= 0 || line.Find("</BODY>") >= 0; }

// Appends to out. Returns false for an empty path or an unreadable file, and out is then left
// unchanged.
bool ReadLines(const CString& path, std::vector<CString>& out) {
  std::vector<std::string> lines;
  if (path.IsEmpty() || platform::ReadTextLines(path.str(), lines) != ERROR_SUCCESS) return false;
  for (std::string& l : lines) out.emplace_back(std::move(l));
  return true;
}

BOOL WriteLines(const CString& path, const std::vector<CString>& lines) {
  std::vector<std::string> out;
  out.reserve(lines.size());
  for (const CString& l : lines) out.push_back(l.str());
  return platform::RewriteTextFile(path.str(), out) == ERROR_SUCCESS;
}

}  // namespace

CString EscapeHtmlValue(const CString& text) {
  CString out;
  for (int i = 0; i < text.GetLength(); ++i) {
    switch (text[i]) {
      case '&': out += "&amp;"; break;
      case '"': out += "&quot;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      default: out += text[i];
    }
  }
  return out;
}

// Decodes in a single pass: "&amp;lt;" becomes "&lt;", not "<", so Unescape(Escape(s)) returns s.
// An '&' that starts no known entity is copied as is.
CString UnescapeHtmlValue(const CString& text) {
  static const struct {
    const char* entity;
    char c;
  } kEntities[] = {{"&amp;", '&'}, {"&quot;", '"'}, {"&lt;", '<'}, {"&gt;", '>'}};
  CString out;
  for (int i = 0; i < text.GetLength(); ++i) {
    bool done = false;
    if (text[i] == '&') {
      for (const auto& e : kEntities) {
        int n = int(strlen(e.entity));
        if (text.Mid(i, n) == e.entity) {
          out += e.c;
          // Moves to the entity's last character; the loop's ++i then steps past it.
          i += n - 1;
          done = true;
          break;
        }
      }
    }
    if (!done) out += text[i];
  }
  return out;
}

CBRWHTMLObj::CBRWHTMLObj(CClientObject* owner, const CString& pagePath) : m_pOwner(owner), m_strPagePath(pagePath) {
  Load();
}

CBRWHTMLObj::~CBRWHTMLObj() = default;

// Nothing is read without an owner, because the parameter file path, release number and install
// folder all come from it.
void CBRWHTMLObj::Load() {
  if (!m_pOwner) return;
  m_bKnownJarPresent = FALSE;
  ReadPage();
  ReadParameterFile();
  // Releases from kInfJarListRelease on describe their jars in .inf files; older ones get the
  // single fixed descriptor.
  if (m_pOwner->GetReleaseNumber() >= kInfJarListRelease)
    ReadJarInfFiles();
  else
    AddKnownJars();
}

CString CBRWHTMLObj::GetClassesFolder() const {
  return m_pOwner ? m_pOwner->GetInstallDir() + "\\classes" : CString();
}

void CBRWHTMLObj::ReadPage() {
  // Only the parameter lists are reset here; the cache parts are replaced only when the page holds
  // a matching line.
  m_pageNames.RemoveAll();
  m_pageValues.RemoveAll();
  std::vector<CString> lines;
  if (!ReadLines(m_strPagePath, lines)) return;
  for (const CString& line : lines) {
    if (line.IsEmpty()) continue;
    ParamLine p;
    CStringArray parts;
    // The parameter form is tried first, so a cache line written with four quotes counts as a
    // parameter.
    if (ParseParamLine(line, p)) {
      m_pageNames.Add(p.name);
      m_pageValues.Add(UnescapeHtmlValue(p.value));
    } else if (ParseCacheLine(line, "CACHE_ARCHIVE", parts)) {
      // When the page holds several such lines, the last one read wins.
      m_archiveParts.Copy(parts);
    } else if (ParseCacheLine(line, "CACHE_VERSION", parts)) {
      m_versionParts.Copy(parts);
    }
  }
}

void CBRWHTMLObj::ReadParameterFile() {
  ReadJavaParameterFile(m_pOwner->GetParameterFilePath(), m_fileNames, m_fileDefaults, m_fileDescriptions);
}

BOOL CBRWHTMLObj::ReadJarInfFiles() {
  CStringArray infFiles;
  // One descriptor per .inf file in the classes folder; the result is TRUE when at least one was
  // found.
  ListFolderFiles(0, GetClassesFolder(), infFiles, "*.inf");
  for (const CString& inf : infFiles) m_jars.push_back(std::make_unique<CJarFile>(inf));
  return !m_jars.empty();
}

void CBRWHTMLObj::AddKnownJars() {
  // The flag records whether ae.jar is on disk, but the descriptor is added either way.
  m_bKnownJarPresent = platform::FileExists((GetClassesFolder() + "\\" + kKnownJarName + ".jar").str());
  m_jars.push_back(std::make_unique<CJarFile>(kKnownJarName, kKnownJarTitle));
}

CString CBRWHTMLObj::GetParamValue(const CString& name) const {
  INT_PTR i = FindNoCase(m_pageNames, name);
  // The bound check covers a value list shorter than the name list.
  return i >= 0 && i < m_pageValues.GetSize() ? m_pageValues[i] : CString();
}

void CBRWHTMLObj::GetPageParameters(CStringArray& names, CStringArray& values) const {
  names.Append(m_pageNames);
  values.Append(m_pageValues);
}

void CBRWHTMLObj::SetPageParameters(const CStringArray& names, const CStringArray& values) {
  if (names.IsEmpty()) return;
  m_pageNames.Copy(names);
  m_pageValues.Copy(values);
  // Pads or cuts the values to the number of names, so WriteParamLines can index m_pageValues with
  // any name index.
  m_pageValues.SetSize(m_pageNames.GetSize());
}

void CBRWHTMLObj::GetFileParameters(CStringArray& names, CStringArray& defaults, CStringArray& descriptions) const {
  names.Append(m_fileNames);
  defaults.Append(m_fileDefaults);
  descriptions.Append(m_fileDescriptions);
}

void CBRWHTMLObj::ClearJarStates() {
  for (const auto& jar : m_jars) jar->SetState(kJarStateUnset);
}

void CBRWHTMLObj::SetJarStates(int state, const CStringArray& names) {
  // Jars are matched by name, ignoring case; jars not named keep their state.
  for (const auto& jar : m_jars)
    if (FindNoCase(names, jar->GetName()) >= 0) jar->SetState(state);
}

void CBRWHTMLObj::WriteParamLines() {
  if (m_strPagePath.IsEmpty()) return;
  std::vector<CString> lines;
  if (!ReadLines(m_strPagePath, lines)) return;
  // Marks which page-list parameters already had a line, so the rest can be added at the closing
  // tag.
  std::vector<bool> written(size_t(m_pageNames.GetSize()), false);
  // Inserted lines copy the shape of the last parameter line seen, or the defaults if none came
  // before the closing tag.
  CString lastHead = kDefaultParamHead, lastTail = kDefaultParamTail;
  bool closed = false;
  std::vector<CString> out;
  for (const CString& line : lines) {
    ParamLine p;
    if (ParseParamLine(line, p)) {
      lastHead = p.head;
      lastTail = p.tail;
      // Only lines spelled "<PARAM NAME" are replaced or dropped; other parameter-shaped lines are
      // copied unchanged.
      if (line.Find("<PARAM NAME") >= 0) {
        INT_PTR i = FindNoCase(m_pageNames, p.name);
        if (i >= 0) {
          out.push_back(BuildParamLine(p.head, p.name, m_pageValues[i], p.tail));
          written[size_t(i)] = true;
          continue;
        }
        // A parameter known only to the parameter file is removed from the page; its default stays
        // in that file.
        if (FindNoCase(m_fileNames, p.name) >= 0) continue;
      }
      out.push_back(line);
      continue;
    }
    // Only the first closing tag gets the missing parameters, inserted just above it. A page with
    // no closing tag gets none.
    if (!closed && IsClosingTag(line)) {
      closed = true;
      for (INT_PTR i = 0; i < m_pageNames.GetSize(); ++i)
        if (!written[size_t(i)]) out.push_back(BuildParamLine(lastHead, m_pageNames[i], m_pageValues[i], lastTail));
    }
    out.push_back(line);
  }
  WriteLines(m_strPagePath, out);
}

void CBRWHTMLObj::RefreshVersionsFromInf() {
  for (INT_PTR i = 1; i + 1 < m_archiveParts.GetSize(); ++i) {
    int at = m_archiveParts[i].Find(".jar");
    if (at < 0) continue;
    CString name, version;
    // Each jar entry looks for its .inf beside it in the classes folder. For example, a.jar reads
    // classes\a.inf.
    ReadJarInfFile(GetClassesFolder() + "\\" + m_archiveParts[i].Left(at) + ".inf", name, version);
    // The index i is shared with the version parts; an empty version keeps the page's entry, and
    // the version tail is never overwritten.
    if (!version.IsEmpty() && i + 1 < m_versionParts.GetSize()) m_versionParts[i] = version;
  }
}

BOOL CBRWHTMLObj::WriteCacheLines() {
  std::vector<CString> lines;
  if (!ReadLines(m_strPagePath, lines)) return FALSE;
  RefreshVersionsFromInf();
  // The jar states change the parts once, whichever of the two lines comes first.
  if (m_archiveParts.GetSize() >= 2) {
    for (const auto& jar : m_jars) {
      INT_PTR found = -1;
      // With no break, the last matching entry is the one found.
      for (INT_PTR i = 1; i + 1 < m_archiveParts.GetSize(); ++i)
        if (m_archiveParts[i].CompareNoCase(jar->GetJarFileName()) == 0) found = i;
      if (found >= 0 && jar->GetState() == kJarNotInUse) {
        // The entry is blanked rather than removed, so archive and version indexes stay paired;
        // JoinCacheParts skips the blanks.
        m_archiveParts[found].Empty();
        if (found + 1 < m_versionParts.GetSize()) m_versionParts[found].Empty();
      } else if (found < 0 && jar->GetState() == kJarInUse) {
        // Inserted just before the tail. A version is added only if the page had a version line to
        // pair it with.
        m_archiveParts.InsertAt(m_archiveParts.GetSize() - 1, jar->GetJarFileName());
        if (m_versionParts.GetSize() >= 2) m_versionParts.InsertAt(m_versionParts.GetSize() - 1, jar->GetVersion());
      }
    }
  }
  std::vector<CString> out;
  for (const CString& line : lines) {
    ParamLine p;
    CStringArray parts;
    // Every CACHE_ARCHIVE or CACHE_VERSION line is replaced by the same joined parts. A line that
    // also parses as a parameter line is kept as written.
    if (!ParseParamLine(line, p) && ParseCacheLine(line, "CACHE_ARCHIVE", parts))
      out.push_back(JoinCacheParts(m_archiveParts));
    else if (!ParseParamLine(line, p) && ParseCacheLine(line, "CACHE_VERSION", parts))
      out.push_back(JoinCacheParts(m_versionParts));
    else
      out.push_back(line);
  }
  return WriteLines(m_strPagePath, out);
}
