/*
 * Writes a record store as TX0 text and reads such text back into a store. Dump walks the store in
 * index order with its iterator, splits each key into top and application parts with breakKey, and
 * writes a Top line only when the top part changes, a Key line for each record and its value in
 * pieces of kValPiece characters. Load classifies each trimmed line and gathers a record's top,
 * key and value pieces until the next Top or Key line or the end of the input, then stores it with
 * updateRec. Lines it cannot place are counted in LoadResult instead of stopping the load.
 */
#include "pkgstore/tx0.h"

#include <cstring>
#include <mutex>
#include <string>

#include "pkgstore/vxbtree.h"
#include "pkgstore/vxtrace.h"

RAS1_UNIT("VXBTREE");

namespace tx0 {
namespace {

// The value goes between brackets with nothing escaped; a ']' inside stays, and the reader drops
// only the line's last one.
void Line(FILE* out, std::string_view prefix, std::string_view value) {
  std::fwrite(prefix.data(), 1, prefix.size(), out);
  std::fputc('[', out);
  std::fwrite(value.data(), 1, value.size(), out);
  std::fputs("]\r\n", out);
}

// One whole line without its line end; false at the end of the file.
bool ReadLine(FILE* in, std::string& line) {
  // fgets fills 256 bytes at a time, so longer lines, such as a 1020-character value, are joined
  // until the newline; a last line without one still counts.
  line.clear();
  char buf[256];
  bool any = false;
  while (std::fgets(buf, sizeof buf, in)) {
    any = true;
    size_t n = std::strlen(buf);
    line.append(buf, n);
    if (n > 0 && buf[n - 1] == '\n') break;
  }
  if (!line.empty() && line.back() == '\n') line.pop_back();
  if (!line.empty() && line.back() == '\r') line.pop_back();
  return any;
}

std::string_view TrimBlanks(std::string_view s) {
  while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
  while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
  return s;
}

enum class Form { kNone, kTop, kKey, kVal };

// The line's form and its text: what follows the "[" after the form's marker, less the
// closing "]".
Form Classify(std::string_view line, std::string_view& text) {
  // For Key  [A]  [x] the marker [A] is found after Key, the next '[' opens the text, and x] loses
  // its closing bracket to give x.
  auto after = [&](size_t markerEnd) -> bool {
    size_t open = line.find('[', markerEnd);
    if (open == std::string_view::npos) return false;
    text = line.substr(open + 1);
    if (!text.empty() && text.back() == ']') text.remove_suffix(1);
    return true;
  };
  auto marked = [&](std::string_view word, Form form) -> Form {
    size_t m = line.find("[A]", word.size());
    return m != std::string_view::npos && after(m + 3) ? form : Form::kNone;
  };
  if (line.starts_with("Top")) return marked("Top", Form::kTop);
  if (line.starts_with("Key")) return marked("Key", Form::kKey);
  if (line.starts_with("Val")) {
    // The first marker counts, so a value that holds "[A]" stays whole.
    size_t a = line.find("[A]", 3), a0 = line.find("[A0]", 3);
    if (a == std::string_view::npos && a0 == std::string_view::npos) return Form::kNone;
    // For Val  [A0]  [v[A]w] the [A0] comes first, so the text is v[A]w.
    size_t end = (a0 != std::string_view::npos && (a == std::string_view::npos || a0 < a)) ? a0 + 4 : a + 3;
    return after(end) ? Form::kVal : Form::kNone;
  }
  // Continuation lines that carry only a marker count as values too.
  if (line.starts_with("[A]")) return after(3) ? Form::kVal : Form::kNone;
  if (line.starts_with("[A0]")) return after(4) ? Form::kVal : Form::kNone;
  return Form::kNone;
}

}  // namespace

void WriteTop(FILE* out, std::string_view top) {
  std::fputs("\r\n", out);
  Line(out, kTopPrefix, top);
}

void WriteKey(FILE* out, std::string_view key) { Line(out, kKeyPrefix, key); }

void WriteVal(FILE* out, std::string_view value) { Line(out, kValPrefix, value); }

int Dump(VXBTreeOnDisk& store, FILE* out, bool verbose) {
  RAS1_ENTRY("dumpBtree");
  std::lock_guard hold(VXBTreeOnDiskIterator::_mutexSem);
  int count = 0;
  bool first = true;
  std::string previousTop;
  for (VXBTreeOnDiskIterator it(&store); it();) {
    RWCString top, app;
    store.breakKey(it.key(), top, app);
    int length = 0;
    const char* data = it.value(length);
    // The value stops at the first NUL within the length, so the terminating NUL that Load stores
    // is not written.
    std::string_view value(data, strnlen(data, size_t(length)));
    // The first record always opens a Top line, so an empty top key survives a reload.
    if (first || top.str() != previousTop) WriteTop(out, top.str());
    first = false;
    previousTop = top.str();
    WriteKey(out, app.str());
    // 150 characters give pieces of 70, 70 and 10; an empty value still gets one empty Val line.
    while (value.size() > kValPiece) {
      WriteVal(out, value.substr(0, kValPiece));
      value.remove_prefix(kValPiece);
    }
    WriteVal(out, value);
    if (verbose) {
      std::string whole(data, strnlen(data, size_t(length)));
      std::printf("TopKey(%s), AppKey(%s), Data(%s)", top.data(), app.data(), whole.c_str());
    }
    ++count;
  }
  if (verbose) std::printf("(%d) records found in BTree and written to TX0 file\n", count);
  RAS1_LINE(pkgstore::kTraceDetail, "(%d) records written to TX0 file", count);
  return count;
}

LoadResult Load(FILE* in, VXBTreeOnDisk& store, bool verbose) {
  RAS1_ENTRY("updateBtree");
  LoadResult result;
  std::string top, app, value;
  bool hasTop = false, hasApp = false;

  // Called at each Top and Key line and at the end; the size is value.size() + 1 so the NUL from
  // c_str() is stored. A refused record still counts in records.
  auto storePending = [&] {
    if (!hasApp) return;
    if (!hasTop) {
      ++result.badLines;  // a record before any Top line has no key to go under
      return;
    }
    if (!store.updateRec(top.c_str(), app.c_str(), value.c_str(), int(value.size()) + 1)) {
      ++result.refused;
      RAS1_LINE(pkgstore::kTraceError, "Record not stored: top(%s), key(%s), size(%d)", top.c_str(), app.c_str(),
                int(value.size()) + 1);
    }
    ++result.records;
  };

  std::string raw;
  while (ReadLine(in, raw)) {
    std::string_view line = TrimBlanks(raw), text;
    switch (Classify(line, text)) {
      case Form::kTop:
        storePending();
        // A new Top ends the record and its key, so Val lines before the next Key count as not
        // understood.
        app.clear();
        value.clear();
        hasApp = false;
        top = text;
        hasTop = true;
        break;
      case Form::kKey:
        storePending();
        value.clear();
        app = text;
        hasApp = true;
        break;
      case Form::kVal:
        // Pieces are joined with nothing between them, which undoes Dump's split.
        if (hasTop && hasApp)
          value += text;
        else
          ++result.badLines;
        break;
      case Form::kNone:
        // Empty lines, such as the one before each Top line, are expected and not counted.
        if (!line.empty()) ++result.badLines;
        break;
    }
  }
  storePending();
  if (verbose) {
    std::printf("record (%ld), val(%s)\n", long(result.records), value.c_str());
    std::printf("(%d) records found in TX0 File and Updated in BTree file\n", result.records);
    if (result.badLines || result.refused)
      std::printf("(%d) lines not understood, (%d) records not stored\n", result.badLines, result.refused);
  }
  if (result.badLines || result.refused)
    RAS1_LINE(pkgstore::kTraceError, "TX0 load: (%d) lines not understood, (%d) records not stored",
              result.badLines, result.refused);
  return result;
}

}  // namespace tx0
