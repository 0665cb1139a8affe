// The text side of the log view: which copies load whole, the part of a copy a segment
// loads, the routine list of a call, and the lines a filter keeps.
//
//   if (!LoadsWhole(size)) { ... ask for two time stamps ... }
//   SegmentBounds b = BoundsAtOpen(index, "Tuesday, ...", "Tuesday, ...");
//   std::string text;
//   ReadSegment(copyPath, b.start, b.end, 4096, &text);
//   std::vector<bool> kept = KeptLines(lines, {"ywpx"});
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "diagnostics/logscope/log_conversion.h"
#include "platform/wintypes.h"

namespace logscope {

// A copy of at most this many bytes is loaded whole; a larger one by segment.
inline constexpr uint64_t kWholeLoadLimit = 3000000;
inline bool LoadsWhole(uint64_t size) { return size <= kWholeLoadLimit; }

// A filter looks at the first this many characters of each line.
inline constexpr size_t kFilterLineLength = 1000;

struct SegmentBounds {
  int64_t start = 0;
  int64_t end = 0;
  bool found = false;  // both texts are in the index
};

// The segment chosen when a large copy is opened: the smaller position starts it.
SegmentBounds BoundsAtOpen(const TraceLogIndex& index, std::string_view a, std::string_view b);
// The segment of Change Data View: ordered as at open; when the later text is the last
// time stamp of the log, the segment runs to the end of the file (`fileSize`).
SegmentBounds BoundsOnChange(const TraceLogIndex& index, std::string_view a, std::string_view b, uint64_t fileSize);

// What the control receives when the copy is streamed in from `start`: reads of `ask`
// bytes for as long as the position is not past `end`, so the text runs past `end` by at
// most one read.
DWORD ReadSegment(std::string_view path, int64_t start, int64_t end, size_t ask, std::string* text);

// The lines numbered first to last whose call text equals `callText` (case ignored).
DWORD RoutineLines(std::string_view path, std::string_view callText, int64_t first, int64_t last,
                   std::vector<std::string>* rows);

// For each line, whether a filter on `keys` keeps it: a line holding a key (in its first
// kFilterLineLength characters, case counts) stays and marks its record kept; the
// continuation lines of a kept record (lines not beginning with "(") stay with it.
std::vector<bool> KeptLines(const std::vector<std::string_view>& lines, const std::vector<std::string>& keys);

// The Log Data Selection list shows the latest time stamp first. Of the entries chosen in
// it (indexes in any order) exactly two give a result: the first and second in list order.
std::vector<std::string> SelectionListOrder(const std::vector<std::string>& stamps);
bool TakeSelection(const std::vector<std::string>& shown, std::vector<int> chosen, std::string* first,
                   std::string* second);

}  // namespace logscope
