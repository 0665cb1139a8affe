// Printable renderings, hex dumps, keyword and option matching, case mapping, trimming,
// path splitting and substrings.
#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>

#include "diagnostics/collector/collector.h"

namespace {

// Characters per printed line; a full line is flushed with a closing bar.
constexpr int kRecordLineMax = 78;
constexpr int kPrintableCountMax = 150;
// Bytes shown when a compact rendering falls back to hex.
constexpr int kPrintableHexBytes = 32;
constexpr int kHexRow = 16;
// Width of the hex column of a dump row: 16 bytes give 32 digits plus 3 group blanks.
constexpr int kHexWidth = 35;
constexpr size_t kKeywordMax = 59;
// Entries searched when the caller gives no size.
constexpr int kKeywordTableDefault = 99;
constexpr int kOptionNameMax = 31;
// Result for a name longer than kOptionNameMax; kOptionLength marks a missing text or an argument
// outside the allowed lengths.
constexpr int kOptionTooLong = 300;
constexpr int kOptionLength = 301;
constexpr size_t kStripSetMax = 19;
constexpr size_t kSplitWorkMax = 1022;

bool IsPrintableMark(unsigned char c) {
  // The c test keeps NUL out, since strchr would find the set's terminator for it.
  return std::isalnum(c) || (c && std::strchr("\\/,()\"'=-$#", c));
}

// Two uppercase digits per byte with a blank after every four bytes, so nine bytes 01 to 09 give
// "01020304 05060708 09".
void Hex(std::string& out, const unsigned char* p, int n) {
  char h[3];
  for (int i = 0; i < n; ++i) {
    if (i > 0 && i % 4 == 0) out.push_back(' ');
    std::snprintf(h, sizeof h, "%02X", p[i]);
    out += h;
  }
}

}  // namespace

// Prints the data as bar-ended lines and returns the characters put, bars and newlines not
// counted. state records the last class seen: 0 after a graphic byte, 1 after white space, 2 after
// NUL or another byte. A non-graphic byte prints its mark ('~', blank or '.') only right after a
// graphic byte. A newline always prints "\" and leaves the state as it was.
int coll_print_record(const void* data, int length) {
  if (!data) return 0;
  const unsigned char* p = static_cast<const unsigned char*>(data);
  std::string line;
  int printed = 0, state = 0;
  auto put = [&](char c) {
    // Flushes before adding, so 80 bytes give a line of 78 and a line of 2, and an exact multiple
    // never leaves an empty line.
    if (int(line.size()) == kRecordLineMax) {
      std::printf("%s|\n", line.c_str());
      line.clear();
    }
    line.push_back(c);
    ++printed;
  };
  for (int i = 0; i < length; ++i) {
    unsigned char c = p[i];
    if (std::isgraph(c)) {
      put(char(c));
      state = 0;
    } else if (c == '\0') {
      if (state == 0) put('~');
      state = 2;
    } else if (c == '\n') {
      put('\\');
    } else if (std::isspace(c)) {
      if (state == 0) put(' ');
      state = 1;
    } else {
      if (state == 0) put('.');
      state = 2;
    }
  }
  if (!line.empty()) std::printf("%s|\n", line.c_str());
  return printed;
}

// Keeps letters, digits and the listed punctuation, turns white space into a blank and any other
// byte into '.'. In compact mode ('c' or 'C') a blank or '.' is dropped when the previous byte
// also produced one, so "ab\0\0\0  cd" gives "ab.cd".
char* coll_printable(char* out, const void* data, int length, char mode) {
  if (!data || !out) return nullptr;
  const unsigned char* p = static_cast<const unsigned char*>(data);
  const bool compact = std::tolower(static_cast<unsigned char>(mode)) == 'c';
  size_t o = 0;
  int counted = 0, run = 0, longest = 0, examined = 0;
  bool mark = false;
  // Stops once more than 150 marks and blanks were counted or the output holds 255 characters,
  // leaving room for the terminator.
  for (int i = 0; i < length && counted <= kPrintableCountMax && o + 1 < kCollPrintableMax; ++i) {
    unsigned char c = p[i];
    ++examined;
    if (IsPrintableMark(c)) {
      out[o++] = char(c);
      // White space does not reset run; only other bytes do.
      longest = std::max(longest, ++run);
      ++counted;
      mark = false;
    } else if (std::isspace(c)) {
      if (!(compact && mark)) out[o++] = ' ';
      mark = true;
      ++counted;
    } else {
      if (!(compact && mark)) out[o++] = '.';
      mark = true;
      run = 0;
    }
  }
  out[o] = '\0';
  // A compact rendering with no run of four marks, where at most half the bytes examined were
  // marks or white space, is replaced by hex of the first 32 bytes, at most 71 characters.
  if (!compact || longest >= 4 || counted > examined / 2) return out;
  std::string hex;
  Hex(hex, p, std::min(length, kPrintableHexBytes));
  std::memcpy(out, hex.c_str(), hex.size() + 1);
  return out;
}

