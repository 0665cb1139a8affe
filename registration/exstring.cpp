/*
 * CExString adds bounds-checked find, insert and delete to the framework string; out-of-range
 * arguments give -1 or change nothing. It also offers word operations over runs of non-delimiter
 * characters, justification and padding, a locale-independent number parser and formatters for
 * numbers and bit patterns. Every word operation recomputes word starts through WordStarts, so
 * Words, WordIdx, Word and WordPos agree on what a word is.
 */
#include "registration/exstring.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

// '\0' is excluded because strchr would match the set's terminator; a null set contains nothing.
bool InSet(char c, const char* set) { return c != '\0' && set && std::strchr(set, c) != nullptr; }

// Start positions of the maximal runs of characters not in `delims`.
std::vector<int> WordStarts(const std::string& s, const char* delims) {
  std::vector<int> starts;
  if (!delims) return starts;
  bool inWord = false;
  for (size_t i = 0; i < s.size(); ++i) {
    bool d = InSet(s[i], delims);
    if (!d && !inWord) starts.push_back(int(i));
    inWord = !d;
  }
  return starts;
}

}  // namespace

// Each wide character outside ASCII becomes '?'; a null pointer gives an empty string.
CExString::CExString(const wchar_t* text) {
  std::string s;
  for (const wchar_t* p = text; p && *p; ++p) s += (*p < 0x80) ? char(*p) : '?';
  CString::operator=(s.c_str());
}

// The start must lie inside the string, so searching an empty string always gives -1.
int CExString::Find(const char* sub, int start) const {
  if (start < 0 || start >= GetLength() || !sub) return -1;
  size_t pos = str().find(sub, size_t(start));
  return pos == std::string::npos ? -1 : int(pos);
}

int CExString::FindOneOf(const char* set, int start) const {
  if (start < 0 || start >= GetLength() || !set) return -1;
  size_t pos = str().find_first_of(set, size_t(start));
  return pos == std::string::npos ? -1 : int(pos);
}

int CExString::FindAnyBut(const char* set, int start) const {
  if (start < 0 || start >= GetLength()) return -1;
  // A null set acts as an empty set, so any character matches and the result is start itself.
  size_t pos = str().find_first_not_of(set ? set : "", size_t(start));
  return pos == std::string::npos ? -1 : int(pos);
}

void CExString::Delete(int pos, int count) {
  if (pos < 0 || pos >= GetLength() || count < 1) return;
  CString::Delete(pos, count);
}

void CExString::Insert(int pos, const char* text) {
  // pos may equal the length, which appends; empty text changes nothing.
  if (pos < 0 || pos > GetLength() || !text || !*text) return;
  CString::Insert(pos, text);
}

void CExString::Insert(int pos, char c, int count) {
  // Unlike the text overload, pos must be below the length, so this overload cannot append and
  // does nothing on an empty string.
  if (pos < 0 || pos > GetLength() - 1 || count < 1) return;
  CString::Insert(pos, std::string(size_t(count), c).c_str());
}

// Mode 0 aligns left, 1 centres and 2 aligns right; any other mode only trims. A width of 0 means
// the current length, and a width below the length leaves the text as it was. For example, "  ab "
// with mode 1 and width 6 trims to "ab", inserts 4/2 = 2 blanks and pads to "  ab  ". Only blanks
// are trimmed on the right, but all white space on the left. Pad ignores an empty string, so
// all-blank text ends up empty.
void CExString::Justify(int mode, int width) {
  int len = GetLength();
  if (width == 0) width = len;
  if (width < len) return;
  CString::TrimRight(' ');
  CString::TrimLeft(" \t\r\n\f\v");
  int missing = width - GetLength();
  if (mode == 0) {
    Pad(' ', width);
  } else if (mode == 1) {
    if (missing > 0) CString::Insert(0, std::string(size_t(missing / 2), ' ').c_str());
    Pad(' ', width);
  } else if (mode == 2) {
    if (missing > 0) CString::Insert(0, std::string(size_t(missing), ' ').c_str());
  }
}

// Returns the text after the first `open` up to the next `close`. An empty `open` starts at 0, and
// a missing or empty `close` runs to the end. A missing `open` or an empty result gives `def`. For
// example, "a(b)c" with "(" and ")" gives "b".
CExString CExString::Parse(const char* open, const char* close, const char* def) const {
  CExString dflt(def ? def : "");
  int start = 0;
  if (open && *open) {
    size_t o = str().find(open);
    if (o == std::string::npos) return dflt;
    start = int(o + std::strlen(open));
  }
  int end = GetLength();
  if (close && *close) {
    size_t c = str().find(close, size_t(start));
    if (c != std::string::npos) end = int(c);
  }
  if (end - start <= 0) return dflt;
  return CExString(str().substr(size_t(start), size_t(end - start)).c_str());
}

int CExString::Words(const char* delims) const { return int(WordStarts(str(), delims).size()); }

// Word number first+n-1, counted from 1. With starts {2, 8}, n=2 and first=1 give 8. Any index out
// of range gives -1.
int CExString::WordIdx(int n, int first, const char* delims) const {
  std::vector<int> starts = WordStarts(str(), delims);
  int count = int(starts.size());
  if (count == 0 || n < 1 || first < 1 || n > count || first > count) return -1;
  int want = n + first - 1;
  if (want > count) return -1;
  return starts[size_t(want - 1)];
}

