/*
 * Parses one line of column metadata: tab-separated entries, each "name(type, offset, length)",
 * where name may be "table.column". On success, out holds the entries in order and recordLength is
 * the largest offset + length. On the first error, parsing stops and out->errorAt gives the
 * position in the line, plus out->unexpected for a stray character.
 */
#include "warehouse/foundation/ywpmeta.h"

#include <algorithm>

namespace {

// Nine characters including any sign keep the value within int; e.g. "999999999" fits, while
// "-999999999" is ten characters and is refused.
constexpr size_t kNumberChars = 9;

// Only spaces are blanks, because tabs separate entries.
bool IsBlank(char c) { return c == ' '; }

std::string_view Trim(std::string_view s) {
  while (!s.empty() && IsBlank(s.front())) s.remove_prefix(1);
  while (!s.empty() && IsBlank(s.back())) s.remove_suffix(1);
  return s;
}

bool ParseNumber(std::string_view s, int* out) {
  s = Trim(s);
  if (s.empty() || s.size() > kNumberChars) return false;
  bool negative = false;
  if (s.front() == '-' || s.front() == '+') {
    negative = s.front() == '-';
    s.remove_prefix(1);
    if (s.empty()) return false;
  }
  long value = 0;
  for (char c : s) {
    if (c < '0' || c > '9') return false;
    value = value * 10 + (c - '0');
  }
  *out = static_cast<int>(negative ? -value : value);
  return true;
}

// One entry in [piece, piece + size); base is the piece's position in the line.
VXMetaError ParseEntry(std::string_view piece, size_t base, VXMetaEntry* e, VXMetaLine* out) {
  size_t open = piece.find('(');
  if (open == std::string_view::npos) {
    // For a missing delimiter the error points just past the end of the piece.
    out->errorAt = base + piece.size();
    return VXMETA_NO_OPEN_PAREN;
  }
  std::string_view name = Trim(piece.substr(0, open));
  // The name must be non-empty and contain no space or ')'.
  if (name.empty() || name.find_first_of(" )") != std::string_view::npos) {
    out->errorAt = base;
    return VXMETA_BAD_NAME;
  }
  size_t dot = name.find('.');
  // Only the first dot splits: "T.col" gives table "T" and column "col", "a.b.c" gives table "a"
  // and column "b.c", ".col" gives an empty table, and "T." is refused.
  std::string_view column = dot == std::string_view::npos ? name : name.substr(dot + 1);
  if (column.empty()) {
    out->errorAt = base;
    return VXMETA_BAD_NAME;
  }
  e->name.assign(name);
  e->table.assign(dot == std::string_view::npos ? std::string_view() : name.substr(0, dot));
  e->column.assign(column);

  size_t typeEnd = piece.find(',', open + 1);
  if (typeEnd == std::string_view::npos) {
    out->errorAt = base + piece.size();
    return VXMETA_NO_COMMA;
  }
  // The type text is kept as it stands and may be empty.
  e->type.assign(Trim(piece.substr(open + 1, typeEnd - open - 1)));
  size_t offsetEnd = piece.find(',', typeEnd + 1);
  if (offsetEnd == std::string_view::npos) {
    out->errorAt = base + piece.size();
    return VXMETA_NO_COMMA;
  }
  if (!ParseNumber(piece.substr(typeEnd + 1, offsetEnd - typeEnd - 1), &e->offset)) {
    out->errorAt = base + typeEnd + 1;
    return VXMETA_BAD_NUMBER;
  }
  size_t close = piece.find(')', offsetEnd + 1);
  if (close == std::string_view::npos) {
    out->errorAt = base + piece.size();
    return VXMETA_NO_CLOSE_PAREN;
  }
  if (!ParseNumber(piece.substr(offsetEnd + 1, close - offsetEnd - 1), &e->length)) {
    out->errorAt = base + offsetEnd + 1;
    return VXMETA_BAD_NUMBER;
  }
  // Only spaces may follow the closing paren; anything else is reported along with its position.
  for (size_t i = close + 1; i < piece.size(); ++i) {
    if (!IsBlank(piece[i])) {
      out->errorAt = base + i;
      out->unexpected = piece[i];
      return VXMETA_UNEXPECTED_CHAR;
    }
  }
  return VXMETA_OK;
}

}  // namespace

VXMetaError VXParseMetaLine(std::string_view text, VXMetaLine* out) {
  *out = VXMetaLine();
  // The line ends at the first CR, LF or NUL; the explicit length 3 keeps the NUL in the set.
  size_t end = text.find_first_of(std::string_view("\r\n\0", 3));
  if (end != std::string_view::npos) text = text.substr(0, end);
  size_t start = 0;
  for (;;) {
    size_t tab = text.find('\t', start);
    std::string_view piece = text.substr(start, tab == std::string_view::npos ? std::string_view::npos : tab - start);
    // Blank pieces are skipped, so doubled or trailing tabs are accepted.
    if (!Trim(piece).empty()) {
      VXMetaEntry e;
      VXMetaError error = ParseEntry(piece, start, &e, out);
      if (error != VXMETA_OK) return error;
      // E.g. entries (20, 2) and (0, 4) give recordLength 22, whatever their order.
      out->recordLength = std::max(out->recordLength, e.offset + e.length);
      out->entries.push_back(std::move(e));
    }
    if (tab == std::string_view::npos) break;
    start = tab + 1;
  }
  // A line with no non-blank piece is refused at position 0.
  if (out->entries.empty()) {
    out->errorAt = 0;
    return VXMETA_NO_ENTRIES;
  }
  return VXMETA_OK;
}

const char* VXMetaErrorText(VXMetaError error) {
  switch (error) {
    case VXMETA_OK: return "no error";
    case VXMETA_NO_OPEN_PAREN: return "opening paren not found";
    case VXMETA_NO_COMMA: return "comma not found";
    case VXMETA_NO_CLOSE_PAREN: return "closing paren not found";
    case VXMETA_BAD_NAME: return "column name missing or malformed";
    case VXMETA_BAD_NUMBER: return "offset or length is not a decimal number";
    case VXMETA_UNEXPECTED_CHAR: return "unexpected character after an entry";
    case VXMETA_NO_ENTRIES: return "no column entries";
  }
  return "unknown error";
}
