// Slots of a store's data file as this process last read or wrote them, so that reading a
// record costs no system call. The file is written first and the cache after, so the cache
// never holds what the file does not; a store is open in one process at a time.
//
//   SlotCache cache(64 << 20);
//   if (const std::string* s = cache.Find(handle)) use(*s);  // slot header and record
//   cache.Put(handle, bytes, n);                              // after reading them
//   cache.Update(handle, bytes, n);                           // after writing them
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
    if (n + kOverhead > m_capacity) return;
    // Full: whichever slots come first make room, rather than keep an order of use.
    while (m_bytes + n + kOverhead > m_capacity) Drop(m_slots.begin()->first);
    m_slots.emplace(handle, std::string(reinterpret_cast<const char*>(bytes), n));
    m_bytes += n + kOverhead;
  }

  // Replaces a slot the cache holds; one it does not hold stays out (a new record is read
  // no sooner for being cached when written).
  void Update(uint32_t handle, const unsigned char* bytes, size_t n) {
    if (m_slots.count(handle)) Put(handle, bytes, n);
  }

  void Drop(uint32_t handle) {
    auto it = m_slots.find(handle);
    if (it == m_slots.end()) return;
    m_bytes -= it->second.size() + kOverhead;
    m_slots.erase(it);
  }

  void Clear() {
    m_slots.clear();
    m_bytes = 0;
  }

 private:
  // What an entry costs beside its bytes: the map's node and the text's block.
  static constexpr size_t kOverhead = 64;

  std::unordered_map<uint32_t, std::string> m_slots;
  size_t m_bytes = 0;
  size_t m_capacity;
};

}  // namespace pkgstore_internal
