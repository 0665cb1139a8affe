// Lines of a file read in blocks: split at "\n", one "\r" before it dropped, a last line
// without its end still a line. The readable copy is read this way wherever its lines are
// counted, so that the call tree, the routine list and the log text number them alike.
//
//   LineReader in;
//   if (in.Open(path) == ERROR_SUCCESS)
//     for (std::string_view line; in.Next(&line);) Use(line);
#pragma once

#include <string>
#include <string_view>

#include "platform/file.h"

namespace logscope {

class LineReader {
 public:
  DWORD Open(std::string_view path);
  // The next line, valid until the next call; false at the end or on a read error
  // (Error() tells which).
  bool Next(std::string_view* line);
  DWORD Error() const { return m_error; }

 private:
  platform::File m_file;
  std::string m_buffer;
  size_t m_begin = 0, m_end = 0;
  std::string m_long;  // a line that runs past the buffer
  bool m_eof = false;
  DWORD m_error = ERROR_SUCCESS;
};

}  // namespace logscope
