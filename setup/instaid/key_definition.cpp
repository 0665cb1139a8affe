/*
 * Reads the lines of key definition and key backup files and takes them apart into parts that
 * other steps can act on. ClassifyLine sorts a trimmed line into a bracketed entry, a comment, a
 * confirmable entry or a registry line. ParseRegistryLine then splits a registry line into a root,
 * a key path and one of four forms. ParseValueLine splits a backup value line, and ServiceLineName
 * picks out the service a line names. ReadAdfHeader reads the ";;;;" header items and looks up the
 * installed version and directory in the registry. The exported functions copy that header out to
 * a caller, or add and remove one definition line in a file.
 */
#include "setup/instaid/key_definition.h"

#include "platform/file.h"
#include "platform/strings.h"
#include "setup/instaid/instaid.h"
#include "setup/instaid/internal/instaid_internal.h"

namespace instaid {

namespace {

// Pairs an entry's opening text with its kind; EntryKind tries the tags in array order and the
// first match wins.
struct Tag {
  const char* text;
  LineKind kind;
};
constexpr Tag kTags[] = {{"[OCX=", LineKind::kCom},
                         {"[ENV=", LineKind::kEnvironment},
                         {"[FOLDER=", LineKind::kFolder},
                         {"[FILE=", LineKind::kFile},
                         {"[KFILE=", LineKind::kKeptFile}};

// rfind anchored at position 0 is a case-sensitive prefix test, so "[file=" is not recognised as
// an entry.
bool StartsWith(const CString& s, const char* prefix) { return s.str().rfind(prefix, 0) == 0; }

}  // namespace

// kBlank here means "no entry tag", and ClassifyLine relies on that to fall through to the
// confirmable and registry cases.
LineKind EntryKind(const CString& trimmed) {
  for (const Tag& t : kTags)
    if (StartsWith(trimmed, t.text)) return t.kind;
  return LineKind::kBlank;
}

// The argument runs from the first "=" up to the last "]". For "[FILE=C:\a.ini]", eq is 5 and
// close is 14, so Mid(6, 8) gives C:\a.ini.
CString EntryArgument(const CString& trimmed) {
  int eq = trimmed.Find('=');
  if (eq < 0) return CString();
  int close = trimmed.ReverseFind(']');
  CString rest = trimmed.Mid(eq + 1);
  // When no "]" follows the "=", the argument runs to the end of the text, so "[FILE=a.ini" gives
  // a.ini.
  if (close > eq) rest = trimmed.Mid(eq + 1, close - eq - 1);
  return rest;
}

// The checks run in this order: empty, comment, entry tag, confirmable, registry. Any other
// non-empty text becomes kRegistry, even text that ParseRegistryLine later refuses.
KeyLine ClassifyLine(const CString& line) {
  KeyLine out;
  out.text = line;
  out.text.Trim();
  if (out.text.IsEmpty()) return out;
  if (out.text[0] == ';') {
    out.kind = LineKind::kComment;
    return out;
  }
  if (LineKind k = EntryKind(out.text); k != LineKind::kBlank) {
    out.kind = k;
    out.argument = EntryArgument(out.text);
    return out;
  }
  // The first "=" splits the line. "&Remove?=HKEY_CURRENT_USER\Software\A" gives the question
  // "Remove?" and the entry "HKEY_CURRENT_USER\Software\A". Without an "=", the entry is empty and
  // reclassifies as kBlank.
  if (out.text[0] == '&') {
    int eq = out.text.Find('=');
    out.kind = LineKind::kConfirmable;
    out.question = eq < 0 ? out.text.Mid(1) : out.text.Mid(1, eq - 1);
    out.entry = eq < 0 ? CString() : out.text.Mid(eq + 1);
    return out;
  }
  out.kind = LineKind::kRegistry;
  return out;
}

bool SplitRootKey(const CString& text, HKEY& root, CString& path) {
  int slash = text.Find('\\');
  CString rootName = slash < 0 ? text : text.Left(slash);
  rootName.MakeUpper();
  if (rootName == "HKEY_LOCAL_MACHINE") root = HKEY_LOCAL_MACHINE;
  else if (rootName == "HKEY_CURRENT_USER") root = HKEY_CURRENT_USER;
  else return false;
  path = slash < 0 ? CString() : text.Mid(slash + 1);
  return true;
}

bool ParseRegistryLine(const CString& line, RegistryLine& out) {
  // Resetting first clears any fields left from a previous parse of another form.
  out = RegistryLine();
  int slash = line.Find('\\');
  if (slash < 0) return false;
  out.rootText = line.Left(slash);
  CString path;
  // Only the root is taken from SplitRootKey; its path is discarded because the forms below are
  // recognised from rest.
  if (!SplitRootKey(line, out.root, path)) return false;
  CString rest = line.Mid(slash + 1);
  // A trailing "=" marks the value form. "HKEY_CURRENT_USER\Software\A\Run=" gives keyPath
  // Software\A and valueName Run, and "Run*=" gives valueName Run with wildcard set.
  if (rest.Right(1) == "=") {
    rest = rest.Left(rest.GetLength() - 1);
    int last = rest.ReverseFind('\\');
    if (last < 0) return false;
    out.form = RegistryLine::kValue;
    out.keyPath = rest.Left(last);
    out.valueName = rest.Mid(last + 1);
    if (out.valueName.Right(1) == "*") {
      out.wildcard = true;
      out.valueName = out.valueName.Left(out.valueName.GetLength() - 1);
    }
    return true;
  }
  int eq = rest.ReverseFind('=');
  if (eq >= 0) {
    out.form = RegistryLine::kListElement;
    out.element = rest.Mid(eq + 1);
    CString before = rest.Left(eq);
    int last = before.ReverseFind('\\');
    // A value named directly under the root, with no "\" before the "=", is refused.
    if (last < 0) return false;
    out.keyPath = before.Left(last);
    out.valueName = before.Mid(last + 1);
    return true;
  }
  // "HKEY_LOCAL_MACHINE\SOFTWARE\App*" gives keyPath SOFTWARE and prefix App. A "*" directly after
  // the root leaves keyPath empty.
  if (rest.Right(1) == "*") {
    out.form = RegistryLine::kKeyPrefix;
    int last = rest.ReverseFind('\\');
    out.keyPath = last < 0 ? CString() : rest.Left(last);
    CString name = last < 0 ? rest : rest.Mid(last + 1);
    out.prefix = name.Left(name.GetLength() - 1);
    return true;
  }
  out.form = RegistryLine::kKey;
  out.keyPath = rest;
  // A bare root followed by "\" leaves rest empty and names nothing.
  return !rest.IsEmpty();
}

CString ServiceLineName(const CString& untrimmedLine, bool win9x) {
  const char* marker = win9x ? "HKEY_LOCAL_MACHINE\\SOFTWARE\\VARNIX\\INSTALL\\SERVICES\\"
                             : "HKEY_LOCAL_MACHINE\\SYSTEM\\CURRENTCONTROLSET\\SERVICES\\";
  CString upper = untrimmedLine;
  upper.MakeUpper();
  int at = upper.Find(marker);
  if (at < 0) return CString();
  // The offset found in the upper-case copy is applied to the original text, so the name keeps its
  // original case.
  CString name = untrimmedLine.Mid(at + int(std::string_view(marker).size()));
  name.TrimRight();
  // "...\Services\Foo " gives Foo. "...\Services\Foo\Parameters" gives an empty name, because only
  // a line naming the service key itself counts.
  if (name.IsEmpty() || name.Find('\\') >= 0) return CString();
  return name;
}

bool ReadLines(const char* path, std::vector<std::string>& lines) {
  lines.clear();
  // lines is cleared first, so a failed read never leaves stale lines behind; a null path fails.
  return path && platform::ReadTextLines(path, lines) == ERROR_SUCCESS;
}

bool ReadValue(HKEY key, const CString& name, DWORD& type, std::vector<BYTE>& data) {
  DWORD size = 0;
  // This first call passes no buffer and only learns the type and the current size.
  if (RegQueryValueEx(key, name, nullptr, &type, nullptr, &size) != ERROR_SUCCESS) return false;
  data.assign(size, 0);
  // Read whole: ask again with the size the store reports when it grew meanwhile.
  for (int i = 0; i < 4; ++i) {
    size = DWORD(data.size());
    // A zero-length value gets a null buffer instead of the data pointer of an empty vector.
    LONG rc = RegQueryValueEx(key, name, nullptr, &type, data.empty() ? nullptr : data.data(), &size);
    if (rc == ERROR_SUCCESS) {
      data.resize(size);
      return true;
    }
    // With ERROR_MORE_DATA, size now holds the needed length, and the next round retries with it.
    // After four rounds the read gives up and returns false.
    if (rc != ERROR_MORE_DATA) return false;
    data.assign(size, 0);
  }
  return false;
}

bool ReadStringValue(HKEY key, const CString& name, CString& text) {
  DWORD type = 0;
  std::vector<BYTE> data;
  if (!ReadValue(key, name, type, data) || (type != REG_SZ && type != REG_EXPAND_SZ)) return false;
  std::string s(data.begin(), data.end());
  // The text is cut at the first NUL; data with no NUL is kept whole.
  text = CString(s.substr(0, s.find('\0')));
  return true;
}

// Entries are trimmed on both sides before comparing. "C:\a; C:\B" holds "c:\b", because the entry
// " C:\B" trims to a match.
bool ListHoldsElement(const CString& list, const CString& element) {
  const std::string& s = list.str();
  size_t at = 0;
  for (;;) {
    size_t semi = s.find(';', at);
    std::string_view item = std::string_view(s).substr(at, semi == std::string::npos ? std::string::npos : semi - at);
    if (platform::EqualsNoCase(platform::TrimBlanks(item), platform::TrimBlanks(element.str()))) return true;
    if (semi == std::string::npos) return false;
    at = semi + 1;
  }
}

// Quotes around names and texts are removed by dropping the first and last character, without
// checking what those characters are.
bool ParseValueLine(const CString& line, ValueItem& item) {
  if (line.IsEmpty()) return false;
  if (line[0] == '{') {
    if (line.GetLength() < 2) return false;
    // {"Path"="C:\bin"} gives inner "Path"="C:\bin", which splits at its first "=" into the name
    // Path and the element C:\bin.
    CString inner = line.Mid(1, line.GetLength() - 2);
    int eq = inner.Find('=');
    if (eq < 0) return false;
    CString name = inner.Left(eq), element = inner.Mid(eq + 1);
    item.kind = ValueItem::kListElement;
    item.name = name.GetLength() >= 2 ? name.Mid(1, name.GetLength() - 2) : CString();
    item.text = element.GetLength() >= 2 ? element.Mid(1, element.GetLength() - 2) : CString();
    return true;
  }
  int eq = line.Find('=');
  if (eq < 0) return false;
  CString name = line.Left(eq), data = line.Mid(eq + 1);
  item.name = name.GetLength() >= 2 ? name.Mid(1, name.GetLength() - 2) : CString();
  if (!data.IsEmpty() && data[0] == '"') {
    item.kind = ValueItem::kString;
    item.text = data.GetLength() >= 2 ? data.Mid(1, data.GetLength() - 2) : CString();
    return true;
  }
  if (data.Left(6) == "dword:") {
    item.kind = ValueItem::kDword;
    // The digits are hexadecimal, so "dword:0000001a" gives 26; strtoul stops at the first non-hex
    // character.
    item.number = DWORD(std::strtoul(data.Mid(6), nullptr, 16));
    return true;
  }
  // The comma-separated bytes after the ":" become characters, and every zero byte is dropped, so
  // "hex(2):41,00,42,00,00,00" gives "AB".
  if (!data.IsEmpty() && data[0] == 'h' && data.Find("hex(2):") >= 0) {
    item.kind = ValueItem::kExpand;
    CString bytes = data.Mid(data.Find(':') + 1);
    std::string text;
    int at = 0;
    // The loop leaves through the break after the last piece; an empty piece counts as 0 and so
    // adds nothing.
    while (at <= bytes.GetLength()) {
      int comma = bytes.Find(',', at);
      CString piece = comma < 0 ? bytes.Mid(at) : bytes.Mid(at, comma - at);
      piece.Trim();
      unsigned long b = piece.IsEmpty() ? 0 : std::strtoul(piece, nullptr, 16);
      if (b != 0) text += char(b & 0xFF);
      if (comma < 0) break;
      at = comma + 1;
    }
    item.text = CString(text);
    return true;
  }
  return false;
}

AdfHeader ReadAdfHeader(const char* path) {
  AdfHeader h;
  std::vector<std::string> lines;
  if (!ReadLines(path, lines)) return h;
  CString versionItem, directoryItem;
  for (const std::string& raw : lines) {
    // Only lines with ";;;;" in the very first column are header items. Keys compare without case,
    // and a key that repeats overwrites the earlier one.
    if (raw.rfind(";;;;", 0) != 0) continue;
    CString rest(raw.substr(4));
    int eq = rest.Find('=');
    if (eq < 0) continue;
    CString key = rest.Left(eq), value = rest.Mid(eq + 1);
    key.Trim();
    value.Trim();
    if (key.CompareNoCase("PRODUCT") == 0) {
      h.product = value;
      h.hasProduct = true;
    } else if (key.CompareNoCase("VERSION") == 0) {
      versionItem = value;
      h.hasVersion = true;
    } else if (key.CompareNoCase("DIRECTORY") == 0) {
      directoryItem = value;
      h.hasDirectory = true;
    }
  }
  // Without a product, version and directory are reported absent. hasProduct stays true when
  // PRODUCT was present with an empty value.
  if (h.product.IsEmpty()) {
    h.hasVersion = h.hasDirectory = false;
    return h;
  }
  // LOCATION=TEXT: the text, and the registry value that holds the installed one.
  auto installed = [](const CString& item, CString& text, bool& hasText, CString& value, bool& hasValue) {
    CString location = item;
    int eq = item.Find('=');
    if (eq >= 0) {
      text = item.Mid(eq + 1);
      location = item.Left(eq);
    } else {
      // Without an "=" there is no text, so hasText is cleared. The whole item is then the key,
      // and the value with the empty name is read.
      hasText = false;
    }
    CString keyText = location, valueName;
    if (eq >= 0) {
      int last = location.ReverseFind('\\');
      if (last >= 0) {
        keyText = location.Left(last);
        valueName = location.Mid(last + 1);
      }
    }
    HKEY root;
    CString path;
    // Roots other than the two known ones yield no installed value, and the text already set is
    // left as it is.
    if (!SplitRootKey(keyText, root, path)) return;
    HKEY key;
    if (RegOpenKeyEx(root, path, 0, KEY_READ, &key) != ERROR_SUCCESS) return;
    CString read;
    if (ReadStringValue(key, valueName, read)) {
      value = read;
      hasValue = true;
    }
    RegCloseKey(key);
  };
  if (h.hasVersion) installed(versionItem, h.version, h.hasVersion, h.installedVersion, h.hasInstalledVersion);
  if (h.hasDirectory)
    installed(directoryItem, h.directory, h.hasDirectory, h.installedDirectory, h.hasInstalledDirectory);
  return h;
}

}  // namespace instaid

