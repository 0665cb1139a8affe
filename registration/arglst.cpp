/*
 * Builds and queries an argv-style argument list. Every Set overload first resets, then packs the
 * arguments as consecutive NUL-terminated strings into one zeroed block with two spare bytes,
 * records the count, and has BldPtrTbl build a null-terminated table of pointers into that block;
 * an allocation failure leaves the list empty. Lookups, switches and CmdLine read only the table,
 * while DelArgPtr removes table entries and leaves the block as it was, which is why copying
 * rebuilds the block from the table.
 */
#include "registration/arglst.h"

#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/strings.h"

namespace {

// A NUL character is never in the set and a null set matches nothing, so a null separator list
// leaves the text unsplit.
bool InSet(char c, const char* set) { return c != '\0' && set && std::strchr(set, c) != nullptr; }

// Splits `text` by the list's rules; with `out` null only counts.
int Split(const char* text, const char* seps, char* out, int& count) {
  int bytes = 0;
  count = 0;
  const char* p = text;
  while (true) {
    while (*p && InSet(*p, seps)) ++p;
    if (!*p) break;
    bool quoted = false;
    if (*p == '"') {
      quoted = true;
      ++p;
    }
    while (*p) {
      if (quoted) {
        if (*p == '"') break;
      } else if (InSet(*p, seps)) {
        break;
      } else if (*p == '"') {
        quoted = true;
        ++p;
        continue;
      }
      if (out) out[bytes] = *p;
      ++bytes;
      ++p;
    }
    // A pair of quotes with nothing between still ends here and counts as one empty argument.
    if (out) out[bytes] = '\0';
    ++bytes;
    ++count;
    if (!*p) break;
    if (quoted) {
      ++p;            // the closing quote
      if (*p) ++p;    // and the character after it
    } else {
      ++p;            // the separator
    }
  }
  return bytes;
}

// True when arg begins with the first n characters of text, compared in ASCII upper case; an arg
// shorter than n fails at its NUL.
bool PrefixNoCase(const char* arg, const char* text, size_t n) {
  for (size_t i = 0; i < n; ++i) {
    if (arg[i] == '\0') return false;
    if (platform::AsciiUpper(arg[i]) != platform::AsciiUpper(text[i])) return false;
  }
  return true;
}

}  // namespace

CArgLst::CArgLst() = default;
CArgLst::CArgLst(const CArgLst& other) { Set(other); }
CArgLst::CArgLst(const CStringList& list) { Set(list); }
CArgLst::CArgLst(const char* text, const char* separators) { Set(text, separators); }
CArgLst::CArgLst(int argc, const char* const* argv) { Set(argc, argv); }
CArgLst::CArgLst(const void* packed) { Set(packed); }
CArgLst::~CArgLst() { Reset(); }

void CArgLst::Reset() {
  std::free(m_ppTable);
  std::free(m_pBlock);
  m_ppTable = nullptr;
  m_pBlock = nullptr;
  m_nCount = m_nBlockSize = m_nTableSize = 0;
}

void CArgLst::Set(const CArgLst& other) {
  // Without this return, Reset would free the very block about to be copied.
  if (&other == this) return;
  Reset();
  if (other.m_nCount == 0 || !other.m_pBlock) return;
  // The block may have lost entries through DelArgPtr: rebuild from the table.
  int bytes = 0;
  for (int i = 0; i < other.m_nCount; ++i) bytes += int(std::strlen(other.m_ppTable[i])) + 1;
  // The two extra zeroed bytes end the block with an empty string, the end marker CountArgs looks
  // for.
  m_pBlock = static_cast<char*>(std::calloc(size_t(bytes) + 2, 1));
  if (!m_pBlock) return Reset();
  char* w = m_pBlock;
  for (int i = 0; i < other.m_nCount; ++i) {
    size_t n = std::strlen(other.m_ppTable[i]) + 1;
    std::memcpy(w, other.m_ppTable[i], n);
    w += n;
  }
  m_nCount = other.m_nCount;
  m_nBlockSize = bytes + 2;
  // The count is passed in so empty arguments are kept; counting from the block would stop at the
  // first empty string.
  m_ppTable = BldPtrTbl(m_pBlock, m_nCount);
  if (!m_ppTable) return Reset();
  m_nTableSize = int((m_nCount + 1) * sizeof(char*));
}

void CArgLst::Set(const CStringList&) {}

