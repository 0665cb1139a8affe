/*
 * Builds the readable copy: LineReader gives the raw lines, CopyConverter dates them into a fresh
 * index and passes blocks to a BlockWriter on the file RewriteFile opens. The caller's index is
 * moved in only after the rewrite returns success, so any failure leaves it as it was.
 */
#include "diagnostics/logscope/log_conversion.h"

#include <filesystem>
#include <system_error>
#include <utility>

#include "diagnostics/logscope/block_writer.h"
#include "diagnostics/logscope/copy_converter.h"
#include "diagnostics/logscope/line_reader.h"
#include "platform/errors.h"
#include "platform/file.h"
#include "platform/path.h"

namespace logscope {

namespace {

std::string Problem(std::string_view path, DWORD code) {
  return std::string(path) + ": " + platform::ErrorText(code);
}

}  // namespace

void TraceLogIndex::Clear() {
  positions.clear();
  stamps.clear();
  categories.clear();
}

std::string FileNameOf(std::string_view path) {
  size_t slash = path.find_last_of("\\/");
  // Either separator ends the folder part: "C:\logs/a.log" gives "a.log", and a path with neither
  // is returned whole.
  return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

std::string TemporaryCopyPath(std::string_view rawPath) { return platform::GetTempPath() + FileNameOf(rawPath); }

bool ConvertTraceLog(std::string_view rawPath, std::string_view copyPath, TraceLogIndex& index, std::string* error) {
  LineReader raw;
  if (DWORD rc = raw.Open(rawPath); rc != ERROR_SUCCESS) {
    if (error) *error = Problem(rawPath, rc);
    return false;
  }
  // A log that already lies where its copy goes would be replaced by the copy.
  std::error_code ec;
  // With ec, an error such as a copy path that does not exist yet yields false instead of
  // throwing, so the conversion goes on.
  if (std::filesystem::equivalent(platform::ResolvePath(rawPath), platform::ResolvePath(copyPath), ec)) {
    if (error) *error = std::string(rawPath) + ": the log lies where its readable copy goes";
    return false;
  }
  TraceLogIndex fresh;
  DWORD rc = platform::RewriteFile(
      copyPath,
      [&](platform::File& copy) -> DWORD {
        // The copy is written on a thread of its own while the next lines are converted.
        BlockWriter out(copy);
        CopyConverter conv(fresh, [&](std::string_view block) { return out.Write(block); });
        for (std::string_view line; raw.Next(&line);)
          if (DWORD w = conv.Line(line); w != ERROR_SUCCESS) return w;
        // A read error ends the Next loop just as the file's end does, so it is checked here
        // before the last block is handed on.
        if (raw.Error() != ERROR_SUCCESS) return raw.Error();
        if (DWORD w = conv.Finish(); w != ERROR_SUCCESS) return w;
        return out.Finish();
      },
      platform::File::kOwnerOnly);
  if (rc != ERROR_SUCCESS) {
    // A read error is charged to the raw log; any other failure is charged to the copy.
    if (error) *error = raw.Error() != ERROR_SUCCESS ? Problem(rawPath, raw.Error()) : Problem(copyPath, rc);
    return false;
  }
  index = std::move(fresh);
  return true;
}

}  // namespace logscope
