// The message log: header (id, level letter, time, source position, context) and text, to
// the message file, to standard output, and echoed to standard error.
#include <cctype>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "diagnostics/collector/collector.h"
#include "diagnostics/collector/internal/coll_state.h"

using coll_internal::State;

namespace {

// Headers longer than this are cut after every part has been added, so the context is the first
// part to be lost.
constexpr size_t kHeaderMax = 87;
// The long form keeps at most this many characters of text; the short form keeps kShortTextMax.
constexpr size_t kLongTextMax = 7000;
constexpr size_t kShortTextMax = 4000;
constexpr const char* kFormatError = " *** vsprintf error **** ";

// Defaults for one message. The level letter adjusts them first, and then each option letter can
// override them.
struct Flags {
  bool echo = false;     // L: standard error too
  bool flush = false;    // F
  bool time = false;     // T
  bool position = true;  // P
  bool header = true;
  bool keepCase = false;
};

// Appends "(HHMMSS) ". For example, 22:13:20 gives "(221320) ", which is 9 characters and fits the
// 16-byte buffer.
void AppendTime(std::string& h) {
  std::time_t now = coll_now();
  std::tm* tm = coll_localtime(&now);
  char t[16];
  std::snprintf(t, sizeof t, "(%02d%02d%02d) ", tm->tm_hour, tm->tm_min, tm->tm_sec);
  h += t;
}

void Upper(std::string& s) {
  for (char& c : s) c = char(std::toupper(static_cast<unsigned char>(c)));
}

// The buffer holds max characters plus the terminator. vsnprintf returns the full length it
// wanted, so the text is cut to min(n, max): 8000 characters with max 7000 keep 7000. An empty
// result (n == 0), a format error or a null format all give kFormatError.
std::string Format(size_t max, const char* format, va_list args) {
  std::string text(max + 1, '\0');
  int n = format ? std::vsnprintf(text.data(), text.size(), format, args) : -1;
  if (n <= 0) return kFormatError;
  text.resize(std::min(size_t(n), max));
  return text;
}

// The levels both forms read alike: what they show and where the message goes. 'T' and 'H'
// are each form's own.
void CommonLevel(char level, Flags& f, char& shown) {
  // Only 'E' and 'S' both echo and flush. 'A' echoes but shows as 'I'. Any other letter not listed
  // echoes without flushing.
  switch (level) {
    case 'I':
    case 'W':
      break;
    case 'E':
    case 'S':
      f.echo = f.flush = true;
      break;
    case 'A':
      shown = 'I';
      f.echo = true;
      break;
    case '-':
    case '\0':
      f.header = false;
      break;
    default:
      f.echo = true;
  }
}

// Level '@' of both forms: the message id becomes the prefix of console lines, and nothing
// is logged.
int SetConsolePrefix(const char* message_id) {
  // A null id clears the prefix.
  State().console_prefix = message_id ? message_id : "";
  return 0;
}

// Counts the message against the file's wrap limit; with no file there is nothing to flush.
void CountForWrap(Flags& f, int32_t* counter) {
  // With a file open, the count can trigger a wrap that reopens the file, so the message being
  // built lands in the new file.
  auto& st = State();
  if (!st.file) f.flush = false;
  else coll_log_wrap(nullptr, nullptr, counter);
}

size_t WriteAll(FILE* f, const std::string& s) { return std::fwrite(s.data(), 1, s.size(), f); }

// Step 5 and 8 of both forms: where the message goes, what the call returns.
int Emit(Flags f, const std::string& header, std::string text) {
  auto& st = State();
  if (text.empty() || text.back() != '\n') text.push_back('\n');
  std::string line = header + text;
  int written = 0;
  bool wrote = false;
  if (st.file) {
    written = st.file->Write(line) == ERROR_SUCCESS ? int(line.size()) : 0;
    wrote = true;
  } else if (!f.echo) {
    written = int(WriteAll(stdout, st.console_prefix + line));
    wrote = true;
  }
  if (wrote && written == 0) {
    std::string marked = "+ " + line;
    int n = int(WriteAll(stderr, marked));
    std::fflush(stderr);
    return n;
  }
  // The file is flushed only after a successful write, because a failed write returns earlier.
  if (st.file && f.flush) st.file->Flush();
  if (f.echo) {
    WriteAll(stderr, line);
    std::fflush(stderr);
  }
  // Returns the line's length (header, text and '\n') when it was written, and 1 when it went only
  // to standard error.
  return wrote ? written : 1;
}

}  // namespace

