/*
 * Gives Windows-style named file mappings and semaphores over named objects that
 * internal::HoldObject keeps open as file descriptors. A Mapping handle owns one hold; each view
 * mapped from it takes a hold of its own, so views outlive the mapping handle. Views are found
 * again by their returned address in a process-wide table guarded by a mutex. A semaphore keeps
 * its count and maximum at the start of its shared file, mapped into each process that opens it;
 * waiters sleep on the count with a futex.
 */
#include "platform/shared_memory.h"

#include <linux/futex.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <map>
#include <mutex>
#include <string>

#include "platform/errors.h"
#include "platform/internal/ipc_object.h"

namespace platform {

namespace {

// Names as Windows programs pass them; the session prefixes name the same object here.
std::string_view BareName(const char* name) {
  std::string_view n(name);
  for (std::string_view p : {"Global\\", "Local\\"})
    if (n.size() > p.size() && n.substr(0, p.size()) == p) return n.substr(p.size());
  return n;
}

class Mapping : public KernelObject {
 public:
  explicit Mapping(internal::IpcHold hold) : m_hold(std::move(hold)) {}
  ~Mapping() override { internal::DropObject(m_hold); }
  const internal::IpcHold& hold() const { return m_hold; }

 private:
  internal::IpcHold m_hold;
};

struct View {
  void* base;
  size_t length;
  internal::IpcHold hold;
};

std::mutex g_viewMutex;
std::map<const void*, View>& Views() {
  // Allocated once and never destroyed, so the table stays valid for calls made during static
  // teardown.
  static auto* views = new std::map<const void*, View>;
  return *views;
}

// The shared state of a semaphore, at the start of its file.
struct SemaphoreState {
  std::atomic<uint32_t> count;
  int32_t maximum;
};
// The count lives in memory shared between processes, so its atomic must be lock-free rather than
// rely on a per-process lock.
static_assert(std::atomic<uint32_t>::is_always_lock_free);

class Semaphore : public Waitable {
 public:
  Semaphore(internal::IpcHold hold, SemaphoreState* state) : m_hold(std::move(hold)), m_state(state) {}
  ~Semaphore() override {
    ::munmap(m_state, sizeof(SemaphoreState));
    internal::DropObject(m_hold);
  }

  bool TryAcquire() override {
    uint32_t c = m_state->count.load();
    while (c > 0)
      if (m_state->count.compare_exchange_weak(c, c - 1)) return true;
    return false;
  }

  bool IsSignalled() override { return m_state->count.load() > 0; }

  void WaitForChange(uint64_t realMs) override {
    // Converts milliseconds to a relative timeout; for example, 1500 ms becomes 1 s and 500000000
    // ns.
    timespec ts{static_cast<time_t>(realMs / 1000), static_cast<long>((realMs % 1000) * 1000000)};
    // A shared futex on the count: safe when a waiter of another process dies.
    syscall(SYS_futex, reinterpret_cast<uint32_t*>(&m_state->count), FUTEX_WAIT, 0, &ts, nullptr, 0);
  }

  DWORD Release(LONG n, LONG* previous) {
    uint32_t c = m_state->count.load();
    for (;;) {
      // Checked in 64 bits so the sum cannot wrap. With maximum 5, count 4 and n 2, the result is
      // 6 > 5, and the count is left unchanged.
      if (static_cast<int64_t>(c) + n > m_state->maximum) return ERROR_TOO_MANY_POSTS;
      if (m_state->count.compare_exchange_weak(c, c + static_cast<uint32_t>(n))) break;
    }
    // c holds the count just before the successful add.
    if (previous) *previous = static_cast<LONG>(c);
    // Wakes every waiter, since n may free several of them.
    syscall(SYS_futex, reinterpret_cast<uint32_t*>(&m_state->count), FUTEX_WAKE, INT32_MAX, nullptr, nullptr, 0);
    NotifyWaitChange();
    return ERROR_SUCCESS;
  }

