// Reading a whole file and expanding a program's arguments: argument files ("-filein path"
// or "@path", nested up to ten files) and the debug argument ("-ddd...").
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "diagnostics/collector/collector.h"
#include "diagnostics/collector/internal/coll_state.h"
#include "platform/file.h"
#include "platform/strings.h"

namespace {

// Counts every file expanded in one call, nested or side by side, not the depth. A chain of ten
// files passes; an eleventh file ends the program.
constexpr int kMaxArgumentFiles = 10;
constexpr int kTooManyFilesExit = 15;
constexpr int kUnreadableFileExit = 95;

// Length of the list last returned by coll_expand_args, read through coll_expanded_count.
int g_expanded_count = 0;

bool IsSeparator(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// Maps the platform's file errors to errno values for the log line; any other error becomes EIO.
int ErrnoFor(DWORD error) {
  switch (error) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND: return ENOENT;
    case ERROR_ACCESS_DENIED: return EACCES;
    default: return EIO;
  }
}

[[noreturn]] void Unreadable(const char* path, int err) {
  coll_log_message(nullptr, __FILE__, __LINE__, "e", "utf0010", "Include file \"%s\" errno=%i %s\n",
                   path ? path : "<unknown>", err, std::strerror(err));
  std::exit(kUnreadableFileExit);
}

// The text of an argument file: an empty file has no words; one that cannot be read ends
// the program.
char* ArgumentFileText(const char* path) {
  if (!path || !*path) Unreadable(path && *path ? path : nullptr, ENOENT);
  uint64_t size = 0;
  DWORD err = platform::GetFileSize(path, size);
  if (err != ERROR_SUCCESS) Unreadable(path, ErrnoFor(err));
  if (platform::DirectoryExists(path)) Unreadable(path, EISDIR);
  // Handled here because coll_read_file returns null for zero bytes, which would otherwise end the
  // program.
  if (size == 0) return coll_strdup("");
  char* text = coll_read_file(path, nullptr, nullptr);
  if (!text) Unreadable(path, EIO);
  return text;
}

}  // namespace

namespace coll_internal {

// Splits text in place: each word points into text, with its end overwritten by a NUL, so text
// must outlive words. A quote opens a word only at a word's start and needs no separator after it,
// so x "y"z gives x, y and z.
void SplitWords(char* text, std::vector<char*>& words) {
  char* p = text;
  while (*p) {
    while (IsSeparator(*p)) ++p;
    if (!*p) break;
    if (*p == '"' || *p == '\'') {
      char quote = *p++;
      char* word = p;
      char* close = std::strchr(p, quote);
      // The separator that ended the first piece of a quoted word becomes a blank.
      for (char* s = word; *s && s != close; ++s) {
        // Only that one separator changes: a quoted a-tab-b-tab-c becomes a-blank-b-tab-c.
        if (IsSeparator(*s)) {
          *s = ' ';
          break;
        }
      }
      if (close) {
        *close = '\0';
        p = close + 1;
      } else {
        // An unclosed quote takes the rest of the text as its word.
        p += std::strlen(p);
      }
      words.push_back(word);
      continue;
    }
    char* word = p;
    while (*p && !IsSeparator(*p)) ++p;
    // The separator ending the word becomes its terminator; at the end of text the existing NUL
    // serves.
    if (*p) *p++ = '\0';
    words.push_back(word);
  }
}

}  // namespace coll_internal