int coll_log_message(const char* context, const char* source_file, int line, const char* options,
                     const char* message_id, const char* format, ...) {
  Flags f;
  const char* id = message_id;
  // An id that is null, empty or starts with a space suppresses the header. A leading '.' is
  // skipped, so ".abc" shows as "ABC".
  if (!id || !*id || *id == ' ') f.header = false;
  else if (*id == '.') ++id;

  // The first option letter, uppercased, is the level. With no options the level is 'T'. The
  // remaining letters are modifiers.
  char level = options && *options ? char(std::toupper(static_cast<unsigned char>(options[0]))) : 'T';
  const char* letters = options && *options ? options + 1 : "";
  const bool preformatted = level == 'X';
  // For 'X', format is already a full message: its eighth character is the level, its first 9
  // characters join the header after the id, and the text starts at format + 9.
  if (preformatted) level = format && std::strlen(format) >= 8 ? char(std::toupper(static_cast<unsigned char>(format[7]))) : '\0';
  if (level == '@') return SetConsolePrefix(message_id);
  char shown = level;
  switch (level) {
    case 'T':
      f.flush = f.time = true;
      break;
    // A digit after 'H' picks the debug slot, so "H3" checks slot 3 while plain "H" checks the
    // general slot. An unset slot drops the message and returns 1.
    case 'H': {
      int slot = kCollDebugGeneral;
      if (*letters >= '0' && *letters <= '9') slot = *letters - '0';
      if (!coll_debug().debug_levels[slot]) return 1;
      shown = 'T';
      f.flush = f.time = true;
      break;
    }
    default:
      CommonLevel(level, f, shown);
  }
  // Uppercase letters turn a flag off and lowercase letters turn it on. '-' drops the message with
  // 0 before it is counted for wrapping, and '*' aborts the process.
  for (const char* p = letters; *p; ++p) {
    switch (*p) {
      case 'F': f.flush = false; break;
      case 'f': f.flush = true; break;
      case 'H': f.header = false; break;
      case 'h': f.header = true; break;
      case 'L': f.echo = false; break;
      case 'l': f.echo = true; break;
      case 'P': f.position = false; break;
      case 'p': f.position = true; break;
      case 'T': f.time = false; break;
      case 't': f.time = true; break;
      case 'u': f.keepCase = true; break;
      case '-': return 0;
      case '*': std::abort();
      default: break;
    }
  }

  // Only messages that passed every filter above are counted.
  CountForWrap(f, &State().wrap_long);

  std::string header;
  if (f.header) {
    header = id ? id : "";
    if (preformatted) header.append(format, std::min<size_t>(9, std::strlen(format)));
    else header += std::string(1, shown) + " ";
    if (f.time) AppendTime(header);
    if (f.position && source_file && *source_file) {
      char base[kCollPathMax] = "";
      if (coll_split_path(source_file, nullptr, nullptr, base, nullptr, nullptr)) {
        header += base;
        header += "(" + std::to_string(line) + ") ";
      }
    }
    // Uppercasing covers the id, level, time and position. The context is added afterwards and
    // keeps its case. 'u' leaves the whole header as given.
    if (!f.keepCase) Upper(header);
    // The context is shown only while the context debug slot is on.
    if (context && coll_debug().debug_levels[kCollDebugContext]) header += std::string(context) + " ";
    if (header.size() > kHeaderMax) header.resize(kHeaderMax);
  }

  std::string text;
  if (preformatted) {
    // Preformatted text is cut to the long limit. When nothing follows the 9 header characters,
    // the text becomes the error mark.
    text = format && std::strlen(format) > 9 ? std::string(format + 9) : std::string();
    if (text.size() > kLongTextMax) text.resize(kLongTextMax);
    if (text.empty()) text = kFormatError;
  } else {
    va_list args;
    va_start(args, format);
    text = Format(kLongTextMax, format, args);
    va_end(args);
  }
  return Emit(f, header, std::move(text));
}

// The short form never shows a source position, and its text is cut at kShortTextMax. 'H' checks
// only the general slot and echoes the message.
int coll_log_short(char level_char, const char* message_id, const char* format, ...) {
  Flags f;
  f.position = false;
  const char* id = message_id;
  bool plain = false;
  if (!id || !*id || *id == ' ') f.header = false;
  else if (*id == '.') plain = true;

  char level = char(std::toupper(static_cast<unsigned char>(level_char)));
  if (level == '@') return SetConsolePrefix(message_id);
  char shown = level;
  switch (level) {
    case 'T':
      f.flush = true;
      break;
    case 'H':
      if (!coll_debug().debug_levels[kCollDebugGeneral]) return 1;
      shown = 'T';
      f.echo = true;
      break;
    default:
      CommonLevel(level, f, shown);
  }

  CountForWrap(f, &State().wrap_short);

  std::string header;
  if (f.header) {
    if (plain) {
      header = id + 1;
    } else {
      // The non-plain header is the id, the shown level and the time, all uppercased.
      header = std::string(id) + shown + " ";
      AppendTime(header);
      Upper(header);
    }
    if (header.size() > kHeaderMax) header.resize(kHeaderMax);
  }
  va_list args;
  va_start(args, format);
  std::string text = Format(kShortTextMax, format, args);
  va_end(args);
  return Emit(f, header, std::move(text));
}
