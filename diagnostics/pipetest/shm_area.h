// The shared-memory transport's two areas: the request area carries one request at a time
// from a requester to the collector, the data area one block of rows at a time back. Each is
// a named mapping guarded by an "Avail" and a "Fill" semaphore (writers wait on Avail and
// post Fill, readers the other way round); any process of the computer opens them by name.
//
//   create_shm_channel("SRV1");                       // or init_shm("SRV1", nullptr)
//   std::string unique;
//   shm_request_area()->SendRequest("CPU", {}, unique, nullptr, 45);
//   ...                                               // the collector: GetRequest, SendData
//   shm_data_area()->GetData(unique, got, rows, len, text, 45);
//   release_shm();
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <vector>

#include "platform/handle.h"

// Results of the channel operations.
constexpr int kShmOk = 0;
constexpr int kShmFailed = -1;
constexpr int kShmTimeout = -10;

// Area kinds for Reset.
constexpr int kShmRequestKind = 0;
constexpr int kShmDataKind = 1;

// Request area layout.
namespace shm_request {
constexpr size_t kSize = 30600;
constexpr size_t kCursor = 12, kCursorWidth = 15, kCursorMax = 14;
constexpr size_t kUnique = 27, kUniqueWidth = 50, kUniqueMax = 49;
constexpr size_t kParams = 77, kParamWidth = 20, kParamMax = 19, kParamCount = 16;
constexpr size_t kText = 397, kTextWidth = 30000, kTextMax = 29999;
constexpr size_t kLateLimit = 30400, kRequestTime = 30404, kDataTime = 30408;
constexpr int32_t kDefaultLateLimit = 45;
constexpr int32_t kNoData = -1;
}  // namespace shm_request

// Data area layout.
namespace shm_data {
constexpr size_t kSize = 100000;
constexpr size_t kReaderIndex = 4, kWriterIndex = 8, kReaderDone = 12;
constexpr size_t kUnique = 16, kUniqueWidth = 50, kUniqueMax = 49;
constexpr size_t kRows = 68, kRowLength = 72;
constexpr size_t kBlock = 76, kBlockSize = 99000;
// Rows of one delivery: more than this is refused as a damaged area.
constexpr int64_t kMaxDelivery = 64 * 1024 * 1024;
constexpr int kStaleSeconds = 30;
constexpr int kReaderPolls = 20;
constexpr unsigned kReaderPollMs = 3000;
}  // namespace shm_data

// The channel's six operations; texts and lists are owned copies.
class ShmChannel {
 public:
  virtual ~ShmChannel() = default;
  virtual int IsValid() = 0;
  virtual int SendRequest(const std::string& cursor, const std::vector<std::string>& params, std::string& unique,
                          const std::string* text, int waitSeconds) = 0;
  virtual int GetRequest(std::string& cursor, std::string& unique, std::vector<std::string>& params,
                         std::string& text, int waitSeconds) = 0;
  virtual int SendData(const std::string& unique, int32_t rows, int32_t rowLength, const char* data,
                       int waitSeconds) = 0;
  virtual int GetData(const std::string& expected, std::string& unique, int32_t& rows, int32_t& rowLength,
                      std::string& data, int waitSeconds) = 0;
  virtual void Reset(int kind) = 0;
};

// A request while it is sent or queued.
struct ShmRequest {
  ShmRequest(std::string cursorName, std::vector<std::string> parameters, std::string requestText);
  std::int64_t created;
  std::string cursor;
  std::string unique;
  std::string text;
  std::vector<std::string> params;
};
// cursor + "-%.12d-%.4d" of now and the process's request counter (first value 1).
std::string MakeUniqueName(const std::string& cursor);

// One area with its two semaphores.
class ShmArea : public ShmChannel {
 public:
  // Creates or opens the request area (kind 0) or the data area (kind 1) for an id.
  ShmArea(int kind, const std::string& id, const void* security);
  ~ShmArea() override;
  ShmArea(const ShmArea&) = delete;
  ShmArea& operator=(const ShmArea&) = delete;

  int IsValid() override;
  int SendRequest(const std::string& cursor, const std::vector<std::string>& params, std::string& unique,
                  const std::string* text, int waitSeconds) override;
  int GetRequest(std::string& cursor, std::string& unique, std::vector<std::string>& params, std::string& text,
                 int waitSeconds) override;
  int SendData(const std::string& unique, int32_t rows, int32_t rowLength, const char* data,
               int waitSeconds) override;
  int GetData(const std::string& expected, std::string& unique, int32_t& rows, int32_t& rowLength,
              std::string& data, int waitSeconds) override;
  void Reset(int kind) override;
  // Cleans a data block nobody read within 30 seconds; 1 when it did.
  int CleanStaleData();

  bool existed() const { return m_existed; }
  unsigned char* view() const { return m_view; }

 private:
  // 0 when taken, kShmTimeout on a time-out or failure (each logged).
  int Take(HANDLE semaphore, int waitSeconds);
  // False when the release failed for another reason than a full semaphore (logged).
  bool Post(HANDLE semaphore);

  int m_kind;
  HANDLE m_mapping = nullptr;
  unsigned char* m_view = nullptr;
  bool m_existed = false;
  unsigned char* m_requestHeader = nullptr;
  unsigned char* m_dataHeader = nullptr;
  HANDLE m_avail = nullptr;
  HANDLE m_fill = nullptr;
};

// An in-process channel: a locked queue of requests. No function code sends through it.
class LocalChannel : public ShmChannel {
 public:
  int IsValid() override { return 1; }
  int SendRequest(const std::string& cursor, const std::vector<std::string>& params, std::string& unique,
                  const std::string* text, int waitSeconds) override;
  int GetRequest(std::string& cursor, std::string& unique, std::vector<std::string>& params, std::string& text,
                 int waitSeconds) override;
  int SendData(const std::string& unique, int32_t rows, int32_t rowLength, const char* data,
               int waitSeconds) override;
  int GetData(const std::string&, std::string&, int32_t&, int32_t&, std::string&, int) override { return kShmFailed; }
  void Reset(int) override {}

 private:
  std::mutex m_lock;
  std::deque<ShmRequest> m_queue;
};
LocalChannel& local_channel();

// Both areas for an id (upper-cased); 1 when both are valid.
int create_shm_channel(const char* id);
// 0 when both areas exist or were made, -1 after a failure (the areas made are destroyed).
int init_shm(const char* id, const char* unused);
void release_shm();
// The process's areas, null until made.
ShmArea* shm_request_area();
ShmArea* shm_data_area();