char* coll_read_file(const char* path, char** buffer, long* size) {
  // Cleared first so every null return leaves it null. Empty files, directories, and files that
  // cannot be sized or opened all give null.
  if (buffer) *buffer = nullptr;
  if (!path || !*path) return nullptr;
  uint64_t bytes = 0;
  if (platform::GetFileSize(path, bytes) != ERROR_SUCCESS || bytes == 0 || platform::DirectoryExists(path))
    return nullptr;
  platform::File f;
  if (f.OpenRead(path, platform::File::kText) != ERROR_SUCCESS) return nullptr;
  if (size) *size = long(bytes);
  // Three bytes past the size: the copy takes at most size + 1 characters plus the terminator, so
  // a text-mode read of a different length still fits.
  char* out = static_cast<char*>(coll_malloc(size_t(bytes) + 3, __FILE__, __LINE__, "size+3"));
  std::string text;
  // A failed read returns an empty string rather than null, and *buffer stays null.
  if (f.ReadAll(text) != ERROR_SUCCESS) {
    int err = EIO;
    coll_log_short('w', "ufl1025", "read() returned -1. errno=%d %s\n", err, std::strerror(err));
    out[0] = '\0';
    return out;
  }
  size_t n = std::min<size_t>(text.size(), size_t(bytes) + 1);
  std::memcpy(out, text.data(), n);
  out[n] = '\0';
  if (buffer) *buffer = out;
  return out;
}

char** coll_expand_args(int count, char** vector) {
  // A non-positive count gives an empty list.
  std::vector<char*> list(vector, vector + (count > 0 ? count : 0));
  char** allocated = nullptr;
  bool changed = false;
  int files = 0;
  // Each change makes a new list, as a caller may hold the previous one.
  auto rebuild = [&](const std::vector<char*>& next, int extra) {
    size_t n = next.size();
    char** fresh = static_cast<char**>(
        coll_malloc((n + 2 + size_t(extra)) * sizeof(char*), __FILE__, __LINE__, "Words(argc+i+2)"));
    for (size_t k = 0; k < n; ++k) fresh[k] = next[k];
    fresh[n] = nullptr;
    coll_free(allocated, __FILE__, __LINE__, "Words");
    allocated = fresh;
    changed = true;
  };
  // i does not advance after a change, so words taken from a file are scanned in turn. Nested
  // argument files and debug arguments inside files are expanded too.
  for (size_t i = 0; i < list.size();) {
    const char* a = list[i];
    // Only the first four characters are compared, ignoring case, so -dDdfe matches and -ddx does
    // not.
    if (a && std::strlen(a) >= 4 && platform::EqualsNoCase(std::string_view(a, 4), "-ddd")) {
      coll_set_debug(a);
      list.erase(list.begin() + long(i));
      rebuild(list, 0);
      continue;
    }
    bool filein = a && platform::EqualsNoCase(a, "-filein");
    if (filein || (a && a[0] == '@')) {
      // -filein takes the next argument as its path, and both are removed; @path takes the rest of
      // its own argument.
      const char* path = filein ? (i + 1 < list.size() ? list[i + 1] : nullptr) : a + 1;
      if (filein && !path) Unreadable(nullptr, ENOENT);
      if (++files > kMaxArgumentFiles) {
        coll_log_message(nullptr, __FILE__, __LINE__, "e", "utf0015", "Nested file %s exceded max of 10 files\n",
                         path);
        std::exit(kTooManyFilesExit);
      }
      char* text = ArgumentFileText(path);  // stays allocated: the words point into it
      coll_internal::State().lasting.push_back(text);
      std::vector<char*> words;
      coll_internal::SplitWords(text, words);
      list.erase(list.begin() + long(i), list.begin() + long(i) + (filein ? 2 : 1));
      list.insert(list.begin() + long(i), words.begin(), words.end());
      rebuild(list, 0);
      continue;
    }
    ++i;
  }
  // Even with no change, the caller gets a new null-terminated copy rather than its own vector.
  if (!changed) {
    allocated = static_cast<char**>(coll_malloc((list.size() + 1) * sizeof(char*), __FILE__, __LINE__, "Words(argc+1)"));
    for (size_t k = 0; k < list.size(); ++k) allocated[k] = list[k];
    allocated[list.size()] = nullptr;
  }
  g_expanded_count = int(list.size());
  // The list of the previous call is replaced, unless it is what was expanded now.
  char**& previous = coll_internal::State().expanded;
  if (previous != vector) coll_free(previous, __FILE__, __LINE__, "Words");
  previous = allocated;
  return allocated;
}

int coll_expanded_count() { return g_expanded_count; }
