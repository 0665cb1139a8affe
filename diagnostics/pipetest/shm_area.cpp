/*
 * Runs the shared-memory transport between a requester and the collector. ShmArea's constructor
 * creates or opens a named mapping with an Avail semaphore (starting at 1) and a Fill semaphore
 * (starting at 0), and each exchange waits on one and posts the other. SendRequest and GetRequest
 * pass one request through the request area, while SendData splits a delivery into blocks that
 * GetData joins again, one Avail/Fill round per block. The request area's header also holds the
 * late limit, the request time and the data time, which data operations reach through
 * g_requestHeader. create_shm_channel builds the process's two areas, and LocalChannel is an
 * in-process queue behind the same interface.
 */
#include "diagnostics/pipetest/shm_area.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <memory>

#include "diagnostics/collector/collector.h"
#include "diagnostics/pipetest/pipe_prims.h"
#include "platform/clock.h"
#include "platform/errors.h"
#include "platform/shared_memory.h"

namespace {

// How long Reset waits to take a pending Fill post.
constexpr DWORD kResetWaitMs = 100;

// The process's areas; the raw pointers that shm_request_area and shm_data_area hand out are valid
// only until release_shm destroys them.
std::unique_ptr<ShmArea> g_request;
std::unique_ptr<ShmArea> g_data;
// Atomic, so threads building requests at the same moment each get their own number.
std::atomic<int32_t> g_requestCounter{0};

// The headers every area operation may read: set by whichever area is attached.
unsigned char* g_requestHeader = nullptr;
unsigned char* g_dataHeader = nullptr;

bool Debug5() { return coll_debug().debug_levels[5] != 0; }

// Each time stored in an area is this 32-bit seconds value, and checks compare the difference of
// two of them with a limit.
int32_t Now() { return static_cast<int32_t>(coll_now()); }

std::string TimeText() {
  std::time_t now = coll_now();
  char text[64] = {};
  if (std::tm* t = coll_localtime(&now)) std::strftime(text, sizeof text, "%a %b %d %H:%M:%S %Y", t);
  return text;
}

// Integers sit at plain byte offsets of the mapped view, so they are copied in the machine's byte
// order rather than read through a cast pointer.
int32_t GetInt(const unsigned char* base, size_t offset) {
  int32_t v;
  std::memcpy(&v, base + offset, sizeof v);
  return v;
}
void PutInt(unsigned char* base, size_t offset, int32_t v) { std::memcpy(base + offset, &v, sizeof v); }

// A field's text: it ends at its first NUL or at the end of the field.
std::string GetText(const unsigned char* base, size_t offset, size_t width) {
  const char* p = reinterpret_cast<const char*>(base + offset);
  return std::string(p, strnlen(p, width));
}
// The field is zeroed before at most max bytes are copied, so when max is one less than width the
// field always ends in a NUL; a 20-character cursor name keeps its first 14 characters in the
// 15-byte field.
void PutText(unsigned char* base, size_t offset, size_t width, const std::string& text, size_t max) {
  std::memset(base + offset, 0, width);
  std::memcpy(base + offset, text.data(), std::min(text.size(), max));
}

std::string Upper(const char* id) {
  std::string s = id ? id : "";
  for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

bool Valid(HANDLE h) { return h != nullptr && h != INVALID_HANDLE_VALUE; }

}  // namespace

// The unique name is made here, so each request built, whether sent or queued, uses up one counter
// value.
ShmRequest::ShmRequest(std::string cursorName, std::vector<std::string> parameters, std::string requestText)
    : created(coll_now()),
      cursor(std::move(cursorName)),
      unique(MakeUniqueName(cursor)),
      text(std::move(requestText)),
      params(std::move(parameters)) {}

// Pads the time to 12 digits and the counter to 4: cursor "CPU" at time 12345 with counter 7 gives
// "CPU-000000012345-0007", and a counter above 9999 simply takes more digits.
std::string MakeUniqueName(const std::string& cursor) {
  char tail[48];
  std::snprintf(tail, sizeof tail, "-%.12d-%.4d", static_cast<int>(coll_now()), static_cast<int>(++g_requestCounter));
  return cursor + tail;
}

// A mapping of the same name is opened instead of created, and only a creating process writes the
// initial header, so opening an area does not wipe a request in flight.
ShmArea::ShmArea(int kind, const std::string& id, const void*) : m_kind(kind) {
  const bool request = kind == kShmRequestKind;
  const std::string mapName = id + (request ? "YQBReqShm" : "YQBDataShm");
  const std::string semName = id + (request ? "YQBReqSem" : "YQBDataSem");
  const DWORD size = static_cast<DWORD>(request ? shm_request::kSize : shm_data::kSize);

  m_mapping = platform::CreateFileMapping(INVALID_HANDLE_VALUE, nullptr, platform::PAGE_READWRITE, 0, size,
                                          mapName.c_str());
  // Read at once, before another call can overwrite the error that tells creating from opening.
  DWORD error = GetLastError();
  if (m_mapping && (error == ERROR_SUCCESS || error == ERROR_ALREADY_EXISTS)) {
    m_existed = error == ERROR_ALREADY_EXISTS;
    m_view = static_cast<unsigned char*>(platform::MapViewOfFile(m_mapping, platform::FILE_MAP_ALL_ACCESS, 0, 0, 0));
    if (!m_view) coll_log_short('e', "nsh0002", "Failed to map view of file, error# %d\n", int(GetLastError()));
  } else {
    coll_log_short('e', "nsh0001", "Failed to create file map, error# %d\n", int(error));
    if (m_mapping) platform::CloseHandle(m_mapping);
    m_mapping = nullptr;
  }
  if (!m_mapping || !m_view) return;

  if (request) {
    m_requestHeader = g_requestHeader = m_view;
    if (!m_existed) {
      // A new request area starts with the 45-second late limit and the request time set to now.
      PutInt(m_view, shm_request::kLateLimit, shm_request::kDefaultLateLimit);
      PutInt(m_view, 4, 0);
      PutInt(m_view, 8, 0);
      PutInt(m_view, shm_request::kRequestTime, Now());
    }
  } else {
    m_dataHeader = g_dataHeader = m_view;
    // Written even on an opened area, so the next SendData finds the reader done and skips its
    // polling wait.
    PutInt(m_view, shm_data::kReaderDone, 1);
    if (!m_existed) {
      PutInt(m_view, shm_data::kReaderIndex, 0);
      PutInt(m_view, shm_data::kWriterIndex, 0);
      // The data time lives in the request area, which create_shm_channel makes first, so a new
      // data area can stamp it with now.
      if (g_requestHeader) PutInt(g_requestHeader, shm_request::kDataTime, Now());
    }
  }
  // Avail starts at 1 (the area is free) and Fill at 0 (nothing to read); with a maximum of 1
  // each, one request or block is in flight at a time.
  for (auto [handle, suffix, initial] : {std::tuple{&m_avail, "Avail", 1}, std::tuple{&m_fill, "Fill", 0}}) {
    *handle = platform::CreateSemaphore(nullptr, initial, 1, (semName + suffix).c_str());
    if (!*handle) coll_log_short('e', "nlk0001", "Create semaphore failed, error# %d\n", int(GetLastError()));
  }
}

ShmArea::~ShmArea() {
  for (HANDLE h : {m_avail, m_fill})
    if (Valid(h)) platform::CloseHandle(h);
  if (m_view) {
    if (!platform::UnmapViewOfFile(m_view))
      coll_log_short('e', "nsh0003", "Failed to unmap view of file, error# %d\n", int(GetLastError()));
    // Shared header pointers into this view are cleared, so later operations find null rather than
    // an unmapped address.
    if (g_requestHeader == m_view) g_requestHeader = nullptr;
    if (g_dataHeader == m_view) g_dataHeader = nullptr;
  }
  if (Valid(m_mapping)) platform::CloseHandle(m_mapping);
}

int ShmArea::IsValid() { return Valid(m_mapping) && m_view && Valid(m_avail) && Valid(m_fill) ? 1 : 0; }

int ShmArea::Take(HANDLE semaphore, int waitSeconds) {
  // Zero or negative seconds turn the wait into a poll; 45 seconds become 45000 ms.
  DWORD ms = waitSeconds > 0 ? static_cast<DWORD>(waitSeconds) * 1000u : 0;
  DWORD rc = platform::WaitForSingleObject(semaphore, ms);
  if (rc == WAIT_OBJECT_0) return kShmOk;
  if (rc == WAIT_TIMEOUT) {
    if (Debug5()) coll_log_short('i', "nlk0004", "Timeout when acquiring semaphore\n");
  } else {
    coll_log_short('e', "nlk0003", "Acquire semaphore failed, error# %d\n", int(GetLastError()));
  }
  return kShmTimeout;
}

bool ShmArea::Post(HANDLE semaphore) {
  if (platform::ReleaseSemaphore(semaphore, 1, nullptr)) return true;
  DWORD e = GetLastError();
  // This error means the semaphore already stands at its maximum of 1, so the signalled state
  // wanted is already there and it counts as success.
  if (e == platform::ERROR_TOO_MANY_POSTS) return true;
  coll_log_short('e', "nlk0002", "Release semaphore failed, error# %d\n", int(e));
  return false;
}

// Makes the area free again by posting Avail, and takes a Fill left posted within 100 ms so no
// block from before the reset is read.
void ShmArea::Reset(int) {
  if (Debug5()) coll_log_short('t', "nsh0036", "Resetting Semaphore...\n");
  Post(m_avail);
  DWORD rc = platform::WaitForSingleObject(m_fill, kResetWaitMs);
  if (rc == WAIT_TIMEOUT) {
    if (Debug5()) coll_log_short('i', "nlk0004", "Timeout when acquiring semaphore\n");
  } else if (rc != WAIT_OBJECT_0) {
    coll_log_short('e', "nlk0003", "Acquire semaphore failed, error# %d\n", int(GetLastError()));
  }
}

int ShmArea::SendRequest(const std::string& cursor, const std::vector<std::string>& params, std::string& unique,
                         const std::string* text, int waitSeconds) {
  using namespace shm_request;
  if (Debug5())
    coll_log_short('t', "ush0280", "SendRequest(%s): %s, timeout=%d\n", TimeText().c_str(), cursor.c_str(), waitSeconds);
  ShmRequest request(cursor, params, text ? *text : std::string());
  // The caller gets the unique name before any check, so it is set even when the call fails or
  // times out.
  unique = request.unique;
  if (!m_requestHeader) return kShmFailed;
  // Waits until GetRequest has taken the previous request and posted Avail.
  if (Take(m_avail, waitSeconds) != kShmOk) return kShmTimeout;

  unsigned char* v = m_requestHeader;
  PutText(v, kCursor, kCursorWidth, request.cursor, kCursorMax);
  PutText(v, kUnique, kUniqueWidth, request.unique, kUniqueMax);
  // A request without text clears the field, so the collector never takes an earlier one's.
  PutText(v, kText, kTextWidth, request.text, kTextMax);
  // All 16 slots are cleared first, so a request with fewer parameters keeps none of an earlier
  // one's; parameters beyond 16 are dropped.
  std::memset(v + kParams, 0, kParamCount * kParamWidth);
  for (size_t i = 0; i < request.params.size() && i < kParamCount; ++i)
    PutText(v, kParams + i * kParamWidth, kParamWidth, request.params[i], kParamMax);
  // Stamped last, just before Fill is posted, so the reader's late check measures from a complete
  // request.
  PutInt(v, kRequestTime, Now());

  if (!Post(m_fill)) {
    // Reset hands the area back so the next sender is not left waiting on Avail.
    Reset(kShmRequestKind);
    coll_log_short('e', "nsh0002", "Failed to release Filled semaphore\n");
    return kShmFailed;
  }
  if (Debug5())
    coll_log_short('t', "ush0290", "It's %s. Finish sending request to share memory, Unique=%s\n", TimeText().c_str(),
                   GetText(v, kUnique, kUniqueWidth).c_str());
  return kShmOk;
}

int ShmArea::GetRequest(std::string& cursor, std::string& unique, std::vector<std::string>& params,
                        std::string& text, int waitSeconds) {
  using namespace shm_request;
  if (Debug5()) coll_log_short('t', "ush0300", "GetRequest(%s): Entering, timeout=%d\n", TimeText().c_str(), waitSeconds);
  if (!m_requestHeader) return kShmFailed;
  if (Take(m_fill, waitSeconds) != kShmOk) {
    if (Debug5()) coll_log_short('t', "nsh0003", "Failed to acquire Filled semaphore within timeout limit\n");
    return kShmTimeout;
  }
  const unsigned char* v = m_requestHeader;
  unique = GetText(v, kUnique, kUniqueWidth);
  cursor = GetText(v, kCursor, kCursorWidth);
  params.clear();
  for (size_t i = 0; i < kParamCount; ++i) {
    std::string p = GetText(v, kParams + i * kParamWidth, kParamWidth);
    // Empty slots are skipped, so an empty parameter between two others is lost and the later ones
    // move up.
    if (!p.empty()) params.push_back(std::move(p));
  }
  std::string t = GetText(v, kText, kTextWidth);
  if (!t.empty()) text = std::move(t);
  const int32_t written = GetInt(v, kRequestTime);
  const int32_t limit = GetInt(v, kLateLimit);
  // The area is handed back by the Avail post alone: resetting here could take the Fill of a
  // request another writer posted in this moment, and that request would never be read.
  if (!Post(m_avail)) coll_log_short('e', "nsh0004", "Failed to release Available semaphore\n");

  const int32_t now = Now();
  // Judged after the area is handed back: with limit 45, a request written at 100 and read at 146
  // gives 46 > 45 and yields kShmFailed, though its fields were already copied out.
  if (now - written > limit) {
    coll_log_short('i', "nsh0012", "It's %s. Request '%s' received too late to process(now:%d, finish write:%d, timeout:%d)\n",
                   TimeText().c_str(), unique.c_str(), now, written, limit);
    return kShmFailed;
  }
  if (Debug5())
    coll_log_short('t', "ush0320", "GetRequest(%s): Leaving, unique=%s, timeout=%d\n", TimeText().c_str(),
                   unique.c_str(), waitSeconds);
  return kShmOk;
}

// The data time is when a block was last written, and kNoData means none waits. A block stamped
// 100 is 31 seconds old at 131, over 30, so the indexes are zeroed, Reset frees Avail and drains
// Fill, and the area is marked read and empty.
int ShmArea::CleanStaleData() {
  if (!g_requestHeader || !m_dataHeader) return 0;
  const int32_t dataTime = GetInt(g_requestHeader, shm_request::kDataTime);
  if (dataTime == shm_request::kNoData || Now() - dataTime <= shm_data::kStaleSeconds) return 0;
  const std::string unique = GetText(m_dataHeader, shm_data::kUnique, shm_data::kUniqueWidth);
  coll_log_short('i', "nsh0011", "It's %s. Data for cursor %s are cleaned\n", TimeText().c_str(), unique.c_str());
  if (Debug5())
    coll_log_short('i', "nsh0011", "It's %s. SendData: Data for cursor %s is cleaned\n", TimeText().c_str(),
                   unique.c_str());
  PutInt(m_dataHeader, shm_data::kReaderIndex, 0);
  PutInt(m_dataHeader, shm_data::kWriterIndex, 0);
  Reset(kShmDataKind);
  PutInt(m_dataHeader, shm_data::kReaderDone, 1);
  PutInt(g_requestHeader, shm_request::kDataTime, shm_request::kNoData);
  return 1;
}

int ShmArea::SendData(const std::string& unique, int32_t rows, int32_t rowLength, const char* data,
                      int waitSeconds) {
  using namespace shm_data;
  if (!m_dataHeader) return kShmFailed;
  if (g_requestHeader) {
    const int32_t now = Now(), written = GetInt(g_requestHeader, shm_request::kRequestTime),
                  limit = GetInt(g_requestHeader, shm_request::kLateLimit);
    // A reply to a request older than the late limit is dropped but reported as kShmOk, so the
    // collector goes on as if it had been sent.
    if (now - written > limit) {
      coll_log_short('i', "nsh0013", "Data for Request '%s' are too late to send(%d, %d, %d)\n", unique.c_str(), now,
                     written, limit);
      return kShmOk;
    }
  }
  // Clears a block a reader left for over 30 seconds before this delivery needs the area.
  CleanStaleData();
  if (Debug5()) {
    coll_log_short('t', "ush0340", "SendData(%s): Entering, timeout=%d\n", TimeText().c_str(), waitSeconds);
    if (unique.empty()) {
      coll_log_short('e', "nsh0007", "Unique name is not supplied\n");
      return kShmFailed;
    }
  }
  // Rows a caller hands over are its own; a negative or overflowing size is a caller's fault.
  int64_t total = int64_t(rows) * int64_t(rowLength);
  // The product is computed in 64 bits so it cannot overflow: 100000 rows of 1000 bytes make
  // 100000000, above the 64 MiB limit, and are refused.
  if (rows < 0 || rowLength < 0 || total > kMaxDelivery || (total > 0 && !data)) return kShmFailed;
  // An empty delivery still sends the four bytes "NONE" as one block, so the reader's wait on Fill
  // ends and it reads those four bytes.
  const char* bytes = total > 0 ? data : "NONE";
  size_t left = total > 0 ? static_cast<size_t>(total) : 4;

  unsigned char* v = m_dataHeader;
  // Polls up to 20 times 3 seconds, 60 seconds in all, for the previous reader to finish, then
  // goes on regardless.
  for (int poll = 0; poll < kReaderPolls && GetInt(v, kReaderDone) == 0; ++poll) platform::Sleep(kReaderPollMs);
  if (GetInt(v, kReaderDone) == 0 && Debug5()) coll_log_short('t', "ush0350", "Reader should already finish read now!\n");
  PutInt(v, kReaderDone, 0);

  bool first = true;
  // One Avail/Fill round per block of up to 99000 bytes: 250000 bytes go as 99000, 99000 and
  // 52000.
  while (left > 0) {
    if (Take(m_avail, waitSeconds) != kShmOk) {
      coll_log_short('e', "nsh0003", "Failed to acquire Available semaphore\n");
      // If a stale block held the area, cleaning it posted Avail and this block is tried again;
      // otherwise the delivery stops.
      if (!CleanStaleData()) return kShmTimeout;
      continue;
    }
    // The name and sizes go with the first block only, where GetData reads them.
    if (first) {
      PutText(v, kUnique, kUniqueWidth, unique, kUniqueMax);
      PutInt(v, kRows, rows);
      PutInt(v, kRowLength, rowLength);
      first = false;
    }
    const size_t n = std::min(left, kBlockSize);
    // Zeroed so a short last block carries no bytes of the block before it.
    std::memset(v + kBlock, 0, kBlockSize);
    std::memcpy(v + kBlock, bytes, n);
    bytes += n;
    left -= n;
    PutInt(v, kWriterIndex, 0);
    // Restamped for each block, so CleanStaleData counts its 30 seconds from the latest one.
    if (g_requestHeader) PutInt(g_requestHeader, shm_request::kDataTime, Now());
    if (!Post(m_fill)) {
      Reset(kShmDataKind);
      coll_log_short('e', "nsh0004", "Failed to Release Filled semaphore\n");
      return kShmFailed;
    }
  }
  if (Debug5())
    coll_log_short('t', "ush0360", "SendData(%s): Leaving, unique=%s, numrow=%d, lenrow=%d\n", TimeText().c_str(),
                   unique.c_str(), rows, rowLength);
  return kShmOk;
}

// A mismatched unique name is only logged and the data are taken anyway; the sizes are checked as
// SendData checks them.
int ShmArea::GetData(const std::string& expected, std::string& unique, int32_t& rows, int32_t& rowLength,
                     std::string& data, int waitSeconds) {
  using namespace shm_data;
  if (Debug5()) coll_log_short('t', "ush0370", "GetData(%s): Entering, timeout=%d\n", TimeText().c_str(), waitSeconds);
  data.clear();
  if (!m_dataHeader) return kShmFailed;
  unsigned char* v = m_dataHeader;
  bool first = true;
  size_t left = 0;
  int result = kShmOk;
  do {
    if (Take(m_fill, waitSeconds) != kShmOk) return kShmTimeout;
    if (first) {
      unique = GetText(v, kUnique, kUniqueWidth);
      if (unique != expected)
        coll_log_short('i', "nsh0014", "Get Data for %s, not for %s\n", unique.c_str(), expected.c_str());
      rows = GetInt(v, kRows);
      rowLength = GetInt(v, kRowLength);
      const int64_t total = int64_t(rows) * int64_t(rowLength);
      if (rows < 0 || rowLength < 0 || total > kMaxDelivery) {
        // A damaged area: nothing of it is taken, and the writer's blocks are dropped.
        coll_log_short('e', "nsh0015", "Data area damaged: rows=%d, lenrow=%d\n", rows, rowLength);
        rows = rowLength = 0;
        result = kShmFailed;
        left = 0;
        // Posting Avail releases a writer waiting to send its next block.
        Post(m_avail);
        break;
      }
      left = total > 0 ? static_cast<size_t>(total) : 4;
      data.reserve(left);
      first = false;
    }
    const size_t n = std::min(left, kBlockSize);
    data.append(reinterpret_cast<const char*>(v + kBlock), n);
    left -= n;
    PutInt(v, kReaderIndex, 0);
    if (!Post(m_avail)) {
      coll_log_short('e', "nsh0006", "Failed to release Available semaphore\n");
      break;
    }
  } while (left > 0);
  // The indexes are zeroed, the reader is marked done so the next SendData need not poll, and the
  // data time becomes kNoData so CleanStaleData finds nothing waiting.
  PutInt(v, kReaderIndex, 0);
  PutInt(v, kWriterIndex, 0);
  // Only a damaged delivery resets the semaphores, dropping any Fill the writer posted.
  if (result != kShmOk) Reset(kShmDataKind);
  PutInt(v, kReaderDone, 1);
  if (g_requestHeader) PutInt(g_requestHeader, shm_request::kDataTime, shm_request::kNoData);
  if (Debug5())
    coll_log_short('t', "ush0380", "GetData(%s): get unique=%s, numrow=%d, lenrow=%d\n", TimeText().c_str(),
                   unique.c_str(), rows, rowLength);
  return result;
}

// LocalChannel -----------------------------------------------------------------------------

int LocalChannel::SendRequest(const std::string& cursor, const std::vector<std::string>& params, std::string& unique,
                              const std::string* text, int) {
  // The lock guards the queue against threads sending and getting at once; there is no wait.
  std::lock_guard<std::mutex> lock(m_lock);
  m_queue.emplace_back(cursor, params, text ? *text : std::string());
  unique = m_queue.back().unique;
  return kShmOk;
}

// Never blocks: an empty queue gives kShmFailed at once, waitSeconds is only logged, and requests
// come out in the order they were sent.
int LocalChannel::GetRequest(std::string& cursor, std::string& unique, std::vector<std::string>& params,
                             std::string& text, int waitSeconds) {
  if (Debug5()) coll_log_short('t', "ush0100", "GetRequest, timeout=%d\n", waitSeconds);
  int result = kShmFailed;
  text.clear();
  {
    std::lock_guard<std::mutex> lock(m_lock);
    if (!m_queue.empty()) {
      ShmRequest& r = m_queue.front();
      cursor = r.cursor;
      unique = r.unique;
      params = r.params;
      text = r.text;
      m_queue.pop_front();
      result = kShmOk;
    }
  }
  if (Debug5()) coll_log_short('t', "ush0110", "Leaving GetRequest\n");
  return result;
}

// The rows are discarded; only a missing name under debug level 5 fails.
int LocalChannel::SendData(const std::string& unique, int32_t, int32_t, const char*, int) {
  if (unique.empty() && Debug5()) {
    coll_log_short('e', "tsh0001", "Unique name is not supplied\n");
    return kShmFailed;
  }
  return kShmOk;
}

LocalChannel& local_channel() {
  static LocalChannel channel;
  return channel;
}

// The process's areas ----------------------------------------------------------------------

int create_shm_channel(const char* idText) {
  NullDaclDescriptor* descriptor = nullptr;
  // In probe mode no security descriptor is made and null is passed on.
  if (!probe_mode && MakeNullDaclDescriptor(&descriptor) != 0) {
    coll_log_short('s', "ntp0100", "Error: Unable to create security descriptor.\n");
    return 0;
  }
  // Upper-cased, so "srv1" and "SRV1" name the same areas.
  const std::string id = Upper(idText);
  // The request area comes first so the data area's constructor can stamp the data time through
  // g_requestHeader; both are made even when the first is invalid.
  g_request = std::make_unique<ShmArea>(kShmRequestKind, id, descriptor);
  if (!g_request->IsValid()) coll_log_short('e', "nsh0012", "Failed to create Request object\n");
  g_data = std::make_unique<ShmArea>(kShmDataKind, id, descriptor);
  if (!g_data->IsValid()) coll_log_short('e', "nsh0013", "Failed to create Data object\n");
  return g_request->IsValid() && g_data->IsValid() ? 1 : 0;
}

int init_shm(const char* id, const char*) {
  // Areas already made are kept, whatever id is passed now.
  if (g_request && g_data) return 0;
  if (create_shm_channel(id) == 1) return 0;
  coll_log_short('e', "ush0033", "Failed to initialize share memory and semaphore\n");
  // Destroys whichever area was made, so a later call builds both afresh.
  release_shm();
  return -1;
}

void release_shm() {
  g_request.reset();
  g_data.reset();
}

ShmArea* shm_request_area() { return g_request.get(); }
ShmArea* shm_data_area() { return g_data.get(); }
