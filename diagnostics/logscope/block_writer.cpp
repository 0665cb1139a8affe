/*
 * Moves file writes onto a thread of their own, which drains a queue of at most kDepth copied
 * blocks. Write fills the queue and Run empties it, both under one mutex and condition variable.
 * WriteNow does the actual write and, once kWritebackStep bytes have gathered, asks the file to
 * start writeback of the range since its last request. The first failure is kept in m_error; after
 * it Run drops queued blocks and Write returns the failure. Finish sets m_stop and joins the
 * thread.
 */
#include "diagnostics/logscope/block_writer.h"

#include <system_error>
#include <utility>

namespace logscope {

namespace {
// A spare buffer grown past this by a long line is let go.
constexpr size_t kSpareLimit = 1 << 20;
}  // namespace

BlockWriter::BlockWriter(platform::File& file) : m_file(file) {
  try {
    // If the thread cannot be started, m_thread stays unjoinable and Write writes on the caller's
    // thread.
    m_thread = std::thread([this] { Run(); });
  } catch (const std::system_error&) {
    // No thread: every block is written as it comes.
  }
}

BlockWriter::~BlockWriter() { Finish(); }

DWORD BlockWriter::WriteNow(std::string_view block) {
  DWORD rc = m_file.Write(block);
  if (rc != ERROR_SUCCESS) return rc;
  m_written += block.size();
  // For example, with 3 MiB blocks, the second write reaches 6 MiB, and the range from 0 to 6 MiB
  // is handed on in one call.
  if (m_written - m_sent >= kWritebackStep) {
    m_file.StartWriteback(m_sent, m_written - m_sent);
    m_sent = m_written;
  }
  return ERROR_SUCCESS;
}

DWORD BlockWriter::Write(std::string_view block) {
  if (!m_thread.joinable()) {
    if (m_error == ERROR_SUCCESS) m_error = WriteNow(block);
    return m_error;
  }
  std::unique_lock<std::mutex> lock(m_mutex);
  // The queue never holds more than kDepth blocks; a failure also wakes the caller.
  m_changed.wait(lock, [this] { return m_error != ERROR_SUCCESS || m_queue.size() < kDepth; });
  if (m_error != ERROR_SUCCESS) return m_error;
  std::string buffer;
  // A spare string's capacity is reused, so steady writing need not allocate.
  if (!m_spare.empty()) {
    buffer = std::move(m_spare.back());
    m_spare.pop_back();
  }
  buffer.assign(block);
  m_queue.push_back(std::move(buffer));
  m_changed.notify_all();
  return ERROR_SUCCESS;
}

void BlockWriter::Run() {
  std::unique_lock<std::mutex> lock(m_mutex);
  for (;;) {
    m_changed.wait(lock, [this] { return m_stop || !m_queue.empty(); });
    // Run returns only with an empty queue and m_stop set, so every block queued before Finish is
    // written first.
    if (m_queue.empty()) return;
    std::string block = std::move(m_queue.front());
    m_queue.pop_front();
    DWORD rc = m_error;
    if (rc == ERROR_SUCCESS) {
      // The write runs unlocked so that Write can queue the next block meanwhile.
      lock.unlock();
      rc = WriteNow(block);
      lock.lock();
    }
    if (m_error == ERROR_SUCCESS) m_error = rc;
    // Buffers over kSpareLimit are freed, so one long line does not pin its memory.
    if (block.capacity() <= kSpareLimit) m_spare.push_back(std::move(block));
    m_changed.notify_all();
  }
}

DWORD BlockWriter::Finish() {
  if (m_thread.joinable()) {
    {
      std::lock_guard<std::mutex> lock(m_mutex);
      m_stop = true;
    }
    m_changed.notify_all();
    m_thread.join();
  }
  return m_error;
}

}  // namespace logscope
