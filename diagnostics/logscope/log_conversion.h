// The readable copy of a trace log: every raw record dated, with the index of its time
// stamps and the filter keys met in it.
//
//   TraceLogIndex index;
//   std::string error;
//   if (!ConvertTraceLog("C:\\Logs\\agent.log", "C:\\TEMP\\agent.log", index, &error))
//     ShowProblem(error);                    // "C:\Logs\agent.log: file not found"
//   int64_t at = index.positions.at(index.stamps.front());   // where that second begins
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace logscope {

// Filter categories of the keys.
inline constexpr const char* kRoutineCategory = "Routine";
inline constexpr const char* kTitleCategory = "Title";

struct TraceLogIndex {
  // Each distinct time-stamp text with the byte position in the copy of the first line
  // that carries it, and the texts in the order they first appear.
  std::unordered_map<std::string, int64_t> positions;
  std::vector<std::string> stamps;
  // Filter key to its category; a key that is both ends as a title.
  std::unordered_map<std::string, std::string> categories;

  void Clear();
};

// The copy's path: the temporary folder and the raw log's file name (what follows the
// path's last "\" or "/").
std::string FileNameOf(std::string_view path);
std::string TemporaryCopyPath(std::string_view rawPath);

// Writes the dated copy of `rawPath` to `copyPath` (an owner-only file renamed over the
// name once complete) and adds its stamps and keys to `index`. Lines end with "\r\n";
// empty lines are dropped; a last line without its end counts as a line. False when the
// log cannot be read or the copy not written, with `*error` naming the file and why; the
// index is then left as it was.
bool ConvertTraceLog(std::string_view rawPath, std::string_view copyPath, TraceLogIndex& index, std::string* error);

}  // namespace logscope
