// Slots of a store's data file as this process last read or wrote them, so that reading a
// record costs no system call. The file is written first and the cache after, so the cache
// never holds what the file does not; a store is open in one process at a time.
//
//   SlotCache cache(32 << 20);
//   if (const std::string* s = cache.Find(handle)) use(*s);  // slot header and record
//   cache.Put(handle, bytes, n);                              // after writing them
//   cache.Drop(handle);                                       // freed, or a write failed
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <unordered_map>

namespace pkgstore_internal {

class SlotCache {
 public:
  explicit SlotCache(size_t capacityBytes) : m_capacity(capacityBytes) {}

  const std::string* Find(uint32_t handle) const {
    auto it = m_slots.find(handle);
    return it == m_slots.end() ? nullptr : &it->second;
  }

  void Put(uint32_t handle, const unsigned char* bytes, size_t n) {
    Drop(handle);
    // Full: start again rather than keep an order of use for every read.
    if (m_bytes + n > m_capacity) Clear();
    m_slots.emplace(handle, std::string(reinterpret_cast<const char*>(bytes), n));
    m_bytes += n;
  }

  void Drop(uint32_t handle) {
    auto it = m_slots.find(handle);
    if (it == m_slots.end()) return;
    m_bytes -= it->second.size();
    m_slots.erase(it);
  }

  void Clear() {
    m_slots.clear();
    m_bytes = 0;
  }

 private:
  std::unordered_map<uint32_t, std::string> m_slots;
  size_t m_bytes = 0;
  size_t m_capacity;
};

}  // namespace pkgstore_internal
