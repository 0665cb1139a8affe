/*
 * Reads and writes INI-style profile files with the behaviour of the Windows private-profile
 * calls. Each call loads the whole file into Lines that keep their original text. Every non-header
 * line records the index of the header above it, and lookups scan these with case-insensitive
 * names, the first match winning. Writes go through Modify: under WriteLock it reloads the file,
 * applies one edit and rewrites every line's text. Any edit that shifts lines must renumber the
 * recorded header indices. The C-style calls copy results out with Windows truncation rules, and
 * the std::string functions return them directly.
 */
#include "platform/profile.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <mutex>
#include <optional>

#include "platform/errors.h"
#include "platform/file.h"
#include "platform/path.h"
#include "platform/strings.h"
#include "platform/system.h"

namespace fs = std::filesystem;

namespace platform {

namespace {

struct Line {
  enum Kind { kOther, kSection, kKey } kind = kOther;
  std::string text;
  std::string name;   // section name or key
  std::string value;  // key lines: trimmed text after '='
  // Header lines keep -1, and so do lines before the first header. FindSection never returns -1,
  // so keys there are never found.
  int section = -1;   // index of the section header line this line belongs to
};

struct Ini {
  std::vector<Line> lines;
  bool exists = false;
};

std::string FileName(std::string_view file) {
  // A name with a path separator or drive colon is used as is. A bare "app.ini" is placed in the
  // Windows directory.
  if (file.find_first_of("\\/:") != std::string_view::npos) return std::string(file);
  return GetWindowsDirectoryPath() + "\\" + std::string(file);
}

Line Parse(const std::string& text) {
  Line l;
  l.text = text;
  std::string_view t = TrimBlanks(text);
  // Blank lines, ';' comments and lines without '=' stay kOther and are kept only as text.
  if (t.empty() || t.front() == ';') return l;
  if (t.front() == '[') {
    size_t close = t.find(']');
    l.kind = Line::kSection;
    // "[a]b" gives the section "a". An unclosed "[a" takes the rest of the line as its name.
    l.name = std::string(TrimBlanks(t.substr(1, close == std::string_view::npos ? std::string_view::npos : close - 1)));
    return l;
  }
  size_t eq = t.find('=');
  if (eq == std::string_view::npos) return l;
  l.kind = Line::kKey;
  l.name = std::string(TrimBlanks(t.substr(0, eq)));
  l.value = std::string(TrimBlanks(t.substr(eq + 1)));
  return l;
}

Ini Load(const std::string& file) {
  Ini ini;
  std::vector<std::string> raw;
  DWORD rc = ReadTextLines(file, raw);
  ini.exists = rc == ERROR_SUCCESS;
  int section = -1;
  for (const std::string& r : raw) {
    Line l = Parse(r);
    if (l.kind == Line::kSection) section = int(ini.lines.size());
    l.section = l.kind == Line::kSection ? -1 : section;
    ini.lines.push_back(std::move(l));
  }
  return ini;
}

// Index of the first header of `section`, or -1.
int FindSection(const Ini& ini, std::string_view section) {
  for (size_t i = 0; i < ini.lines.size(); ++i)
    if (ini.lines[i].kind == Line::kSection && EqualsNoCase(ini.lines[i].name, section)) return int(i);
  return -1;
}

int FindKey(const Ini& ini, int sec, std::string_view key) {
  for (size_t i = 0; i < ini.lines.size(); ++i)
    if (ini.lines[i].kind == Line::kKey && ini.lines[i].section == sec && EqualsNoCase(ini.lines[i].name, key))
      return int(i);
  return -1;
}

// One past the last key line of the section (so new keys go before trailing blanks and
// comments that lead into the next section), or one past the header.
size_t InsertPoint(const Ini& ini, int sec) {
  // With a header at 2, a key at 3, then a blank line and a comment before the next header, this
  // returns 4. With no keys it returns sec + 1.
  size_t at = size_t(sec) + 1;
  for (size_t i = size_t(sec) + 1; i < ini.lines.size() && ini.lines[i].kind != Line::kSection; ++i)
    if (ini.lines[i].kind == Line::kKey) at = i + 1;
  return at;
}

std::string Unquote(const std::string& v) {
  // "\"abc\"" and "'abc'" both give abc. Unmatched quotes such as "\"abc'" leave the value
  // unchanged.
  if (v.size() >= 2 && (v.front() == '"' || v.front() == '\'') && v.back() == v.front()) return v.substr(1, v.size() - 2);
  return v;
}

std::optional<std::string> Lookup(const Ini& ini, std::string_view section, std::string_view key) {
  int sec = FindSection(ini, section);
  if (sec < 0) return std::nullopt;
  int k = FindKey(ini, sec, key);
  if (k < 0) return std::nullopt;
  return Unquote(ini.lines[size_t(k)].value);
}

std::vector<std::string> SectionNames(const Ini& ini) {
  std::vector<std::string> out;
  for (const Line& l : ini.lines) {
    if (l.kind != Line::kSection) continue;
    bool dup = false;
    // Repeated headers are listed once, in the spelling met first.
    for (const std::string& s : out) dup = dup || EqualsNoCase(s, l.name);
    if (!dup) out.push_back(l.name);
  }
  return out;
}

std::vector<std::string> Keys(const Ini& ini, std::string_view section) {
  std::vector<std::string> out;
  // Only keys under the first header of the section are read. Keys under a later duplicate header
  // are not listed.
  int sec = FindSection(ini, section);
  if (sec < 0) return out;
  for (const Line& l : ini.lines) {
    if (l.kind != Line::kKey || l.section != sec) continue;
    bool dup = false;
    for (const std::string& s : out) dup = dup || EqualsNoCase(s, l.name);
    if (!dup) out.push_back(l.name);
  }
  return out;
}

// Copies a string with Windows's cut: at most size - 1 characters and a terminator.
DWORD CopyOut(std::string_view s, char* buffer, DWORD size) {
  if (!buffer || size == 0) return 0;
  // With size 4, "hello" is copied as "hel" plus the terminator, and 3 is returned.
  size_t n = s.size() < size - 1 ? s.size() : size - 1;
  std::memcpy(buffer, s.data(), n);
  buffer[n] = '\0';
  return DWORD(n);
}

// A list of terminated strings ended by an empty one; cut to size - 2 as Windows does.
DWORD CopyList(const std::vector<std::string>& items, char* buffer, DWORD size) {
  if (!buffer || size == 0) return 0;
  std::string all;
  for (const std::string& s : items) {
    all += s;
    all += '\0';
  }
  if (size < 2) {
    buffer[0] = '\0';
    return 0;
  }
  // For {"ab","cd"}, all is "ab\0cd\0" (6 bytes). With size 6 this does not fit with its final
  // terminator, so 4 bytes are copied, two NULs follow, and 4 is returned. With size 10 the next
  // branch writes all 6 bytes plus the final NUL and returns 6.
  if (all.size() + 1 > size) {
    std::memcpy(buffer, all.data(), size - 2);
    buffer[size - 2] = '\0';
    buffer[size - 1] = '\0';
    return size - 2;
  }
  std::memcpy(buffer, all.data(), all.size());
  buffer[all.size()] = '\0';
  // An empty list becomes two NULs when the buffer has room.
  if (all.empty() && size > 1) buffer[1] = '\0';
  return DWORD(all.size());
}

std::vector<std::string> SplitList(const char* list) {
  std::vector<std::string> out;
  if (!list) return out;
  // "a=1\0b=2\0\0" gives {"a=1","b=2"}. The empty string ends the list.
  while (*list) {
    out.emplace_back(list);
    list += out.back().size() + 1;
  }
  return out;
}

// Serialises writers: one mutex in this process, an flock on the folder across processes
// (the file itself is replaced by each write, so it cannot carry the lock).
class WriteLock {
 public:
  // m_guard is declared first, so the in-process mutex is taken before the folder is opened and
  // flock blocks. If the folder cannot be opened, only the mutex orders writers.
  explicit WriteLock(const std::string& file) : m_guard(Mutex()) {
    fs::path native = ResolvePath(file);
    fs::path dir = native.parent_path();
    m_fd = ::open(dir.empty() ? "." : dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (m_fd >= 0) ::flock(m_fd, LOCK_EX);
  }
  ~WriteLock() {
    // Closing the descriptor releases the flock before m_guard's destructor frees the mutex.
    if (m_fd >= 0) ::close(m_fd);
  }
  WriteLock(const WriteLock&) = delete;
  WriteLock& operator=(const WriteLock&) = delete;

 private:
  static std::mutex& Mutex() {
    static std::mutex m;
    return m;
  }
  std::lock_guard<std::mutex> m_guard;
  int m_fd = -1;
};

DWORD Save(const std::string& file, const Ini& ini) {
  std::vector<std::string> out;
  out.reserve(ini.lines.size());
  for (const Line& l : ini.lines) out.push_back(l.text);
  return RewriteTextFile(file, out);
}

// Applies `change` to the file under the write lock and saves it.
template <class F>
BOOL Modify(const char* file, F change) {
  if (!file || !*file) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  // The lock covers both the load and the save, so two writers cannot both edit the same old copy.
  std::string name = FileName(file);
  WriteLock lock(name);
  Ini ini = Load(name);
  // An edit that reports no change leaves the file untouched and still succeeds.
  if (!change(ini)) {
    SetLastError(ERROR_SUCCESS);
    return TRUE;
  }
  DWORD rc = Save(name, ini);
  SetLastError(rc);
  return rc == ERROR_SUCCESS ? TRUE : FALSE;
}

void EraseSection(Ini& ini, int sec) {
  size_t end = size_t(sec) + 1;
  while (end < ini.lines.size() && ini.lines[end].kind != Line::kSection) ++end;
  // Removes the header and every line up to the next header. The loop below recomputes the header
  // indices that moved.
  ini.lines.erase(ini.lines.begin() + sec, ini.lines.begin() + long(end));
  int section = -1;
  for (size_t i = 0; i < ini.lines.size(); ++i) {
    if (ini.lines[i].kind == Line::kSection) section = int(i);
    else ini.lines[i].section = section;
  }
}

int AddSection(Ini& ini, std::string_view section) {
  Line h;
  h.kind = Line::kSection;
  h.name = std::string(section);
  h.text = "[" + h.name + "]";
  ini.lines.push_back(std::move(h));
  // New sections are always appended at the end of the file.
  return int(ini.lines.size() - 1);
}

Line KeyLine(std::string_view key, std::string_view value, int sec) {
  Line l;
  l.kind = Line::kKey;
  l.name = std::string(key);
  l.value = std::string(TrimBlanks(value));
  // The text keeps the value as given, while name lookups and reads use the trimmed copy.
  l.text = l.name + "=" + std::string(value);
  l.section = sec;
  return l;
}

void Renumber(Ini& ini) {
  int section = -1;
  for (size_t i = 0; i < ini.lines.size(); ++i) {
    if (ini.lines[i].kind == Line::kSection) section = int(i);
    else ini.lines[i].section = section;
  }
}

// Names and values that would change the file's structure (a line end starting a new key
// or section, "=" inside a key) are refused rather than written.
bool SafeForWrite(const char* section, const char* key, const char* value) {
  // A null section, key or value skips its checks.
  auto has = [](const char* s, const char* chars) { return s && std::strpbrk(s, chars) != nullptr; };
  // A section name with ']' or a line end is refused, as is a key with '=' or a line end, or a
  // value with a line end.
  if (has(section, "\r\n]") || has(key, "\r\n=") || has(value, "\r\n")) return false;
  std::string_view k = key ? TrimBlanks(key) : std::string_view("x");
  // An empty key, or one starting with '[' or ';', would read back as a blank, header or comment
  // line, so it is refused.
  if (key && (k.empty() || k.front() == '[' || k.front() == ';')) return false;
  return true;
}

}  // namespace

DWORD GetPrivateProfileString(const char* section, const char* key, const char* def, char* buffer,
                              DWORD size, const char* file) {
  if (!buffer || size == 0) return 0;
  Ini ini = Load(FileName(file ? file : ""));
  // A null section lists the section names, and a null key lists the keys of the section.
  if (!section) return CopyList(SectionNames(ini), buffer, size);
  if (!key) return CopyList(Keys(ini, section), buffer, size);
  if (auto v = Lookup(ini, section, key)) {
    SetLastError(ERROR_SUCCESS);
    return CopyOut(*v, buffer, size);
  }
  std::string d = def ? def : "";
  while (!d.empty() && (d.back() == ' ' || d.back() == '\t')) d.pop_back();
  // When the file could not be read, returning the default sets ERROR_FILE_NOT_FOUND.
  SetLastError(ini.exists ? ERROR_SUCCESS : ERROR_FILE_NOT_FOUND);
  return CopyOut(d, buffer, size);
}

UINT GetPrivateProfileInt(const char* section, const char* key, INT def, const char* file) {
  if (!section || !key) return UINT(def);
  Ini ini = Load(FileName(file ? file : ""));
  auto v = Lookup(ini, section, key);
  if (!v) return UINT(def);
  const char* s = v->c_str();
  char* end = nullptr;
  // Digits are read up to the first non-digit, so "12abc" reads as 12. A negative number wraps in
  // the UINT cast, so -1 becomes 4294967295.
  long long n = std::strtoll(s, &end, 10);
  if (end == s) return 0;  // Windows: a value that is no number reads as 0
  return UINT(n);
}

DWORD GetPrivateProfileSection(const char* section, char* buffer, DWORD size, const char* file) {
  if (!buffer || size == 0) return 0;
  std::vector<std::string> items;
  if (section) {
    // Each entry is key=value with the trimmed value and any quotes kept. A null section gives an
    // empty list.
    for (const auto& [k, v] : ProfileSection(file ? file : "", section)) items.push_back(k + "=" + v);
  }
  return CopyList(items, buffer, size);
}

DWORD GetPrivateProfileSectionNames(char* buffer, DWORD size, const char* file) {
  return GetPrivateProfileString(nullptr, nullptr, nullptr, buffer, size, file);
}

BOOL WritePrivateProfileString(const char* section, const char* key, const char* value, const char* file) {
  if (!section) {
    SetLastError(ERROR_SUCCESS);  // a flush request: writes are never cached here
    return TRUE;
  }
  if (!SafeForWrite(section, key, value)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  // A null key deletes the section and a null value deletes the key. Anything else sets or adds
  // the key, and a missing section is first appended at the end of the file.
  return Modify(file, [&](Ini& ini) {
    int sec = FindSection(ini, section);
    if (!key) {
      if (sec < 0) return false;
      EraseSection(ini, sec);
      return true;
    }
    if (!value) {
      if (sec < 0) return false;
      int k = FindKey(ini, sec, key);
      if (k < 0) return false;
      // Only the first matching key line is removed. Renumber then fixes the indices of later
      // headers, which shifted down by one.
      ini.lines.erase(ini.lines.begin() + k);
      Renumber(ini);
      return true;
    }
    if (sec < 0) sec = AddSection(ini, section);
    int k = FindKey(ini, sec, key);
    if (k >= 0) {
      // Keep the key's first spelling.
      ini.lines[size_t(k)] = KeyLine(ini.lines[size_t(k)].name, value, sec);
    } else {
      // New keys go after the section's last key, before the blanks and comments leading to the
      // next header.
      ini.lines.insert(ini.lines.begin() + long(InsertPoint(ini, sec)), KeyLine(key, value, sec));
      Renumber(ini);
    }
    return true;
  });
}

BOOL WritePrivateProfileSection(const char* section, const char* entries, const char* file) {
  if (!section) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  std::vector<std::string> items = SplitList(entries);
  for (const std::string& item : items) {
    // The key is the text before the first '=', or the whole item when there is none. Each item is
    // checked as the value, so '=' is allowed there.
    std::string key = item.substr(0, item.find('='));
    if (!SafeForWrite(section, key.c_str(), item.c_str())) {
      SetLastError(ERROR_INVALID_PARAMETER);
      return FALSE;
    }
  }
  if (!SafeForWrite(section, nullptr, nullptr)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  return Modify(file, [&](Ini& ini) {
    int sec = FindSection(ini, section);
    if (sec < 0) {
      // Null entries and a missing section leave the file as it is. With an existing section, null
      // entries empty it but keep the header.
      if (!entries) return false;
      sec = AddSection(ini, section);
    }
    // Drop the section's old entries (its comments and blanks go with them, as on Windows).
    size_t end = size_t(sec) + 1;
    while (end < ini.lines.size() && ini.lines[end].kind != Line::kSection) ++end;
    ini.lines.erase(ini.lines.begin() + sec + 1, ini.lines.begin() + long(end));
    std::vector<Line> fresh;
    for (const std::string& item : items) {
      Line l = Parse(item);
      l.section = sec;
      // No parsed item may act as a header in memory, so every item stays in this section.
      if (l.kind == Line::kSection) l.kind = Line::kOther;
      fresh.push_back(std::move(l));
    }
    ini.lines.insert(ini.lines.begin() + sec + 1, fresh.begin(), fresh.end());
    Renumber(ini);
    return true;
  });
}

std::string ProfileString(std::string_view file, std::string_view section, std::string_view key,
                          std::string_view def) {
  Ini ini = Load(FileName(file));
  if (auto v = Lookup(ini, section, key)) return *v;
  return std::string(def);
}

std::vector<std::string> ProfileSectionNames(std::string_view file) { return SectionNames(Load(FileName(file))); }

std::vector<std::string> ProfileKeys(std::string_view file, std::string_view section) {
  return Keys(Load(FileName(file)), section);
}

std::vector<std::pair<std::string, std::string>> ProfileSection(std::string_view file, std::string_view section) {
  std::vector<std::pair<std::string, std::string>> out;
  Ini ini = Load(FileName(file));
  int sec = FindSection(ini, section);
  if (sec < 0) return out;
  for (const Line& l : ini.lines)
    if (l.kind == Line::kKey && l.section == sec) out.emplace_back(l.name, l.value);
  return out;
}

DWORD SetProfileString(std::string_view file, std::string_view section, std::string_view key,
                       std::string_view value) {
  std::string f(file), s(section), k(key), v(value);
  // The views are copied into strings so that each is NUL-terminated. An empty key is refused, and
  // the result is the last error of the write: ERROR_SUCCESS, ERROR_INVALID_PARAMETER or the
  // save's error.
  WritePrivateProfileString(s.c_str(), k.c_str(), v.c_str(), f.c_str());
  return GetLastError();
}

}  // namespace platform
