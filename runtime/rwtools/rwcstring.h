// Counted byte string of the outside class library (only what its callers use).
#pragma once

#include <cstring>
#include <string>
#include <string_view>

class RWCString {
 public:
  RWCString() = default;
  // A null pointer is stored as an empty string, so isNull() is true for it as for "".
  RWCString(const char* s) : m_s(s ? s : "") {}
  RWCString(const char* s, size_t n) : m_s(s, n) {}
  RWCString(std::string s) : m_s(std::move(s)) {}

  const char* data() const { return m_s.c_str(); }
  // The pointer stays valid only until this string is changed or destroyed.
  operator const char*() const { return m_s.c_str(); }
  size_t length() const { return m_s.size(); }
  // True for any empty string, not only one built from a null pointer.
  bool isNull() const { return m_s.empty(); }
  // Byte position of `pattern` from `start`, or RW_NPOS.
  size_t index(std::string_view pattern, size_t start = 0) const { return m_s.find(pattern, start); }
  // A len running past the end is cut at the end; a start past length() throws std::out_of_range.
  RWCString operator()(size_t start, size_t len) const { return RWCString(m_s.substr(start, len)); }

  RWCString& operator+=(std::string_view s) { m_s.append(s); return *this; }
  RWCString& operator+=(char c) { m_s.push_back(c); return *this; }
  friend RWCString operator+(const RWCString& a, std::string_view b) { return RWCString(a.m_s + std::string(b)); }
  friend bool operator==(const RWCString& a, const RWCString& b) { return a.m_s == b.m_s; }

  const std::string& str() const { return m_s; }

 private:
  std::string m_s;
};

constexpr size_t RW_NPOS = std::string::npos;