// Logs one row per 16 bytes: the offset in three hex digits, the hex padded to 35, then the bytes
// in mode 'x' between asterisks. Nothing is written for a length below 1.
void coll_hex_dump(const char* message_id, const void* data, int length) {
  if (!data || length < 1) return;
  const unsigned char* p = static_cast<const unsigned char*>(data);
  for (int off = 0; off < length; off += kHexRow) {
    int n = std::min(kHexRow, length - off);
    std::string hex;
    Hex(hex, p + off, n);
    char text[kCollPrintableMax];
    coll_printable(text, p + off, n, 'x');
    coll_log_message(nullptr, nullptr, 0, "tTP", message_id ? message_id : "upx0100", "%03x: %-*s *%s*\n", off,
                     kHexWidth, hex.c_str(), text);
  }
}

// Returns the 1-based position of the word in the table, or 0. The word is cut to 59 characters
// and lowered unless exact case is asked. Entries are compared as they are, and only those of the
// word's length.
int coll_lookup_keyword(const char* word, const char* const* table, int size, int flags) {
  if (!word || !table) return 0;
  std::string copy(word, std::min(std::strlen(word), kKeywordMax));
  if (!(flags & kCollKeywordExactCase)) {
    for (char& c : copy) c = char(std::tolower(static_cast<unsigned char>(c)));
  }
  int limit = size < 1 ? kKeywordTableDefault : size;
  // The search ends at the limit, a null entry or an empty entry.
  for (int i = 0; i < limit && table[i] && *table[i]; ++i) {
    const char* e = table[i];
    if (std::strlen(e) != copy.size()) continue;
    int cmp = std::strcmp(e, copy.c_str());
    if (cmp == 0) return i + 1;
    // In a sorted table the first same-length entry above the word ends the search: "bbb" stops at
    // "ccc".
    if ((flags & kCollKeywordSorted) && cmp > 0) return 0;
  }
  return 0;
}

char* coll_str_upper(char* text) {
  for (char* p = text; p && *p; ++p) *p = char(std::toupper(static_cast<unsigned char>(*p)));
  return text;
}

char* coll_str_lower(char* text) {
  for (char* p = text; p && *p; ++p) *p = char(std::tolower(static_cast<unsigned char>(*p)));
  return text;
}

// Allocates through coll_malloc, so a failure ends the process; a null text gives null.
char* coll_strdup(const char* text) {
  if (!text) return nullptr;
  size_t n = std::strlen(text);
  char* out = static_cast<char*>(coll_malloc(n + 1, __FILE__, __LINE__, "strlen(text)+1"));
  std::memcpy(out, text, n + 1);
  return out;
}

// m is the argument's length capped at n. Returns 0 when its first m characters, lowered, equal
// the name's, and -1 or 1 for a mismatch. A name longer than 31 gives 300; a missing text or an
// argument shorter than min gives 301. A zero min means n; a negative min accepts any length.
int coll_option_match(const char* argument, const char* name, int n, int min) {
  if (!argument || !name) return kOptionLength;
  if (n < 1) n = int(std::strlen(name));
  if (min == 0) min = n;
  if (n > kOptionNameMax) return kOptionTooLong;
  int m = int(std::min(std::strlen(argument), size_t(n)));
  if (min < 0) min = m;
  if (m > n || m < min) return kOptionLength;
  // When n was given larger than the name and the argument outruns the name, the result is 1.
  if (int(std::strlen(name)) < m) return 1;
  for (int i = 0; i < m; ++i) {
    unsigned char a = static_cast<unsigned char>(std::tolower(static_cast<unsigned char>(argument[i])));
    unsigned char b = static_cast<unsigned char>(name[i]);
    if (a != b) return a < b ? -1 : 1;
  }
  return 0;
}

