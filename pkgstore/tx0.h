// TX0 text layout of a record store: records under their top key, values in pieces of at
// most 70 characters.
//
//
//   Top [A]  [A]
//       Key  [A]  [x]
//            Val  [A0]  [first 70 characters ...]
//            Val  [A0]  [... the rest]
//
// Lines end with CR LF; the reader takes CR LF or LF. A value is a record's text up to its
// first NUL, and loading stores it with its terminating NUL, as the portal's readers expect.
#pragma once

#include <cstdio>
#include <string_view>

#include "pkgstore/pkgstore_api.h"

class VXBTreeOnDisk;

namespace tx0 {

constexpr std::string_view kTopPrefix = "Top [A]  ";
constexpr std::string_view kKeyPrefix = "    Key  [A]  ";
constexpr std::string_view kValPrefix = "         Val  [A0]  ";
constexpr size_t kValPiece = 70;

// One line of each form; a Top line is preceded by an empty line.
PKGSTORE_API void WriteTop(FILE* out, std::string_view top);
PKGSTORE_API void WriteKey(FILE* out, std::string_view key);
PKGSTORE_API void WriteVal(FILE* out, std::string_view value);

// Writes every record of the store in index order; the number of records.
PKGSTORE_API int Dump(VXBTreeOnDisk& store, FILE* out, bool verbose);

struct LoadResult {
  int records = 0;    // records handed to the store (refused ones included)
  int refused = 0;    // records the store did not take (too long, bad key)
  int badLines = 0;   // lines of no form, values outside a record, records without a top key
};
// Reads the file and stores each record with VXBTreeOnDisk::updateRec.
PKGSTORE_API LoadResult Load(FILE* in, VXBTreeOnDisk& store, bool verbose);

}  // namespace tx0
