/*
 * Text helpers for the log view. BoundsAtOpen and BoundsOnChange turn two chosen stamp texts into
 * byte offsets taken from TraceLogIndex positions, and ReadSegment streams the bytes of that range
 * from the copy. RoutineLines picks out the lines of one call within a range of line numbers, and
 * KeptLines marks the lines a filter keeps, treating a line that begins with "(" as the start of a
 * record. SelectionListOrder and TakeSelection put the stamps into the order the list shows and
 * turn what was chosen back into two stamps.
 */
#include "diagnostics/logscope/log_text.h"

#include <algorithm>

#include "diagnostics/logscope/line_reader.h"
#include "diagnostics/logscope/log_line.h"
#include "platform/file.h"

namespace logscope {

SegmentBounds BoundsAtOpen(const TraceLogIndex& index, std::string_view a, std::string_view b) {
  SegmentBounds bounds;
  auto pa = index.positions.find(std::string(a));
  auto pb = index.positions.find(std::string(b));
  // If either stamp is not in the index, found stays false and both bounds stay 0.
  if (pa == index.positions.end() || pb == index.positions.end()) return bounds;
  bounds.start = std::min(pa->second, pb->second);
  bounds.end = std::max(pa->second, pb->second);
  bounds.found = true;
  return bounds;
}

SegmentBounds BoundsOnChange(const TraceLogIndex& index, std::string_view a, std::string_view b, uint64_t fileSize) {
  SegmentBounds bounds = BoundsAtOpen(index, a, b);
  if (!bounds.found) return bounds;
  // The later text is the one with the larger position; when both positions are equal, a is taken.
  std::string_view later = index.positions.at(std::string(a)) >= index.positions.at(std::string(b)) ? a : b;
  // With stamps s1, s2 and s3 at 0, 100 and 250, choosing s3 and s1 gives an end of fileSize,
  // because the lines of the last stamp run past its own position to the end of the file.
  if (!index.stamps.empty() && index.stamps.back() == later) bounds.end = int64_t(fileSize);
  return bounds;
}

DWORD ReadSegment(std::string_view path, int64_t start, int64_t end, size_t ask, std::string* text) {
  text->clear();
  platform::File f;
  if (DWORD rc = f.OpenRead(path); rc != ERROR_SUCCESS) return rc;
  uint64_t pos = 0;
  if (DWORD rc = f.Seek(start, 0, &pos); rc != ERROR_SUCCESS) return rc;
  // The block holds at least one byte, so an ask of 0 still makes progress.
  std::string block(std::max<size_t>(ask, 1), '\0');
  // The check is made before each read, so a read that starts exactly at end is still made.
  while (int64_t(pos) <= end) {
    size_t got = 0;
    if (DWORD rc = f.Read(block.data(), block.size(), &got); rc != ERROR_SUCCESS) return rc;
    // A read of zero bytes means the end of the file, which stops the loop whatever end says.
    if (got == 0) break;
    text->append(block.data(), got);
    pos += got;
  }
  return ERROR_SUCCESS;
}

DWORD RoutineLines(std::string_view path, std::string_view callText, int64_t first, int64_t last,
                   std::vector<std::string>* rows) {
  rows->clear();
  LineReader in;
  if (DWORD rc = in.Open(path); rc != ERROR_SUCCESS) return rc;
  int64_t n = 0;
  // Lines are counted from 0, and the lines before first are still read so the count stays right.
  // Reading stops once last is passed.
  for (std::string_view line; n <= last && in.Next(&line); ++n) {
    if (n < first) continue;
    CallLine call = ReadCallLine(line);
    if (call.hasCall && SameCallText(call.text, callText)) rows->emplace_back(line);
  }
  // The reader's error is returned, and the rows gathered before a failure stay in rows.
  return in.Error();
}

std::vector<bool> KeptLines(const std::vector<std::string_view>& lines, const std::vector<std::string>& keys) {
  std::vector<bool> kept(lines.size(), false);
  bool keep = false;
  for (size_t i = 0; i < lines.size(); ++i) {
    std::string_view line = lines[i].substr(0, kFilterLineLength);
    bool hit = std::any_of(keys.begin(), keys.end(),
                           [&](const std::string& k) { return line.find(k) != std::string_view::npos; });
    if (hit) {
      kept[i] = keep = true;
    } else if (keep && !line.empty() && line[0] == '(') {
      keep = false;
    } else if (keep) {
      kept[i] = true;
    }
  }
  return kept;
}

std::vector<std::string> SelectionListOrder(const std::vector<std::string>& stamps) {
  return std::vector<std::string>(stamps.rbegin(), stamps.rend());
}

bool TakeSelection(const std::vector<std::string>& shown, std::vector<int> chosen, std::string* first,
                   std::string* second) {
  if (chosen.size() != 2) return false;
  // chosen is a copy, so sorting it leaves the caller's list alone and gives the indexes in list
  // order.
  std::sort(chosen.begin(), chosen.end());
  for (int i : chosen)
    if (i < 0 || size_t(i) >= shown.size()) return false;
  *first = shown[size_t(chosen[0])];
  *second = shown[size_t(chosen[1])];
  return true;
}

}  // namespace logscope