// 'B' strips both ends, 'L' the leading and 'T' or NUL the trailing characters of set. set
// defaults to a blank when null or empty and is cut to 19 characters; other modes leave the text
// as is. Trailing characters are cut in place, and the result may point past the leading ones
// inside the same buffer.
char* coll_strip(char* text, char mode, const char* set) {
  if (!text || !*text) return text;
  std::string chars = set && *set ? std::string(set, std::min(std::strlen(set), kStripSetMax)) : std::string(" ");
  char m = mode ? char(std::toupper(static_cast<unsigned char>(mode))) : 'T';
  if (m != 'B' && m != 'L' && m != 'T') return text;
  auto in = [&](char c) { return c && chars.find(c) != std::string::npos; };
  if (m == 'B' || m == 'T') {
    size_t n = std::strlen(text);
    while (n > 0 && in(text[n - 1])) --n;
    text[n] = '\0';
  }
  if (m == 'B' || m == 'L') {
    while (in(*text)) ++text;
  }
  return text;
}

// Splits a path after stripping quotes, blanks, tabs and newlines from both ends, each part cut to
// kCollPathMax - 1 characters. Returns the first of dir, dir_sep, base, ext and file that was
// given, or null for an empty path.
char* coll_split_path(const char* path, char* dir, char* dir_sep, char* base, char* ext, char* file) {
  if (!path || !*path) return nullptr;
  char work[kSplitWorkMax + 1];
  size_t n = std::min(std::strlen(path), kSplitWorkMax);
  std::memcpy(work, path, n);
  work[n] = '\0';
  std::string w = coll_strip(work, 'B', " '\"\t\n");
  size_t sep = std::string::npos;
  // The search stops above index 0, so a leading separator stays in the name: "\top" has no
  // folder.
  for (size_t i = w.size(); i-- > 1;) {
    if (w[i] == '\\' || w[i] == '/') {
      sep = i;
      break;
    }
  }
  std::string name = sep == std::string::npos ? w : w.substr(sep + 1);
  auto put = [](char* out, const std::string& s) {
    size_t k = std::min(s.size(), kCollPathMax - 1);
    std::memcpy(out, s.data(), k);
    out[k] = '\0';
  };
  if (file) put(file, name);
  if (base || ext) {
    // The last dot divides base from ext: "mod.tar.gz" gives "mod.tar" and "gz", and ".profile" an
    // empty base.
    size_t dot = name.rfind('.');
    if (ext) put(ext, dot == std::string::npos ? std::string() : name.substr(dot + 1));
    if (base) put(base, dot == std::string::npos ? name : name.substr(0, dot));
  }
  if (dir_sep) put(dir_sep, sep == std::string::npos ? std::string() : w.substr(0, sep + 1));
  if (dir) put(dir, sep == std::string::npos ? std::string() : w.substr(0, sep));
  if (dir) return dir;
  if (dir_sep) return dir_sep;
  if (base) return base;
  if (ext) return ext;
  return file;
}

// An owned copy of at most `most` characters from start. Null for a null text, a negative
// argument, or a start at or past the end, as for "abc" from 3.
char* coll_substr(const char* text, int start, int most) {
  if (!text || start < 0 || most < 0) return nullptr;
  long len = long(std::strlen(text));
  if (len - start <= 0) return nullptr;
  long n = std::min(len - start, long(most));
  char* out = static_cast<char*>(coll_malloc(size_t(n) + 1, __FILE__, __LINE__, "n+1"));
  std::memcpy(out, text + start, size_t(n));
  out[n] = '\0';
  return out;
}
