#include "diagnostics/logscope/log_conversion.h"

#include <filesystem>
#include <system_error>
#include <utility>

#include "diagnostics/logscope/line_reader.h"
#include "diagnostics/logscope/log_line.h"
#include "platform/errors.h"
#include "platform/file.h"
#include "platform/path.h"

namespace logscope {

namespace {

constexpr size_t kWriteBlock = 1 << 20;
constexpr std::string_view kLineEnd = "\r\n";

std::string Problem(std::string_view path, DWORD code) {
  return std::string(path) + ": " + platform::ErrorText(code);
}

// The conversion of one log, line by line, into the copy's write block.
class Converter {
 public:
  Converter(platform::File& copy, TraceLogIndex& index) : m_copy(copy), m_index(index) {}

  DWORD Line(std::string_view raw) {
    if (raw.empty()) return ERROR_SUCCESS;
    std::string_view stamp;
    std::string_view written = raw;
    if (m_conv.Convert(raw, &m_dated, &stamp)) {
      written = m_dated;
      if (stamp != m_lastStamp) {
        m_lastStamp.assign(stamp);
        if (m_index.positions.emplace(m_lastStamp, m_position).second) m_index.stamps.push_back(m_lastStamp);
      }
      LineKeys keys = TakeKeys(m_dated);
      // The same keys as the line before change nothing in the map.
      if (!m_haveKeys || keys.routine != m_lastRoutine || keys.title != m_lastTitle) {
        m_lastRoutine.assign(keys.routine);
        m_lastTitle.assign(keys.title);
        m_haveKeys = true;
        // An empty key would match every line; it is not offered.
        if (!keys.routine.empty()) m_index.categories[m_lastRoutine] = kRoutineCategory;
        if (!keys.title.empty()) m_index.categories[m_lastTitle] = kTitleCategory;
      }
    }
    m_block.append(written);
    m_block.append(kLineEnd);
    m_position += int64_t(written.size() + kLineEnd.size());
    return m_block.size() >= kWriteBlock ? Flush() : ERROR_SUCCESS;
  }

  DWORD Flush() {
    DWORD rc = m_block.empty() ? ERROR_SUCCESS : m_copy.Write(m_block);
    m_block.clear();
    return rc;
  }

 private:
  platform::File& m_copy;
  TraceLogIndex& m_index;
  LineConverter m_conv;
  std::string m_dated;
  std::string m_block;
  std::string m_lastStamp;
  std::string m_lastRoutine, m_lastTitle;
  bool m_haveKeys = false;
  int64_t m_position = 0;
};

}  // namespace

void TraceLogIndex::Clear() {
  positions.clear();
  stamps.clear();
  categories.clear();
}

std::string FileNameOf(std::string_view path) {
  size_t slash = path.find_last_of("\\/");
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
  if (std::filesystem::equivalent(platform::ResolvePath(rawPath), platform::ResolvePath(copyPath), ec)) {
    if (error) *error = std::string(rawPath) + ": the log lies where its readable copy goes";
    return false;
  }
  TraceLogIndex fresh;
  DWORD rc = platform::RewriteFile(
      copyPath,
      [&](platform::File& copy) -> DWORD {
        Converter conv(copy, fresh);
        for (std::string_view line; raw.Next(&line);)
          if (DWORD w = conv.Line(line); w != ERROR_SUCCESS) return w;
        if (raw.Error() != ERROR_SUCCESS) return raw.Error();
        return conv.Flush();
      },
      platform::File::kOwnerOnly);
  if (rc != ERROR_SUCCESS) {
    if (error) *error = raw.Error() != ERROR_SUCCESS ? Problem(rawPath, raw.Error()) : Problem(copyPath, rc);
    return false;
  }
  index = std::move(fresh);
  return true;
}

}  // namespace logscope
