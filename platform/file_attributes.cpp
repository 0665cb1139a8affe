/*
 * Keeps Windows attribute bits that a POSIX file cannot hold in a text store under the local root,
 * one line per file keyed by device and inode, so the bits follow a file across a rename on the
 * same drive. Both public calls take g_mutex, reload the store through RefreshLocked when it
 * changed on disk, then read or update the map; a store rewrites the whole file.
 */
#include "platform/internal/file_attributes.h"

#include <sys/stat.h>

#include <cstdio>
#include <map>
#include <mutex>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "platform/file.h"
#include "platform/root.h"

namespace platform::internal {

namespace {

using Key = std::pair<uint64_t, uint64_t>;  // device, inode

// Bits always taken from the live file, never from the store. Example: derived DIRECTORY with
// stored HIDDEN|READONLY gives DIRECTORY|HIDDEN.
constexpr DWORD kDerivedBits = FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_DIRECTORY;

std::recursive_mutex g_mutex;
std::string g_loadedFrom;
struct timespec g_loadedTime {};
off_t g_loadedSize = -1;
std::map<Key, DWORD> g_bits;

std::string StorePath() { return (LocalRoot() / "attributes.txt").string(); }

// Reads the store again only when it changed (another process may write it).
void RefreshLocked(const std::string& path) {
  struct stat st {};
  // No store file means an empty map, and size -1 makes the next successful stat read the file.
  if (::stat(path.c_str(), &st) != 0) {
    g_bits.clear();
    g_loadedFrom = path;
    g_loadedSize = -1;
    return;
  }
  if (path == g_loadedFrom && st.st_size == g_loadedSize && st.st_mtim.tv_sec == g_loadedTime.tv_sec &&
      st.st_mtim.tv_nsec == g_loadedTime.tv_nsec)
    return;
  g_bits.clear();
  std::vector<std::string> lines;
  ReadTextLines(path, lines);
  for (const std::string& line : lines) {
    std::istringstream in(line);
    uint64_t dev = 0, ino = 0;
    DWORD bits = 0;
    // Each line is "dev ino hexbits"; a malformed line is skipped and a later line for the same
    // key wins.
    if (in >> dev >> ino >> std::hex >> bits) g_bits[{dev, ino}] = bits;
  }
  g_loadedFrom = path;
  g_loadedSize = st.st_size;
  g_loadedTime = st.st_mtim;
}

}  // namespace

DWORD StoredAttributes(const struct stat& st, DWORD derived) {
  std::lock_guard lock(g_mutex);
  std::string path = StorePath();
  RefreshLocked(path);
  auto it = g_bits.find({uint64_t(st.st_dev), uint64_t(st.st_ino)});
  if (it == g_bits.end()) return derived;
  return (derived & kDerivedBits) | (it->second & ~kDerivedBits);
}

void StoreAttributes(const struct stat& st, DWORD attributes) {
  std::lock_guard lock(g_mutex);
  std::string path = StorePath();
  RefreshLocked(path);
  g_bits[{uint64_t(st.st_dev), uint64_t(st.st_ino)}] = attributes & ~(kDerivedBits | FILE_ATTRIBUTE_NORMAL);
  std::vector<std::string> lines;
  for (const auto& [key, bits] : g_bits) {
    char line[64];
    // The longest line is 20+1+20+1+8 = 50 characters, within the 64-byte buffer.
    std::snprintf(line, sizeof line, "%llu %llu %x", (unsigned long long)key.first, (unsigned long long)key.second,
                  unsigned(bits));
    lines.push_back(line);
  }
  RewriteTextFile(path, lines);
  g_loadedFrom.clear();  // our own write: read it again next time
}

}  // namespace platform::internal
