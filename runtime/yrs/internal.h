// Pieces the library's own files share.
#pragma once

#include <cstdint>
#include <mutex>
#include <unordered_map>

namespace yrs::detail {

// Reloads the environment files (next BSS1_GetEnv reads them again).
void ReloadEnvironmentFiles();

// Handle numbers for the alias table and the resource registry: nonzero, counting up and
// wrapping, skipping numbers still in use, so a released number comes back only after
// about 2^32 further handles.
template <class Entry>
class HandleTable {
 public:
  uint32_t Add(Entry entry) {
    do {
      ++m_next;
    } while (m_next == 0 || m_entries.count(m_next));
    m_entries.emplace(m_next, std::move(entry));
    return m_next;
  }
  Entry* Find(uint32_t handle) {
    auto it = m_entries.find(handle);
    return it == m_entries.end() ? nullptr : &it->second;
  }
  bool Remove(uint32_t handle) { return m_entries.erase(handle) != 0; }

 private:
  std::unordered_map<uint32_t, Entry> m_entries;
  uint32_t m_next = 0;
};

}  // namespace yrs::detail