void CArgLst::Set(const char* text, const char* separators) {
  Reset();
  // Null or empty text leaves the list empty, as does text made only of separators, where Split
  // counts zero.
  if (!text || !*text) return;
  int count = 0;
  int bytes = Split(text, separators, nullptr, count);
  if (count == 0) return;
  m_pBlock = static_cast<char*>(std::calloc(size_t(bytes) + 2, 1));
  if (!m_pBlock) return Reset();
  Split(text, separators, m_pBlock, count);
  m_nCount = count;
  m_nBlockSize = bytes + 2;
  m_ppTable = BldPtrTbl(m_pBlock, m_nCount);
  if (!m_ppTable) return Reset();
  m_nTableSize = int((m_nCount + 1) * sizeof(char*));
}

void CArgLst::Set(int argc, const char* const* argv) {
  Reset();
  if (argc <= 0 || !argv) return;
  int bytes = 0;
  // A null argv entry is stored as an empty argument, so the count stays argc.
  for (int i = 0; i < argc; ++i) bytes += int(std::strlen(argv[i] ? argv[i] : "")) + 1;
  m_pBlock = static_cast<char*>(std::calloc(size_t(bytes) + 2, 1));
  if (!m_pBlock) return Reset();
  char* w = m_pBlock;
  for (int i = 0; i < argc; ++i) {
    const char* a = argv[i] ? argv[i] : "";
    size_t n = std::strlen(a) + 1;
    std::memcpy(w, a, n);
    w += n;
  }
  m_nCount = argc;
  m_nBlockSize = bytes + 2;
  m_ppTable = BldPtrTbl(m_pBlock, m_nCount);
  if (!m_ppTable) return Reset();
  m_nTableSize = int((m_nCount + 1) * sizeof(char*));
}

void CArgLst::Set(const void* packed) {
  Reset();
  if (!packed) return;
  int count = 0;
  // CountArgs stops at the first empty string, so anything after a double NUL is left out; bytes
  // covers the strings with their NULs but not the final NUL, which the zeroed spare bytes supply.
  // For one, two and then an empty string it gives count 2 and 8 bytes.
  int bytes = CountArgs(static_cast<const char*>(packed), count);
  if (count == 0) return;
  m_pBlock = static_cast<char*>(std::calloc(size_t(bytes) + 2, 1));
  if (!m_pBlock) return Reset();
  std::memcpy(m_pBlock, packed, size_t(bytes));
  m_nCount = count;
  m_nBlockSize = bytes + 2;
  m_ppTable = BldPtrTbl(m_pBlock, m_nCount);
  if (!m_ppTable) return Reset();
  m_nTableSize = int((m_nCount + 1) * sizeof(char*));
}

CArgLst& CArgLst::operator=(const CArgLst& other) {
  Set(other);
  return *this;
}

const char* CArgLst::GetArg(int index) const {
  if (index < 0 || index >= m_nCount) return nullptr;
  return m_ppTable[index];
}

// Returns the first index from start on whose argument begins with text, ignoring case, so sw
// finds SWITCH; a negative start begins at 0, and empty text or no match gives -1.
int CArgLst::FindArg(const char* text, int start) const {
  if (!text || !*text) return -1;
  size_t n = std::strlen(text);
  for (int i = start < 0 ? 0 : start; i < m_nCount; ++i)
    if (PrefixNoCase(m_ppTable[i], text, n)) return i;
  return -1;
}

// Returns the n-th argument, counted from 0, whose first character is not a switch character;
// argv[0] counts, so for prog, /dir:x, -v, file parameter 1 is file. Empty arguments count as
// parameters, and n past the last parameter gives def.
const char* CArgLst::GetParm(int n, const char* def, const char* switchChars) const {
  if (n < 0 || n >= m_nCount) return def;
  int seen = 0;
  for (int i = 0; i < m_nCount; ++i) {
    if (InSet(m_ppTable[i][0], switchChars)) continue;
    if (seen++ == n) return m_ppTable[i];
  }
  return def;
}

// A switch matches when its first character is in switchChars and the rest begins with name,
// ignoring case, so /dir matches d.
int CArgLst::FindSwitch(const char* name, int start, const char* switchChars) const {
  if (!name || !*name) return -1;
  size_t n = std::strlen(name);
  for (int i = start < 0 ? 0 : start; i < m_nCount; ++i) {
    const char* a = m_ppTable[i];
    if (InSet(a[0], switchChars) && PrefixNoCase(a + 1, name, n)) return i;
  }
  return -1;
}

int CArgLst::IsSwitchSet(const char* name, int start, const char* switchChars) const {
  return FindSwitch(name, start, switchChars) >= 0 ? 1 : 0;
}

