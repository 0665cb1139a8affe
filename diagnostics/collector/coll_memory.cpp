// The guarded allocator: blocks of size + 4 rounded up to 16, optionally zero-filled; a
// failure ends the process with exit code 4.
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>

#include "diagnostics/collector/collector.h"
#include "diagnostics/collector/internal/coll_state.h"
#include "platform/environment.h"

namespace {

// When null, blocks come from std::malloc.
void* (*g_allocate)(size_t) = nullptr;

constexpr int kAllocationFailureExit = 4;

}  // namespace

void coll_set_allocator(void* (*allocate)(size_t)) { g_allocate = allocate; }

void* coll_malloc(size_t size, const char* source_file, int line, const char* expression) {
  auto& st = coll_internal::State();
  // 0xFFFF means COLL_ZEROMEM has not been read yet. A setting of 65535 is stored as 0 so that the
  // marker is never kept. Only a value of 1 turns on zero-filling.
  if (st.zero_fill == 0xFFFF) {
    // Read directly: coll_getenv allocates through here.
    std::optional<std::string> v = platform::GetEnvironmentValue("COLL_ZEROMEM");
    long n = v ? std::strtol(v->c_str(), nullptr, 10) : 0;
    st.zero_fill = uint16_t(n == 65535 ? 0 : n);
  }
  // The size is size + 4 rounded up to a multiple of 16: 10 gives 16 and 13 gives 32. A size so
  // large that the sum wraps around gives a smaller rounded value, which is treated as a failed
  // allocation.
  size_t rounded = (size + 19) / 16 * 16;
  void* block = rounded < size ? nullptr : (g_allocate ? g_allocate(rounded) : std::malloc(rounded));
  // Level 's' echoes and flushes the message before the process exits.
  if (!block) {
    coll_log_message(nullptr, nullptr, 0, "s", "utm5400", "Memory allocation error at:%s.%d - %s for %d bytes \n",
                     source_file ? source_file : "", line, expression ? expression : "", int(size));
    std::exit(kAllocationFailureExit);
  }
  if (st.zero_fill == 1) std::memset(block, 0, rounded);
  return block;
}

void coll_free(void* block, const char*, int, const char*) { std::free(block); }
