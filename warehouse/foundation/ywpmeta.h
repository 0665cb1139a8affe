// The grammar of a history metafile's first line, shared by every reader of history files
// (the export side's history source and the agent side's history reader). It knows entries,
// qualified names, type keywords, offsets and lengths; what a type keyword means, and what
// offsets and lengths a reader accepts, stays with each reader.
//
//   VXMetaLine line;
//   if (VXParseMetaLine(text, &line) != VXMETA_OK) return Refuse(line.errorAt);
//   for (const VXMetaEntry& e : line.entries) Use(e.column, e.type, e.offset, e.length);
//   int recordLength = line.recordLength;   // largest offset + length
//
// A line is entries separated by tab characters, ended by a line end, a NUL or the end of the
// text. An entry is NAME "(" TYPE "," OFFSET "," LENGTH ")": NAME is TABLE.COLUMN or COLUMN
// (no blanks, no parentheses; the column is the part after the first point), TYPE the text up
// to the comma ("user defined" keeps its inner blank), OFFSET and LENGTH decimal numbers of
// at most 9 characters with an optional sign. Blanks may stand before an entry and around its
// parentheses and commas; a piece between two tabs that holds only blanks is skipped.
#pragma once

#include <stddef.h>

#include <string>
#include <string_view>
#include <vector>

enum VXMetaError {
  VXMETA_OK = 0,
  VXMETA_NO_OPEN_PAREN,   // an entry without "("
  VXMETA_NO_COMMA,        // a type or an offset not ended by ","
  VXMETA_NO_CLOSE_PAREN,  // a length not ended by ")"
  VXMETA_BAD_NAME,        // empty, with a blank, or with an empty column part
  VXMETA_BAD_NUMBER,      // an offset or a length that is not a decimal number of 9 characters at most
  VXMETA_UNEXPECTED_CHAR, // something other than blanks between ")" and the entry's end
  VXMETA_NO_ENTRIES,      // a line without any entry
};

struct VXMetaEntry {
  std::string name;    // as written: TABLE.COLUMN or COLUMN
  std::string table;   // the part before the first point, empty without one
  std::string column;  // the part after the first point, or the whole name
  std::string type;    // the keyword, blanks around it dropped
  int offset = 0;
  int length = 0;
};

struct VXMetaLine {
  std::vector<VXMetaEntry> entries;
  int recordLength = 0;         // largest offset + length over the entries
  size_t errorAt = 0;           // position in the text where parsing stopped on an error
  char unexpected = 0;          // the character of VXMETA_UNEXPECTED_CHAR
};

// Parses the first line of text. On an error, out->entries holds the entries before the
// faulty one.
VXMetaError VXParseMetaLine(std::string_view text, VXMetaLine* out);

// A short English text of an error, for messages and traces.
const char* VXMetaErrorText(VXMetaError error);