// The value is the text after the first colon, with one leading quote dropped and cut at the next
// quote, so /dir:"C:\x y" gives C:\x y; a matching switch with no colon gives an empty string, not
// def.
const char* CArgLst::SwitchVal(const char* name, const char* def, int start, const char* switchChars) const {
  int i = FindSwitch(name, start, switchChars);
  if (i < 0 || !*m_ppTable[i]) return def;
  const char* colon = std::strchr(m_ppTable[i], ':');
  m_strSwitchVal.Empty();
  if (colon) {
    const char* v = colon + 1;
    if (*v == '"') ++v;
    const char* end = std::strchr(v, '"');
    m_strSwitchVal = CString(v, end ? int(end - v) : int(std::strlen(v)));
  }
  return m_strSwitchVal.GetString();
}

// Only the pointer table shrinks; the m_nCount - index pointers moved include the null slot at the
// end, so the table stays null-terminated. Deleting index 0 of two moves the second pointer and
// the null down one slot.
int CArgLst::DelArgPtr(int index) {
  if (index < 0 || index >= m_nCount) return 0;
  std::memmove(m_ppTable + index, m_ppTable + index + 1, sizeof(char*) * size_t(m_nCount - index));
  --m_nCount;
  m_nTableSize = int((m_nCount + 1) * sizeof(char*));
  return 1;
}

// Joins the arguments with single spaces and wraps any holding a space or tab in double quotes, so
// a and b c give a "b c".
char* CArgLst::CmdLine() const {
  std::string line;
  for (int i = 0; i < m_nCount; ++i) {
    if (i) line += ' ';
    const char* a = m_ppTable[i];
    bool quote = std::strpbrk(a, " \t") != nullptr;
    if (quote) line += '"';
    line += a;
    if (quote) line += '"';
  }
  char* out = static_cast<char*>(std::malloc(line.size() + 1));
  if (!out) return nullptr;
  std::memcpy(out, line.c_str(), line.size() + 1);
  return out;
}

// Returns a malloc copy of length bytes, or null for a null source, a non-positive length or a
// failed allocation.
char* CArgLst::MemDup(const void* mem, int length) {
  if (length <= 0 || !mem) return nullptr;
  char* p = static_cast<char*>(std::malloc(size_t(length)));
  if (p) std::memcpy(p, mem, size_t(length));
  return p;
}

// The table has count + 1 zeroed slots, the last left null as in argv, and each slot points at the
// next string in the block; a count of zero is first taken from the block itself.
char** CArgLst::BldPtrTbl(char* block, int count) {
  if (!block) return nullptr;
  if (count == 0) CountArgs(block, count);
  if (count == 0) return nullptr;
  char** table = static_cast<char**>(std::calloc(size_t(count) + 1, sizeof(char*)));
  if (!table) return nullptr;
  char* p = block;
  for (int i = 0; i < count; ++i) {
    table[i] = p;
    p += std::strlen(p) + 1;
  }
  return table;
}

// Returns the offset of the empty string that ends the block, which equals the size of all strings
// with their NULs, and sets count to the strings before it.
int CArgLst::CountArgs(const char* block, int& count) {
  count = 0;
  if (!block) return 0;
  const char* p = block;
  while (*p) {
    p += std::strlen(p) + 1;
    ++count;
  }
  return int(p - block);
}

namespace {
// Renders the list through CmdLine and frees the buffer; a failed allocation renders as empty.
std::string Line(const CArgLst& l) {
  char* c = l.CmdLine();
  std::string s = c ? c : "";
  std::free(c);
  return s;
}
}  // namespace

// Lists compare by their rendered command lines, so they are equal exactly when the joined, quoted
// text matches; a null string compares as empty.
int operator==(const CArgLst& a, const CArgLst& b) { return Line(a) == Line(b) ? 1 : 0; }
int operator==(const CArgLst& a, const char* b) { return Line(a) == (b ? b : "") ? 1 : 0; }
int operator==(const char* a, const CArgLst& b) { return b == a; }
int operator!=(const CArgLst& a, const CArgLst& b) { return !(a == b); }
int operator!=(const CArgLst& a, const char* b) { return !(a == b); }
int operator!=(const char* a, const CArgLst& b) { return !(b == a); }

std::ostream& operator<<(std::ostream& os, const CArgLst& list) {
  // The stream's fill character is swapped out and put back, so the caller's fill survives the
  // output.
  char fill = os.fill('\0');
  os << "ARGLST(Count=" << list.GetCount();
  for (int i = 0; i < list.GetCount(); ++i) os << ", '" << list[i] << "'";
  os << ")";
  os.fill(fill);
  return os;
}
