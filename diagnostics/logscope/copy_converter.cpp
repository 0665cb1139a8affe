#include "diagnostics/logscope/copy_converter.h"

#include <cstring>
#include <utility>

#include "platform/errors.h"

namespace logscope {

namespace {

constexpr std::string_view kLineEnd = "\r\n";

// FNV-1a: keys are short, and a slot only needs them spread.
size_t KeyHash(std::string_view key) {
  uint64_t h = 14695981039346656037ull;
  for (unsigned char c : key) h = (h ^ c) * 1099511628211ull;
  return size_t(h ^ (h >> 32));
}

char* Append(char* at, std::string_view piece) {
  std::memcpy(at, piece.data(), piece.size());
  return at + piece.size();
}

// The dated line of `parts` at `at`; its end is returned.
char* PutDated(char* at, const LineConverter::Parts& parts) {
  *at++ = '(';
  at = Append(at, parts.stamp);
  *at++ = '-';
  *at++ = '{';
  at = Append(at, parts.thread);
  if (parts.closed) {
    *at++ = '}';
    at = Append(at, parts.rest);
  }
  return at;
}

// Where the keys of a dated line are sought: after "(", the stamp and "-{", which hold no
// brace and no quote.
size_t DatedHead(const LineConverter::Parts& parts) { return 3 + parts.stamp.size(); }

}  // namespace

CopyConverter::CopyConverter(TraceLogIndex& index, Sink sink)
    : m_index(index), m_sink(std::move(sink)), m_block(new char[kBlock]) {}

DWORD CopyConverter::Line(std::string_view raw) {
  if (raw.empty()) return ERROR_SUCCESS;
  LineConverter::Parts parts;
  if (!m_conv.Split(raw, &parts)) {
    m_position += int64_t(raw.size() + kLineEnd.size());
    if (DWORD rc = Put(raw); rc != ERROR_SUCCESS) return rc;
    return Put(kLineEnd);
  }
  if (parts.newStamp) {
    auto [entry, added] = m_index.positions.emplace(std::string(parts.stamp), m_position);
    if (added) m_index.stamps.push_back(entry->first);
  }
  size_t size = parts.Size();
  size_t whole = size + kLineEnd.size();
  m_position += int64_t(whole);
  if (whole > kBlock) {
    m_long.resize(whole);
    char* end = PutDated(m_long.data(), parts);
    std::memcpy(end, kLineEnd.data(), kLineEnd.size());
    EnterKeys(TakeKeys(std::string_view(m_long).substr(0, size), DatedHead(parts)));
    return Put(m_long);
  }
  if (kBlock - m_used < whole) {
    if (DWORD rc = Flush(); rc != ERROR_SUCCESS) return rc;
  }
  char* line = m_block.get() + m_used;
  char* end = PutDated(line, parts);
  EnterKeys(TakeKeys(std::string_view(line, size), DatedHead(parts)));
  std::memcpy(end, kLineEnd.data(), kLineEnd.size());
  m_used += whole;
  return ERROR_SUCCESS;
}

DWORD CopyConverter::Finish() { return Flush(); }

DWORD CopyConverter::Put(std::string_view bytes) {
  if (kBlock - m_used < bytes.size()) {
    if (DWORD rc = Flush(); rc != ERROR_SUCCESS) return rc;
    if (bytes.size() > kBlock) return m_sink(bytes);
  }
  std::memcpy(m_block.get() + m_used, bytes.data(), bytes.size());
  m_used += bytes.size();
  return ERROR_SUCCESS;
}

DWORD CopyConverter::Flush() {
  if (m_used == 0) return ERROR_SUCCESS;
  DWORD rc = m_sink(std::string_view(m_block.get(), m_used));
  m_used = 0;
  return rc;
}

void CopyConverter::EnterKeys(const LineKeys& keys) {
  // The same keys as the line before change nothing in the map.
  if (m_haveKeys && keys.routine == m_lastRoutine && keys.title == m_lastTitle) return;
  m_lastRoutine.assign(keys.routine);
  m_lastTitle.assign(keys.title);
  m_haveKeys = true;
  // An empty key would match every line; it is not offered. The title comes second, so a
  // key that is both ends as a title.
  if (!keys.routine.empty()) Enter(keys.routine, kRoutineCategory);
  if (!keys.title.empty()) Enter(keys.title, kTitleCategory);
}

void CopyConverter::Enter(std::string_view key, std::string_view category) {
  KeySlot& slot = m_slots[KeyHash(key) % m_slots.size()];
  if (!slot.category || slot.key != key) {
    slot.key.assign(key);
    slot.category = &m_index.categories[slot.key];  // entries stay where they are as the map grows
  }
  if (*slot.category != category) slot.category->assign(category);
}

}  // namespace logscope
