/*
 * Implements the base services over a few process-wide states, each behind its own mutex.
 * Once-gates are atomic words, and callers that find a gate running wait on one shared condition
 * variable. Settings come from the process environment, else from a merged map of the environment
 * files loaded lazily, and returned texts are interned. Process areas are built under their
 * block's gate and their term routines run in reverse at exit; thread areas hang off a pthread key
 * made once per block.
 */
#include "runtime/yrs/bss1.h"

#include <strings.h>

#include <optional>

#include <condition_variable>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "platform/clock.h"
#include "platform/environment.h"
#include "platform/path.h"
#include "platform/strings.h"
#include "runtime/yrs/internal.h"

namespace {

// ---- once-gates

std::mutex g_onceMutex;
std::condition_variable g_onceDone;

// Wakes every caller waiting on any gate, and each one rechecks its own gate. Taking and releasing
// the mutex first means any waiter that tested its gate under it is already blocked in wait, so
// the notify is not lost.
void WakeOnceWaiters() {
  { std::lock_guard<std::mutex> lock(g_onceMutex); }
  g_onceDone.notify_all();
}

// ---- settings

std::mutex g_envMutex;
bool g_filesLoaded = false;
std::map<std::string, std::string, platform::LessNoCase> g_fileValues;
// Every text handed out stays alive: callers keep the pointers.
std::set<std::string> g_interned;

// Equal texts share one set node, and set nodes never move, so the pointer stays valid for the
// life of the process.
const char* Intern(const std::string& value) { return g_interned.insert(value).first->c_str(); }

void ReadEnvFile(const std::string& path, std::map<std::string, std::string, platform::LessNoCase>& out) {
  std::ifstream in(platform::ResolvePath(path));
  std::string line;
  while (std::getline(in, line)) {
    std::string_view text = line;
    while (!text.empty() && (text.back() == '\r' || text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
    std::string_view trimmed = platform::TrimBlanks(text);
    if (trimmed.empty() || trimmed[0] == '*' || trimmed[0] == '#') continue;
    size_t eq = trimmed.find('=');
    if (eq == std::string_view::npos) continue;
    std::string_view name = platform::TrimBlanks(trimmed.substr(0, eq));
    if (name.empty()) continue;
    // The value is everything after the first '=', blanks included: "BSS_TEST_C=c=d" gives "c=d".
    // A later line for the same name replaces the earlier one.
    out[std::string(name)] = std::string(trimmed.substr(eq + 1));
  }
}

// The caller holds g_envMutex. The flag is set before reading, so a missing or unreadable file is
// not tried again until a reload.
void LoadFilesLocked() {
  if (g_filesLoaded) return;
  g_filesLoaded = true;
  g_fileValues.clear();
  std::optional<std::string> list = platform::GetEnvironmentValue("YRS_ENVFILE");
  if (!list) return;
  std::string_view rest = *list;
  while (!rest.empty()) {
    size_t semi = rest.find(';');
    std::string_view item = platform::TrimBlanks(rest.substr(0, semi));
    rest = semi == std::string_view::npos ? std::string_view() : rest.substr(semi + 1);
    if (item.empty()) continue;
    // Each file goes to its own map first, so the last line wins inside a file while the merge
    // below keeps the first file's value.
    std::map<std::string, std::string, platform::LessNoCase> values;
    ReadEnvFile(std::string(item), values);
    for (auto& [k, v] : values) g_fileValues.emplace(k, v);  // an earlier file wins
  }
}

// ---- resolvers

std::mutex g_termMutex;
std::vector<std::pair<void (*)(void*), void*>> g_processTerms;

// The list is taken out under the lock and run without it, last registered first, so a term
// routine that resolves another block cannot deadlock on g_termMutex.
void RunProcessTerms() {
  std::vector<std::pair<void (*)(void*), void*>> terms;
  {
    std::lock_guard<std::mutex> lock(g_termMutex);
    terms.swap(g_processTerms);
  }
  for (auto it = terms.rbegin(); it != terms.rend(); ++it) it->first(it->second);
}

struct ProcessInit {
  BSS1_ControlBlock* block;
};

// Runs under the block's gate. The area is published last with a release store, so a reader on the
// fast path of BSS1_ResolveProcess sees it only after init has run.
void InitProcessBlock(void* arg) {
  BSS1_ControlBlock* block = static_cast<ProcessInit*>(arg)->block;
  void* data = std::calloc(1, block->size > 0 ? size_t(block->size) : 1);
  if (!data) return;  // the gate closes; every caller gets null
  if (block->init) block->init(data);
  if (block->term) {
    static std::once_flag atExit;
    std::call_once(atExit, [] { std::atexit(RunProcessTerms); });
    std::lock_guard<std::mutex> lock(g_termMutex);
    g_processTerms.emplace_back(block->term, data);
  }
  __atomic_store_n(&block->data, data, __ATOMIC_RELEASE);
}

// A thread's area sits behind this header, so the key's destructor finds its term routine.
struct ThreadSlot {
  BSS1_ControlBlock* block;
  // The slot is allocated as offsetof(data) plus the area size, so this one-byte array only marks
  // where an aligned area starts.
  alignas(std::max_align_t) unsigned char data[1];
};

void EndThreadSlot(void* value) {
  auto* slot = static_cast<ThreadSlot*>(value);
  if (slot->block->term) slot->block->term(slot->data);
  std::free(slot);
}

void MakeThreadKey(void* arg) {
  auto* block = static_cast<BSS1_ControlBlock*>(arg);
  pthread_key_t key;
  // The key is stored plus one, because a pthread key may itself be 0. Stored this way, 0 always
  // means no key, and a failed create leaves 0, so the resolver returns null.
  if (pthread_key_create(&key, EndThreadSlot) == 0) __atomic_store_n(&block->key, uintptr_t(key) + 1, __ATOMIC_RELEASE);
}

}  // namespace

namespace yrs::detail {
void ReloadEnvironmentFiles() {
  std::lock_guard<std::mutex> lock(g_envMutex);
  g_filesLoaded = false;
  LoadFilesLocked();
}
}  // namespace yrs::detail

extern "C" {

// Gate values: 0 free, 1 running, -1 done. Only the caller whose compare-exchange moves 0 to 1
// runs the routine. The others sleep until the gate is no longer 1, then loop: they return on -1,
// or race again on 0 after a throw.
int BSS1_InitializeOnce(BSS1_OnceGate* gate, void (*routine)(void*), void* argument, const char*, int) {
  for (;;) {
    int state = __atomic_load_n(gate, __ATOMIC_ACQUIRE);
    if (state < 0) return 0;
    int expected = 0;
    if (state == 0 && __atomic_compare_exchange_n(gate, &expected, 1, false, __ATOMIC_ACQ_REL, __ATOMIC_ACQUIRE)) {
      try {
        if (routine) routine(argument);
      } catch (...) {
        __atomic_store_n(gate, 0, __ATOMIC_RELEASE);
        WakeOnceWaiters();
        throw;
      }
      __atomic_store_n(gate, -1, __ATOMIC_RELEASE);
      WakeOnceWaiters();
      return 0;
    }
    std::unique_lock<std::mutex> lock(g_onceMutex);
    g_onceDone.wait(lock, [gate] { return __atomic_load_n(gate, __ATOMIC_ACQUIRE) != 1; });
  }
}

int BSS1_InitializeLock(BSS1_Lock* lock) {
  if (!lock) return 22;
  pthread_mutexattr_t attr;
  pthread_mutexattr_init(&attr);
  pthread_mutexattr_settype(&attr, PTHREAD_MUTEX_RECURSIVE);
  int rc = pthread_mutex_init(&lock->mutex, &attr);
  pthread_mutexattr_destroy(&attr);
  return rc;
}
int BSS1_GetLock(BSS1_Lock* lock) { return lock ? pthread_mutex_lock(&lock->mutex) : 22; }
int BSS1_ReleaseLock(BSS1_Lock* lock) { return lock ? pthread_mutex_unlock(&lock->mutex) : 22; }
int BSS1_DestroyLock(BSS1_Lock* lock) { return lock ? pthread_mutex_destroy(&lock->mutex) : 22; }

const char* BSS1_GetEnv(const char* name, const char* defaultValue) {
  if (!name || !*name) return defaultValue;
  std::lock_guard<std::mutex> lock(g_envMutex);
  // The process environment is asked first on every call, so the files are only loaded once a name
  // misses there.
  if (std::optional<std::string> v = platform::GetEnvironmentValue(name)) return Intern(*v);
  LoadFilesLocked();
  auto it = g_fileValues.find(name);
  if (it != g_fileValues.end()) return Intern(it->second);
  return defaultValue;
}

time_t BSS1_GetTime(struct timespec* out) {
  platform::Clock& clock = platform::GetClock();
  struct timespec now {};
  if (clock.IsRealTime()) {
    clock_gettime(CLOCK_REALTIME, &now);
  } else {
    now.tv_sec = time_t(clock.WallSeconds());
  }
  if (out) *out = now;
  return now.tv_sec;
}

void BSS1_Sleep(unsigned seconds) { platform::GetClock().SleepMs(uint64_t(seconds) * 1000); }

int BSS1_Tokenize(char** cursor, int* remaining, char** token, int* tokenLength, const char* delimiters) {
  if (tokenLength) *tokenLength = 0;
  if (!cursor || !*cursor || !remaining || !token || !tokenLength) return 1;
  if (!delimiters) delimiters = "";
  char* p = *cursor;
  // A negative remaining counts as 0, so the call returns 1 at once. Example: "abc;def" with 5
  // yields "abc" (cursor at "def", remaining 1), then "d", then returns 1.
  char* end = p + (*remaining > 0 ? *remaining : 0);
  auto isDelimiter = [delimiters](char c) { return std::strchr(delimiters, c) != nullptr; };
  while (p < end && *p && isDelimiter(*p)) ++p;
  if (p >= end || !*p) {
    *cursor = p;
    *remaining = int(end - p);
    return 1;
  }
  char* start = p;
  while (p < end && *p && !isDelimiter(*p)) ++p;
  *token = start;
  *tokenLength = int(p - start);
  if (p < end && *p) ++p;  // past the one delimiter that ended the token
  *cursor = p;
  *remaining = int(end - p);
  return 0;
}

int BSS1_Match(const char* a, const char* b, int length) {
  if (length <= 0) return 0;
  if (!a || !b) return a == b ? 0 : 1;
  return strncasecmp(a, b, size_t(length)) == 0 ? 0 : 1;
}

void* BSS1_ResolveProcess(BSS1_ControlBlock* block, const char* file, int line) {
  if (!block) return nullptr;
  if (void* data = __atomic_load_n(&block->data, __ATOMIC_ACQUIRE)) return data;
  ProcessInit init{block};
  // If calloc failed, the gate still ends done with data null, so this call and every later one
  // return null without retrying.
  BSS1_InitializeOnce(&block->gate, InitProcessBlock, &init, file, line);
  return __atomic_load_n(&block->data, __ATOMIC_ACQUIRE);
}

void* BSS1_ResolveThread(BSS1_ControlBlock* block, const char* file, int line) {
  if (!block) return nullptr;
  if (!BSS1_ONCE_DONE(block->gate)) BSS1_InitializeOnce(&block->gate, MakeThreadKey, block, file, line);
  uintptr_t key = __atomic_load_n(&block->key, __ATOMIC_ACQUIRE);
  if (!key) return nullptr;
  auto k = pthread_key_t(key - 1);
  if (auto* slot = static_cast<ThreadSlot*>(pthread_getspecific(k))) return slot->data;
  size_t size = block->size > 0 ? size_t(block->size) : 1;
  auto* slot = static_cast<ThreadSlot*>(std::calloc(1, offsetof(ThreadSlot, data) + size));
  if (!slot) return nullptr;
  slot->block = block;
  pthread_setspecific(k, slot);
  if (block->init) block->init(slot->data);
  return slot->data;
}

}  // extern "C"
