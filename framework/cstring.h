// CString: a byte string with the framework's method names.
//
// Positions are byte offsets; Find and ReverseFind answer -1 for "not found". Case rules
// are ASCII (MakeUpper, CompareNoCase), as the system's names and keys need. Format takes
// CString and std::string arguments for %s directly (they are converted to const char*).
//
//   CString s("Key=Value");
//   int eq = s.Find('=');              // 3
//   CString key = s.Left(eq);          // "Key"
//   s.Format("%s:%d", key, 7);         // "Key:7"
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <type_traits>

#include "platform/wintypes.h"

using LPCTSTR = const char*;
using LPTSTR = char*;
using TCHAR = char;
using INT_PTR = intptr_t;
using UINT_PTR = uintptr_t;
using DWORD_PTR = uintptr_t;
#ifndef _T
#define _T(x) x
#endif

class CString;

namespace vx::detail {
template <class T>
decltype(auto) FormatArg(const T& v) {
  if constexpr (std::is_same_v<T, CString>) return v.GetString();
  else if constexpr (std::is_same_v<T, std::string>) return v.c_str();
  else return v;
}
std::string FormatRaw(const char* fmt, ...);
}  // namespace vx::detail

class CString {
 public:
  CString() = default;
  CString(const char* s) : m_s(s ? s : "") {}
  CString(const char* s, int n) : m_s(s ? std::string(s, n < 0 ? 0 : size_t(n)) : std::string()) {}
  CString(std::string s) : m_s(std::move(s)) {}
  CString(std::string_view s) : m_s(s) {}
  CString(char c, int count = 1) : m_s(count > 0 ? size_t(count) : 0, c) {}

  int GetLength() const { return int(m_s.size()); }
  BOOL IsEmpty() const { return m_s.empty(); }
  void Empty() { m_s.clear(); }
  char GetAt(int i) const { return m_s.at(size_t(i)); }
  void SetAt(int i, char c) { m_s.at(size_t(i)) = c; }
  char operator[](int i) const { return GetAt(i); }
  const char* GetString() const { return m_s.c_str(); }
  operator const char*() const { return m_s.c_str(); }
  const std::string& str() const { return m_s; }
  operator std::string_view() const { return m_s; }

  CString& operator=(const char* s) { m_s = s ? s : ""; return *this; }
  CString& operator=(char c) { m_s.assign(1, c); return *this; }
  CString& operator+=(const CString& s) { m_s += s.m_s; return *this; }
  CString& operator+=(const char* s) { if (s) m_s += s; return *this; }
  CString& operator+=(char c) { m_s += c; return *this; }
  CString& operator+=(std::string_view s) { m_s += s; return *this; }

  int Compare(const char* s) const;
  int CompareNoCase(const char* s) const;
  int Collate(const char* s) const { return Compare(s); }
  int CollateNoCase(const char* s) const { return CompareNoCase(s); }

  int Find(char c, int start = 0) const;
  int Find(const char* sub, int start = 0) const;
  int ReverseFind(char c) const;
  int FindOneOf(const char* set) const;

  CString Mid(int first) const;
  CString Mid(int first, int count) const;
  CString Left(int count) const;
  CString Right(int count) const;
  CString SpanIncluding(const char* set) const;
  CString SpanExcluding(const char* set) const;

  CString& TrimLeft();
  CString& TrimLeft(char c);
  CString& TrimLeft(const char* set);
  CString& TrimRight();
  CString& TrimRight(char c);
  CString& TrimRight(const char* set);
  CString& Trim() { TrimRight(); return TrimLeft(); }
  CString& Trim(const char* set) { TrimRight(set); return TrimLeft(set); }

  CString& MakeUpper();
  CString& MakeLower();
  CString& MakeReverse();

  int Replace(char from, char to);
  int Replace(const char* from, const char* to);
  int Remove(char c);
  int Insert(int at, char c);
  int Insert(int at, const char* s);
  int Delete(int at, int count = 1);

  // Format from a format text or from a string-table id; CString arguments are welcome.
  template <class... A>
  void Format(const char* fmt, const A&... a) { m_s = vx::detail::FormatRaw(fmt, vx::detail::FormatArg(a)...); }
  template <class... A>
  void Format(UINT id, const A&... a) { CString f; f.LoadString(id); Format(f.GetString(), a...); }
  template <class... A>
  void AppendFormat(const char* fmt, const A&... a) { m_s += vx::detail::FormatRaw(fmt, vx::detail::FormatArg(a)...); }

  // Loads a text of the current resource module's string table; FALSE (and empty) if none.
  BOOL LoadString(UINT id);

  // Raw access for code that fills a buffer (as with the Windows API).
  char* GetBuffer(int minLength);
  char* GetBufferSetLength(int length);
  void ReleaseBuffer(int newLength = -1);

 private:
  std::string m_s;
};

inline CString operator+(const CString& a, const CString& b) { CString r(a); r += b; return r; }
inline CString operator+(const CString& a, const char* b) { CString r(a); r += b; return r; }
inline CString operator+(const char* a, const CString& b) { CString r(a); r += b; return r; }
inline CString operator+(const CString& a, char b) { CString r(a); r += b; return r; }
inline CString operator+(char a, const CString& b) { CString r(a); r += b; return r; }
inline bool operator==(const CString& a, const CString& b) { return a.str() == b.str(); }
inline bool operator==(const CString& a, const char* b) { return a.str() == (b ? b : ""); }
inline bool operator==(const char* a, const CString& b) { return b == a; }
inline bool operator!=(const CString& a, const CString& b) { return !(a == b); }
inline bool operator!=(const CString& a, const char* b) { return !(a == b); }
inline bool operator!=(const char* a, const CString& b) { return !(b == a); }
inline bool operator<(const CString& a, const CString& b) { return a.str() < b.str(); }

template <>
struct std::hash<CString> {
  size_t operator()(const CString& s) const noexcept { return std::hash<std::string>()(s.str()); }
};