 private:
  internal::IpcHold m_hold;
  SemaphoreState* m_state;
};

HANDLE MakeSemaphore(const char* name, bool create, LONG initial, LONG maximum) {
  if (!name || !*name) {
    SetLastError(ERROR_INVALID_NAME);
    return nullptr;
  }
  bool existed = false;
  internal::IpcHold hold;
  // The initializer writes the starting count and maximum at offset 0 of the file; HoldObject
  // decides when it is called.
  DWORD e = internal::HoldObject("sem-", BareName(name), create, sizeof(SemaphoreState), existed, hold, [&](int fd) {
    SemaphoreState s0{};
    s0.count.store(static_cast<uint32_t>(initial));
    s0.maximum = maximum;
    ssize_t w = ::pwrite(fd, &s0, sizeof s0, 0);
    (void)w;
  });
  if (e != ERROR_SUCCESS) {
    SetLastError(e);
    return nullptr;
  }
  struct stat st{};
  void* p = MAP_FAILED;
  // Maps only when the file is at least as large as the state, so the count is never read past the
  // file's end.
  if (::fstat(hold.fd, &st) == 0 && static_cast<size_t>(st.st_size) >= sizeof(SemaphoreState))
    p = ::mmap(nullptr, sizeof(SemaphoreState), PROT_READ | PROT_WRITE, MAP_SHARED, hold.fd, 0);
  if (p == MAP_FAILED) {
    internal::DropObject(hold);
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  HANDLE h = MakeHandle(std::make_unique<Semaphore>(std::move(hold), static_cast<SemaphoreState*>(p)));
  // Success still sets ERROR_ALREADY_EXISTS when the object was there before, as Windows does.
  SetLastError(existed ? ERROR_ALREADY_EXISTS : ERROR_SUCCESS);
  return h;
}

HANDLE MakeMapping(const char* name, bool create, size_t size) {
  if (!name || !*name) {
    SetLastError(ERROR_INVALID_NAME);
    return nullptr;
  }
  bool existed = false;
  internal::IpcHold hold;
  DWORD e = internal::HoldObject("map-", BareName(name), create, size, existed, hold, nullptr);
  if (e != ERROR_SUCCESS) {
    SetLastError(e);
    return nullptr;
  }
  HANDLE h = MakeHandle(std::make_unique<Mapping>(std::move(hold)));
  SetLastError(existed ? ERROR_ALREADY_EXISTS : ERROR_SUCCESS);
  return h;
}

}  // namespace

HANDLE CreateFileMapping(HANDLE file, const _SECURITY_ATTRIBUTES*, DWORD, DWORD sizeHigh, DWORD sizeLow,
                         const char* name) {
  // Only memory-backed mappings are served: no file handle, a size below 4 GiB, and a size that is
  // not zero.
  if (file != INVALID_HANDLE_VALUE || sizeHigh != 0 || sizeLow == 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  return MakeMapping(name, true, sizeLow);
}

HANDLE OpenFileMapping(DWORD, BOOL, const char* name) {
  HANDLE h = MakeMapping(name, false, 0);
  // Clears the ERROR_ALREADY_EXISTS that opening an existing object sets.
  if (h) SetLastError(ERROR_SUCCESS);
  return h;
}

void* MapViewOfFile(HANDLE mapping, DWORD access, DWORD offsetHigh, DWORD offsetLow, size_t bytes) {
  auto* m = HandleAs<Mapping>(mapping);
  if (!m) {
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  struct stat st{};
  if (::fstat(m->hold().fd, &st) != 0) {
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  const size_t size = static_cast<size_t>(st.st_size);
  const size_t offset = offsetLow;
  // An offset past the end, or a length that runs past it, is refused with ERROR_ACCESS_DENIED. A
  // bytes value of 0 means up to the end.
  if (offsetHigh != 0 || offset >= size || (bytes != 0 && bytes > size - offset)) {
    SetLastError(ERROR_ACCESS_DENIED);
    return nullptr;
  }
  // The map always starts at offset 0, so the offset need not be page aligned. For example, with
  // offset 100 and bytes 50, 150 bytes are mapped and base + 100 is returned.
  const size_t length = bytes ? offset + bytes : size;
  int prot = PROT_READ | ((access & FILE_MAP_WRITE) ? PROT_WRITE : 0);
  View view{nullptr, length, {}};
  // The view's own hold keeps the object open after the mapping handle is closed.
  DWORD e = internal::HoldAgain(m->hold(), view.hold);
  if (e != ERROR_SUCCESS) {
    SetLastError(e);
    return nullptr;
  }
  view.base = ::mmap(nullptr, length, prot, MAP_SHARED, view.hold.fd, 0);
  if (view.base == MAP_FAILED) {
    internal::DropObject(view.hold);
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  void* at = static_cast<char*>(view.base) + offset;
  std::lock_guard lock(g_viewMutex);
  // The key is the returned address, so UnmapViewOfFile needs exactly that pointer.
  Views()[at] = std::move(view);
  return at;
}

BOOL UnmapViewOfFile(const void* address) {
  View view;
  {
    std::lock_guard lock(g_viewMutex);
    auto it = Views().find(address);
    if (it == Views().end()) {
      SetLastError(ERROR_INVALID_ADDRESS);
      return FALSE;
    }
    // The entry is taken out under the lock, and the unmap and drop run after the lock is
    // released.
    view = std::move(it->second);
    Views().erase(it);
  }
  ::munmap(view.base, view.length);
  internal::DropObject(view.hold);
  return TRUE;
}

HANDLE CreateSemaphore(const _SECURITY_ATTRIBUTES*, LONG initial, LONG maximum, const char* name) {
  if (maximum <= 0 || initial < 0 || initial > maximum) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  return MakeSemaphore(name, true, initial, maximum);
}

HANDLE OpenSemaphore(DWORD, BOOL, const char* name) {
  HANDLE h = MakeSemaphore(name, false, 0, 0);
  if (h) SetLastError(ERROR_SUCCESS);
  return h;
}

BOOL ReleaseSemaphore(HANDLE semaphore, LONG count, LONG* previous) {
  auto* s = HandleAs<Semaphore>(semaphore);
  // A handle that is not a semaphore gives ERROR_INVALID_HANDLE; a count of zero or less gives
  // ERROR_INVALID_PARAMETER.
  if (!s || count <= 0) {
    SetLastError(s ? ERROR_INVALID_PARAMETER : ERROR_INVALID_HANDLE);
    return FALSE;
  }
  DWORD e = s->Release(count, previous);
  if (e != ERROR_SUCCESS) {
    SetLastError(e);
    return FALSE;
  }
  return TRUE;
}

}  // namespace platform
