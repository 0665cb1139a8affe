// A file's blocks written in order on a thread of their own, so that the caller makes the
// next block while the last one is written. What is written is sent on its way to the disk
// as it goes, so that the sync the file ends with has little left to wait for.
//
//   BlockWriter out(copy);
//   for (...)
//     if (DWORD rc = out.Write(block); rc != ERROR_SUCCESS) return rc;   // an earlier failure
//   return out.Finish();                         // all written, or the first failure
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "platform/file.h"

namespace logscope {

class BlockWriter {
 public:
  // Blocks waiting to be written at most; a writer that falls behind holds the caller.
  static constexpr size_t kDepth = 4;
  // How much is written before it is sent to the disk.
  static constexpr uint64_t kWritebackStep = 4 << 20;

  // Writes at the file's current position; without a thread to be had, on the caller's.
  explicit BlockWriter(platform::File& file);
  ~BlockWriter();
  BlockWriter(const BlockWriter&) = delete;
  BlockWriter& operator=(const BlockWriter&) = delete;

  // Takes a copy of `block`. ERROR_SUCCESS, or the failure of an earlier write (nothing
  // more is written after one).
  DWORD Write(std::string_view block);
  // Waits until every block is written; ERROR_SUCCESS or the first failure.
  DWORD Finish();

 private:
  void Run();
  DWORD WriteNow(std::string_view block);

  platform::File& m_file;
  uint64_t m_written = 0, m_sent = 0;  // bytes written, and sent to the disk
  std::mutex m_mutex;
  std::condition_variable m_changed;
  std::deque<std::string> m_queue;
  std::vector<std::string> m_spare;
  bool m_stop = false;
  DWORD m_error = ERROR_SUCCESS;
  std::thread m_thread;
};

}  // namespace logscope