CExString CExString::Word(int n, int first, const char* delims) const {
  int pos = WordIdx(n, first, delims);
  if (pos < 0) return CExString();
  int end = pos;
  while (end < GetLength() && !InSet(str()[size_t(end)], delims)) ++end;
  return CExString(str().substr(size_t(pos), size_t(end - pos)).c_str());
}

// Compares whole words, with case, from word `first` on. The number it returns counts from
// `first`, so 1 is word `first` itself; no match gives 0.
int CExString::WordPos(const char* word, int first, const char* delims) const {
  std::vector<int> starts = WordStarts(str(), delims);
  int count = int(starts.size());
  if (!word || first < 1 || first > count) return 0;
  for (int i = first; i <= count; ++i) {
    int pos = starts[size_t(i - 1)];
    int end = pos;
    while (end < GetLength() && !InSet(str()[size_t(end)], delims)) ++end;
    if (str().compare(size_t(pos), size_t(end - pos), word) == 0) return i - first + 1;
  }
  return 0;
}

// Reads optional blanks or tabs, a sign, digits, a fraction and an exponent, and ignores anything
// after them. Text without digits gives 0. The exponent scales by repeated *10 or /10, so "1.5e2"
// gives 150. Reading stops once the exponent reaches 400, which caps it at 3999.
double CExString::Value() const {
  // Decimal point regardless of the process locale.
  const std::string& s = str();
  size_t i = 0;
  while (i < s.size() && (s[i] == ' ' || s[i] == '\t')) ++i;
  bool neg = false;
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) neg = s[i++] == '-';
  double v = 0;
  bool any = false;
  while (i < s.size() && s[i] >= '0' && s[i] <= '9') { v = v * 10 + (s[i++] - '0'); any = true; }
  if (i < s.size() && s[i] == '.') {
    ++i;
    double scale = 0.1;
    while (i < s.size() && s[i] >= '0' && s[i] <= '9') { v += (s[i++] - '0') * scale; scale /= 10; any = true; }
  }
  if (!any) return 0;
  if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
    size_t j = i + 1;
    bool eneg = false;
    if (j < s.size() && (s[j] == '+' || s[j] == '-')) eneg = s[j++] == '-';
    int e = 0;
    bool digits = false;
    while (j < s.size() && s[j] >= '0' && s[j] <= '9' && e < 400) { e = e * 10 + (s[j++] - '0'); digits = true; }
    if (digits)
      for (int k = 0; k < e; ++k) v = eneg ? v / 10 : v * 10;
  }
  return neg ? -v : v;
}

void CExString::NumStr(double value, int width, int precision) {
  bool trim = width == -1;
  if (width < 1 || width > 16) width = 16;
  if (precision < 0 || precision > 16) precision = 16;
  if (precision > width - 2) precision = width - 2;
  if (precision < 0) precision = 0;
  char field[64];
  if (precision == 0) {
    std::snprintf(field, sizeof field, "%#*.*f", 17, 0, value);
    size_t n = std::strlen(field);
    if (n && field[n - 1] == '.') field[n - 1] = '\0';
  } else {
    std::snprintf(field, sizeof field, "%#*.*f", 16, precision, value);
  }
  // Locale-independent point.
  for (char* p = field; *p; ++p)
    if (*p == ',') *p = '.';
  std::string f = field;
  std::string r = f.size() > size_t(width) ? f.substr(f.size() - size_t(width)) : f;
  // When the cut has dropped the minus sign, the first digit gives way to it: -12345.5 with width
  // 6 and precision 1 gives "-345.5".
  if (value < 0 && !r.empty() && r[0] >= '0' && r[0] <= '9') r[0] = '-';
  if (trim) {
    size_t a = r.find_first_not_of(' ');
    size_t b = r.find_last_not_of(' ');
    r = a == std::string::npos ? std::string() : r.substr(a, b - a + 1);
    if (r.find('.') != std::string::npos) {
      while (!r.empty() && r.back() == '0') r.pop_back();
      if (!r.empty() && r.back() == '.') r.pop_back();
    }
  }
  CString::operator=(r.c_str());
}

// pattern[0] stands for a clear bit and pattern[1] for a set bit. In the rest, each '%' takes the
// next bit, from the right and starting at bit 0: value 5 with "01%%%%" gives "0101". The template
// is cut to 79 characters. Any '%' past the 32nd gets the clear-bit character.
void CExString::BitStr(int value, const char* pattern) {
  if (!pattern || !pattern[0] || !pattern[1]) {
    Empty();
    return;
  }
  char zero = pattern[0], one = pattern[1];
  std::string t = pattern + 2;
  if (t.size() > 79) t.resize(79);
  unsigned v = unsigned(value);
  int bit = 0;
  for (size_t i = t.size(); i-- > 0;) {
    if (t[i] != '%') continue;
    bool set = bit < 32 && ((v >> bit) & 1u);
    t[i] = set ? one : zero;
    ++bit;
  }
  CString::operator=(t.c_str());
}

void CExString::TrimRight(char c) { CString::TrimRight(c); }

// An empty string stays empty; otherwise `c` is appended up to `width`.
void CExString::Pad(char c, int width) {
  int len = GetLength();
  if (len == 0 || len >= width) return;
  *this += CString(c, width - len);
}
