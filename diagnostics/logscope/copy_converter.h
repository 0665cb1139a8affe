// The dated copy of a raw trace log made line by line: the copy's bytes handed on in
// blocks, and its time-stamp index and filter keys filled as the lines go by.
//
//   TraceLogIndex index;
//   CopyConverter conv(index, [&](std::string_view block) { return copy.Write(block); });
//   for (std::string_view line; raw.Next(&line);)
//     if (DWORD rc = conv.Line(line); rc != ERROR_SUCCESS) return rc;
//   return conv.Finish();                      // the last block
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "diagnostics/logscope/log_conversion.h"
#include "diagnostics/logscope/log_line.h"
#include "platform/wintypes.h"

namespace logscope {

class CopyConverter {
 public:
  // Takes the next block of the copy; what it returns other than ERROR_SUCCESS stops the
  // conversion and is returned from Line or Finish.
  using Sink = std::function<DWORD(std::string_view block)>;

  // The bytes of the copy reach `sink` in blocks of this size (a longer line alone).
  static constexpr size_t kBlock = 128 << 10;

  CopyConverter(TraceLogIndex& index, Sink sink);

  // One raw line without its end: an empty line is dropped, a converted line dated, any
  // other copied; each ends with "\r\n" in the copy.
  DWORD Line(std::string_view raw);
  // Hands on what is left of the copy.
  DWORD Finish();
  // The copy's size so far.
  int64_t Position() const { return m_position; }

 private:
  struct KeySlot {
    std::string key;
    std::string* category = nullptr;  // the key's entry in the index
  };

  DWORD Put(std::string_view bytes);
  DWORD Flush();
  void EnterKeys(const LineKeys& keys);
  void Enter(std::string_view key, std::string_view category);

  TraceLogIndex& m_index;
  Sink m_sink;
  LineConverter m_conv;
  std::unique_ptr<char[]> m_block;
  size_t m_used = 0;
  std::string m_long;  // a dated line longer than a block
  std::string m_lastRoutine, m_lastTitle;
  bool m_haveKeys = false;
  // The keys met lately, so that a key seen again reaches its entry without a look-up.
  std::array<KeySlot, 256> m_slots;
  int64_t m_position = 0;
};

}  // namespace logscope
