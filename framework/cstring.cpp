/*
 * Implements the out-of-line members of CString over its std::string member m_s, plus the
 * FormatRaw helper that the header's Format templates call. Positions are int byte offsets.
 * Searches turn npos into -1, and negative or past-the-end arguments are clamped or give an empty
 * result. A null C-string argument is treated as empty text throughout.
 */
#include "framework/cstring.h"

#include <cstdarg>
#include <cstring>

#include "framework/resources.h"
#include "platform/strings.h"

namespace vx::detail {
// Measures first with a null buffer, then writes. Example: "%s:%d" with "Key" and 7 measures n=5,
// writes into 6 bytes (room for vsnprintf's terminating NUL), then shrinks to "Key:7". An n of
// zero or below yields an empty string.
std::string FormatRaw(const char* fmt, ...) {
  if (!fmt) return {};
  va_list ap;
  va_start(ap, fmt);
  va_list ap2;
  // The measuring call consumes ap, so the second vsnprintf needs its own copy of the argument
  // list.
  va_copy(ap2, ap);
  int n = std::vsnprintf(nullptr, 0, fmt, ap);
  va_end(ap);
  std::string out;
  if (n > 0) {
    out.resize(size_t(n) + 1);
    std::vsnprintf(out.data(), out.size(), fmt, ap2);
    out.resize(size_t(n));
  }
  va_end(ap2);
  return out;
}
}  // namespace vx::detail

int CString::Compare(const char* s) const {
  int r = std::strcmp(m_s.c_str(), s ? s : "");
  // Reduces strcmp's result to exactly -1, 0 or 1.
  return r < 0 ? -1 : r > 0 ? 1 : 0;
}

int CString::CompareNoCase(const char* s) const { return platform::CompareNoCase(m_s, s ? s : ""); }

int CString::Find(char c, int start) const {
  // A start equal to the length is accepted, and the search there simply finds nothing.
  if (start < 0 || size_t(start) > m_s.size()) return -1;
  size_t p = m_s.find(c, size_t(start));
  return p == std::string::npos ? -1 : int(p);
}

int CString::Find(const char* sub, int start) const {
  if (!sub || start < 0 || size_t(start) > m_s.size()) return -1;
  size_t p = m_s.find(sub, size_t(start));
  return p == std::string::npos ? -1 : int(p);
}

int CString::ReverseFind(char c) const {
  size_t p = m_s.rfind(c);
  return p == std::string::npos ? -1 : int(p);
}

int CString::FindOneOf(const char* set) const {
  size_t p = m_s.find_first_of(set ? set : "");
  return p == std::string::npos ? -1 : int(p);
}

CString CString::Mid(int first) const { return Mid(first, GetLength()); }

CString CString::Mid(int first, int count) const {
  if (first < 0) first = 0;
  if (count < 0) count = 0;
  // A count past the end is cut by substr, so Mid(4, 100) on "Key=Value" gives "Value".
  if (size_t(first) >= m_s.size()) return CString();
  return CString(m_s.substr(size_t(first), size_t(count)));
}

CString CString::Left(int count) const { return count <= 0 ? CString() : CString(m_s.substr(0, size_t(count))); }

CString CString::Right(int count) const {
  if (count <= 0) return CString();
  if (size_t(count) >= m_s.size()) return *this;
  return CString(m_s.substr(m_s.size() - size_t(count)));
}

CString CString::SpanIncluding(const char* set) const {
  // If every character is in the set, npos makes substr return the whole string; an empty set
  // gives an empty result.
  size_t n = m_s.find_first_not_of(set ? set : "");
  return CString(m_s.substr(0, n));
}

CString CString::SpanExcluding(const char* set) const {
  size_t n = m_s.find_first_of(set ? set : "");
  return CString(m_s.substr(0, n));
}

// ASCII whitespace used by the argument-less TrimLeft and TrimRight.
static const char kBlanks[] = " \t\r\n\v\f";

CString& CString::TrimLeft() { return TrimLeft(kBlanks); }
// A one-character, NUL-terminated set. A NUL argument makes the set empty, so nothing is trimmed.
CString& CString::TrimLeft(char c) { const char s[2] = {c, 0}; return TrimLeft(s); }
CString& CString::TrimLeft(const char* set) {
  size_t n = m_s.find_first_not_of(set ? set : "");
  m_s.erase(0, n);
  return *this;
}
CString& CString::TrimRight() { return TrimRight(kBlanks); }
CString& CString::TrimRight(char c) { const char s[2] = {c, 0}; return TrimRight(s); }
CString& CString::TrimRight(const char* set) {
  size_t n = m_s.find_last_not_of(set ? set : "");
  // npos means every character is in the set, so everything goes. Example: "ab  " gives n=1, and
  // erase(2) leaves "ab".
  m_s.erase(n == std::string::npos ? 0 : n + 1);
  return *this;
}

CString& CString::MakeUpper() { for (char& c : m_s) c = platform::AsciiUpper(c); return *this; }
CString& CString::MakeLower() { for (char& c : m_s) c = platform::AsciiLower(c); return *this; }
CString& CString::MakeReverse() { m_s.assign(m_s.rbegin(), m_s.rend()); return *this; }

int CString::Replace(char from, char to) {
  int n = 0;
  for (char& c : m_s)
    if (c == from) { c = to; ++n; }
  return n;
}

int CString::Replace(const char* from, const char* to) {
  // An empty pattern would match at every position, so it replaces nothing.
  if (!from || !*from) return 0;
  std::string f(from), t(to ? to : "");
  int n = 0;
  // The search resumes after the inserted text, so replacement text is never rescanned. "aa" with
  // "a"→"aa" becomes "aaaa" and returns 2.
  for (size_t p = m_s.find(f); p != std::string::npos; p = m_s.find(f, p + t.size())) {
    m_s.replace(p, f.size(), t);
    ++n;
  }
  return n;
}

int CString::Remove(char c) {
  size_t before = m_s.size();
  // Counts removals by the change in size.
  std::erase(m_s, c);
  return int(before - m_s.size());
}

int CString::Insert(int at, char c) { const char s[2] = {c, 0}; return Insert(at, s); }

int CString::Insert(int at, const char* s) {
  if (at < 0) at = 0;
  // A position past the end appends.
  if (size_t(at) > m_s.size()) at = GetLength();
  m_s.insert(size_t(at), s ? s : "");
  return GetLength();
}

int CString::Delete(int at, int count) {
  if (at < 0) at = 0;
  // A count past the end erases to the end; a start at or past the end changes nothing.
  if (count > 0 && size_t(at) < m_s.size()) m_s.erase(size_t(at), size_t(count));
  return GetLength();
}

BOOL CString::LoadString(UINT id) {
  const char* s = vx::FindString(id);
  // An unknown id leaves the string empty and returns FALSE.
  m_s = s ? s : "";
  return s != nullptr;
}

char* CString::GetBuffer(int minLength) {
  // Only grows, padding with NULs, and never shrinks.
  if (minLength > GetLength()) m_s.resize(size_t(minLength));
  return m_s.data();
}

char* CString::GetBufferSetLength(int length) {
  m_s.resize(length < 0 ? 0 : size_t(length));
  return m_s.data();
}

void CString::ReleaseBuffer(int newLength) {
  // -1 takes the length up to the first NUL. After GetBuffer(16) and writing "abc\0",
  // ReleaseBuffer() leaves length 3.
  if (newLength < 0) newLength = int(std::strlen(m_s.c_str()));
  m_s.resize(size_t(newLength));
}
