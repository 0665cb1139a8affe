// The message file: its path, numbered backups, the "colx.out" retry and wrapping.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "diagnostics/collector/collector.h"
#include "diagnostics/collector/internal/coll_state.h"
#include "platform/file.h"

using coll_internal::State;

namespace {

constexpr int32_t kMaxBackups = 9999;
constexpr const char* kDefaultName = "col.out";
constexpr const char* kRetryName = "colx.out";
constexpr const char* kDefaultWrapLines = "30000";

// Reads silently. present is false only when neither the variable nor the fallback gave a value. A
// value that is not a number reads as 0.
int32_t ReadNumber(const char* name, const char* fallback, bool* present = nullptr) {
  char* v = coll_getenv(name, kCollEnvSilent, fallback);
  if (present) *present = v != nullptr;
  int32_t n = v ? int32_t(std::strtol(v, nullptr, 10)) : 0;
  coll_free(v, __FILE__, __LINE__, "v");
  return n;
}

// Unset gives 5 backups with the outfile debug slot on, and 1 otherwise. Values of -10 or below
// keep their magnitude, capped at 9999 (-25 gives 25). Values from -9 to -1 give 0, and values
// above 9 give 9 (12 gives 9).
int32_t BackupCount() {
  bool present = false;
  int32_t v = ReadNumber("COLL_NUMOUTBAK", nullptr, &present);
  if (!present) return coll_debug().debug_levels[kCollDebugOutfile] ? 5 : 1;
  if (v <= -10) return v < -kMaxBackups ? kMaxBackups : -v;
  if (v < 0) return 0;
  return v > 9 ? 9 : v;
}

// Replaces the path's last character with k: "col.out" and 3 give "col.ou3", and 10 gives
// "col.ou10".
std::string Backup(const std::string& path, int32_t k) {
  return path.substr(0, path.size() - 1) + std::to_string(k);
}

// Deletes the oldest backup, then shifts the others up starting from the highest number so that
// none is overwritten. The current file becomes backup 1.
void Rotate(const std::string& path, int32_t n) {
  if (n <= 0 || path.empty()) return;
  platform::DeleteFile(Backup(path, n));
  for (int32_t k = n - 1; k >= 1; --k) platform::MoveFile(Backup(path, k), Backup(path, k + 1));
  platform::MoveFile(path, Backup(path, 1));
}

}  // namespace

// Joins out_dir, host name, version without its first character, server id and name: "C:\\work",
// "HOST1", "ybh", "S1" and "x" give "C:\\work\\HOST1_bh_S1_x". A null buffer returns one static
// buffer shared by every such call. The result is cut to kCollPathMax - 1 characters.
char* coll_outfile_path(char* buffer, const char* name) {
  static char library[kCollPathMax];
  char* out = buffer ? buffer : library;
  auto& st = State();
  std::string p;
  if (!st.out_dir.empty()) p += st.out_dir + "\\";
  if (!st.host_name.empty()) p += st.host_name + "_";
  if (!st.version.empty()) p += st.version.substr(1) + "_";
  if (!st.server_id.empty()) p += st.server_id + "_";
  if (name) p += name;
  if (p.size() >= kCollPathMax) p.resize(kCollPathMax - 1);
  std::memcpy(out, p.c_str(), p.size() + 1);
  return out;
}

// The backup count is read once, since a negative value means unread. The path is built only while
// empty, so name matters only on the first open or after a failure. The open file is closed before
// rotation so that it can be moved.
platform::File* coll_open_outfile(const char* name) {
  auto& st = State();
  if (st.backups < 0) st.backups = BackupCount();
  if (!st.path[0]) coll_outfile_path(st.path, name ? name : kDefaultName);
  if (st.file) st.file.reset();
  std::string path = st.path;
  Rotate(path, st.backups);
  auto file = std::make_unique<platform::File>();
  if (file->Create(path, platform::File::kText) == ERROR_SUCCESS) {
    st.file = std::move(file);
    return st.file.get();
  }
  // The failure is printed only once per state; the retry under colx.out stays silent.
  if (st.open_failures == 0) {
    std::printf("Cannot open the message output file %s\n", path.c_str());
    std::fflush(stdout);
  }
  // Clearing the path lets the retry build a new one from kRetryName. After a second failure the
  // function returns nullptr, and messages then go to the console.
  st.path[0] = '\0';
  ++st.open_failures;
  if (st.open_failures < 2) return coll_open_outfile(kRetryName);
  return nullptr;
}

platform::File* coll_outfile() { return State().file.get(); }

// The limit is read once from COLL_WRAPLINES, defaulting to 30000, and a negative value becomes 0,
// which never wraps. The counter is checked before it is incremented, so with a limit of 3 the
// fourth message wraps. The counter is cleared before the wrap message is logged, so that message
// is counted as the first in the new file.
int coll_log_wrap(platform::File** stream, const char* name, int32_t* counter) {
  auto& st = State();
  if (!st.file) return 0;
  if (st.wrap_limit < 0) {
    int32_t v = ReadNumber("COLL_WRAPLINES", kDefaultWrapLines);
    st.wrap_limit = v < 0 ? 0 : v;
  }
  if (!counter) return 0;
  int32_t c = (*counter)++;
  if (st.wrap_limit > 0 && c >= st.wrap_limit) {
    *counter = 0;
    st.file.reset();
    // A null name keeps the stored path, so the file reopens under the same name and the old one
    // rotates to backup 1.
    if (coll_open_outfile(name)) {
      char stamp[kCollTimestampMax];
      coll_log_message(nullptr, __FILE__, __LINE__, "i", "cgn5000", "       File wrapped -- %s\n",
                       coll_timestamp(stamp, 2));
    }
  }
  if (stream) *stream = st.file.get();
  return 0;
}
