// libFuzzer entry: bytes as a raw trace log, read the way logscope reads one: each line
// converted, its keys taken, its call read, and the call tree built and searched.
#include <stddef.h>
#include <stdint.h>

#include <string>
#include <string_view>

#include "diagnostics/logscope/call_tree.h"
#include "diagnostics/logscope/log_line.h"
#include "diagnostics/logscope/log_text.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  logscope::LineConverter conv;
  logscope::CallTreeBuilder builder;
  std::vector<std::string> lines;
  std::string dated;
  size_t at = 0;
  // The test is <= so that a last line still counts when it is empty; "a\n" gives the lines "a"
  // and "".
  while (at <= text.size()) {
    size_t nl = text.find('\n', at);
    std::string_view raw = text.substr(at, nl == std::string_view::npos ? std::string_view::npos : nl - at);
    std::string_view stamp;
    if (conv.Convert(raw, &dated, &stamp)) {
      // A converted line must hold its stamp right after the opening "(".
      if (dated.compare(1, stamp.size(), stamp) != 0) __builtin_trap();
      logscope::LineKeys keys = logscope::TakeKeys(dated);
      // The keys are views into dated, so neither can be longer than the line.
      if (keys.routine.size() > dated.size() || keys.title.size() > dated.size()) __builtin_trap();
    } else {
      // A line that is not converted goes on unchanged, and the tree builder and the filter see it
      // as it is.
      dated.assign(raw);
    }
    builder.Add(dated);
    lines.push_back(dated);
    if (nl == std::string_view::npos) break;
    at = nl + 1;
  }
  logscope::CallTree tree = builder.Finish();
  // Every input, even an empty one, must give the tree at least one root.
  if (tree.roots.empty()) __builtin_trap();
  for (size_t i = 0; i < lines.size(); ++i) {
    int item = tree.CallForLine(int64_t(i));
    if (item >= 0) {
      const auto& it = tree.items[size_t(item)];
      // A line that maps to a call must lie inside that call's line range.
      if (int64_t(i) < it.range.first || int64_t(i) > it.range.last) __builtin_trap();
    }
  }
  std::vector<std::string_view> views(lines.begin(), lines.end());
  // KeptLines must give exactly one flag for each line, whatever the keys match.
  if (logscope::KeptLines(views, {"a"}).size() != lines.size()) __builtin_trap();
  return 0;
}