using namespace instaid;

extern "C" void GetADFHeader(const char* file, char* product, char* version, char* directory, char* installedVersion,
                             char* installedDirectory) {
  // Each output buffer is written only when its item was found, so the other buffers keep what the
  // caller put in them.
  AdfHeader h = ReadAdfHeader(file);
  if (!h.hasProduct || h.product.IsEmpty()) {
    // A PRODUCT line with an empty value is still copied, the others are not looked at.
    if (h.hasProduct) CopyOut(product, "", kTextMax);
    return;
  }
  CopyOut(product, h.product.str(), kTextMax);
  if (h.hasVersion) CopyOut(version, h.version.str(), kTextMax);
  if (h.hasDirectory) CopyOut(directory, h.directory.str(), kTextMax);
  if (h.hasInstalledVersion) CopyOut(installedVersion, h.installedVersion.str(), kTextMax);
  if (h.hasInstalledDirectory) CopyOut(installedDirectory, h.installedDirectory.str(), kTextMax);
}

extern "C" int AddKeyDef(const char* file, const char* line) {
  // The function returns 1 when the line is already present or was appended, and 0 on a null
  // argument or on a read or write failure.
  if (!file || !line) return 0;
  CString wanted(line);
  wanted.Trim();
  std::string content;
  DWORD rc = platform::ReadFileBytes(file, content);
  if (rc == ERROR_SUCCESS) {
    std::vector<std::string> lines;
    platform::ReadTextLines(file, lines);
    for (const std::string& raw : lines) {
      // Only a ";" in the first raw column skips a line, so an indented comment is still compared.
      if (raw.empty() || raw[0] == ';') continue;
      CString t(raw);
      t.Trim();
      if (t.CompareNoCase(wanted) == 0) return 1;
    }
  } else if (rc != ERROR_FILE_NOT_FOUND) {
    return 0;
  }
  // Appended on a line of its own, through a rewrite: a crash leaves the old file whole.
  if (!content.empty() && content.back() != '\n') content += "\r\n";
  content += wanted.str() + "\r\n";
  return platform::RewriteFileBytes(file, content) == ERROR_SUCCESS ? 1 : 0;
}

extern "C" int RemoveKeyDef(const char* file, const char* line) {
  if (!file || !line) return 0;
  CString wanted(line);
  wanted.Trim();
  std::vector<std::string> lines;
  // The function returns 1 whenever the rewrite succeeds, even when no line matched.
  if (!ReadLines(file, lines)) return 0;
  std::vector<std::string> kept;
  for (const std::string& raw : lines) {
    CString t(raw);
    t.Trim();
    // Every line equal to the wanted one is dropped, duplicates included. The lines that stay are
    // written back trimmed, and blank lines stay as empty lines.
    if (t.CompareNoCase(wanted) != 0) kept.push_back(t.str());
  }
  return platform::RewriteTextFile(file, kept) == ERROR_SUCCESS ? 1 : 0;
}
