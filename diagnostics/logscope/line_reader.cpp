#include "diagnostics/logscope/line_reader.h"

#include <cstring>

namespace logscope {

namespace {
// Small enough that a block read is still in the processor's cache when its lines are
// looked at: larger blocks read the same file markedly slower.
constexpr size_t kBlock = 64 << 10;
}

DWORD LineReader::Open(std::string_view path) {
  m_buffer.assign(kBlock, '\0');
  m_begin = m_end = 0;
  m_eof = false;
  m_error = m_file.OpenRead(path);
  return m_error;
}

bool LineReader::Next(std::string_view* line) {
  if (!m_file.IsOpen()) return false;
  m_long.clear();
  bool spilled = false;
  for (;;) {
    const char* at = m_begin < m_end
                         ? static_cast<const char*>(std::memchr(m_buffer.data() + m_begin, '\n', m_end - m_begin))
                         : nullptr;
    if (at) {
      size_t nl = size_t(at - m_buffer.data());
      std::string_view piece(m_buffer.data() + m_begin, nl - m_begin);
      m_begin = nl + 1;
      if (spilled) {
        m_long.append(piece);
        piece = m_long;
      }
      if (!piece.empty() && piece.back() == '\r') piece.remove_suffix(1);
      *line = piece;
      return true;
    }
    // No line end in what is left: keep it and read on.
    if (m_begin < m_end) {
      m_long.append(m_buffer.data() + m_begin, m_end - m_begin);
      spilled = true;
    }
    m_begin = m_end = 0;
    if (m_eof) break;
    size_t got = 0;
    if (DWORD rc = m_file.Read(m_buffer.data(), m_buffer.size(), &got); rc != ERROR_SUCCESS) {
      m_error = rc;
      m_eof = true;
      return false;
    }
    if (got == 0) m_eof = true;
    m_end = got;
  }
  if (!spilled) return false;
  std::string_view piece = m_long;
  if (!piece.empty() && piece.back() == '\r') piece.remove_suffix(1);
  *line = piece;
  spilled = false;
  return true;
}

}  // namespace logscope
