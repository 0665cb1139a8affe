// The collector utility library: settings from COLL_ variables, environment access with
// trace lines, the guarded allocator, the message log (seven-character ids, level and option
// letters, message file with numbered backups and wrapping), and the text, time, path, file
// and argument routines of the collector programs (hoststat, pipetest) and of the database
// agents' installation exit.
//
// Plain functions over process-wide state, used from one thread at a time. Text is
// single-byte. Every block the library hands out comes from coll_malloc and goes back with
// coll_free; an allocation that fails ends the process with exit code 4.
//
//   CollSettings settings{};
//   coll_load_settings(&settings);
//   if (coll_debug().debug_on) coll_open_outfile("ixcfg.out");
//   coll_log_message(nullptr, __FILE__, __LINE__, "i", "abc0001", "Server %s\n", settings.server_id);
//   char* home = coll_getenv("COLL_HOME", 0, "C:\\coll");
//   COLL_FREE(home);
#pragma once

#include <cstddef>
#include <cstdint>
#include <ctime>
#include <functional>

namespace platform {
class File;
}

// ---- Debug switches: one process-wide group, set by the settings loader (COLL_DEBUG) or by
// the debug argument of coll_expand_args, read by every routine.

constexpr int kCollDebugSlots = 10;
constexpr int kCollDebugGeneral = 0;   // "H" messages, uen0046
constexpr int kCollDebugEnv = 3;       // trace lines of environment look-ups
constexpr int kCollDebugOutfile = 4;   // five backups by default
constexpr int kCollDebugContext = 6;   // context text in headers, MAXREADSZ_ERRORLOG default

struct CollDebug {
  int16_t debug_on = 0;
  int16_t debug_on2 = 0;
  int16_t debug_levels[kCollDebugSlots] = {};
};

CollDebug& coll_debug();
// Sets the group from a COLL_DEBUG text such as "-ddfe" (a leading "-" skipped, "d" turns both
// switches on, one character skipped, then one level per character for slots 0 to 9).
void coll_set_debug(const char* text);

// ---- Settings.

// Every field starts empty or zero; the loader fills only fields that are still empty, so a
// caller may preset any of them. The texts the loader fills in are kept by the library for the
// life of the process: never free them.
struct CollSettings {
  char* home = nullptr;          // COLL_HOME
  char* ctl_home = nullptr;      // COLL_CTL_HOME
  char* bin_path = nullptr;      // COLL_BINPATH
  char* out_dir = nullptr;       // COLL_OUT
  char* host_name = nullptr;     // COLL_HOSTNAME, COMPUTERNAME
  char* user_name = nullptr;     // USERNAME
  char* server_id = nullptr;     // COLL_SERVERID
  char* logon = nullptr;         // COLL_LOGON, COLL_LOGONID
  char* password = nullptr;      // COLL_PASSWORD, only ever held here
  char* error_log = nullptr;     // COLL_ERRORLOG
  char* version = nullptr;       // COLL_VERSION, COLL_VERSION_HOME
  char* reserved1 = nullptr;
  char* prefix = nullptr;        // COLL_PREFIX
  char* prefix_local = nullptr;  // COLL_PREFIX_LOCAL
  int32_t max_read_errorlog = 0; // MAXREADSZ_ERRORLOG
  char* reserved2 = nullptr;
  char* use_shm = nullptr;       // COLL_USESHM
  int16_t no_signals = 0;        // COLL_NOSIGNALS
  char* no_sec = nullptr;        // COLL_NOSEC
  char* cfg_dir = nullptr;       // YQBCFGDIR
  char* db_home = nullptr;       // COLL_DBHOME
  char* db_version = nullptr;    // COLL_DBVERSION
};

constexpr int32_t kCollDefaultMaxReadErrorlog = 20480000;

// Fills the empty fields from the environment; returns 1.
int coll_load_settings(CollSettings* settings);

// ---- Environment.

// Modes of coll_getenv.
constexpr int32_t kCollEnvReport = 1;    // a missing value is reported
constexpr int32_t kCollEnvQuiet = 0;     // only the trace lines of debug slot 3
constexpr int32_t kCollEnvSilent = -2;
constexpr int32_t kCollEnvStore = -1;    // the default is also stored into the environment

// The value (an owned copy), else the default (an owned copy; with kCollEnvStore the value
// inside the stored entry, not to be freed), else null. Trace lines show the value of a
// secret variable (a name containing PASSWORD or PSWD) as ********.
char* coll_getenv(const char* name, int32_t mode, const char* default_value);
// Adds name=value to the environment; the value inside the stored entry, or null.
char* coll_setenv(const char* name, const char* value);

// ---- Guarded allocation.

// At least `size` bytes, never null: a failure logs utm5400 and ends the process with exit
// code 4. With COLL_ZEROMEM=1 every block is cleared in full.
void* coll_malloc(size_t size, const char* source_file, int line, const char* expression);
void coll_free(void* block, const char* source_file, int line, const char* expression);

#define COLL_MALLOC(size) coll_malloc((size), __FILE__, __LINE__, #size)
#define COLL_FREE(block) coll_free((block), __FILE__, __LINE__, #block)

// The system allocator behind coll_malloc (tests make it fail); null restores malloc.
void coll_set_allocator(void* (*allocate)(size_t));

// ---- Message log.

// Writes one message; the characters written (see the log's rules for 0 and 1). context and
// source_file may be null.
int coll_log_message(const char* context, const char* source_file, int line, const char* options,
                     const char* message_id, const char* format, ...)
    __attribute__((format(printf, 6, 7)));
// The short form: one level character, no source position, no context.
int coll_log_short(char level, const char* message_id, const char* format, ...)
    __attribute__((format(printf, 3, 4)));

// The message file: opened (or reopened) with numbered backups; null name means "col.out".
platform::File* coll_open_outfile(const char* name);
// The message file path built from out_dir, host_name, version and server_id of the loaded
// settings into `buffer` (at least kCollPathMax bytes; null: a library buffer).
constexpr size_t kCollPathMax = 1024;
char* coll_outfile_path(char* buffer, const char* name);
// Counts one message and reopens the message file when the wrap limit is reached.
int coll_log_wrap(platform::File** stream, const char* name, int32_t* counter);
// The open message file, or null.
platform::File* coll_outfile();

// ---- Commands.

// Runs a command line through the platform's command interpreter, without a shell, and
// returns its output lines joined by blanks (an owned block).
char* coll_shell_command(const char* command);

// ---- Text, time, path, file and argument routines.

int coll_print_record(const void* data, int length);
// `out` holds kCollPrintableMax bytes; the rendering stops when it is full.
constexpr size_t kCollPrintableMax = 256;
char* coll_printable(char* out, const void* data, int length, char mode);
void coll_hex_dump(const char* message_id, const void* data, int length);
int coll_lookup_keyword(const char* word, const char* const* table, int size, int flags);
constexpr int kCollKeywordExactCase = 1;
constexpr int kCollKeywordSorted = 2;
char* coll_str_upper(char* text);
char* coll_str_lower(char* text);
char* coll_strdup(const char* text);
std::tm* coll_localtime(std::time_t* value);
char* coll_timestamp(char* buffer, int form);
constexpr size_t kCollTimestampMax = 64;
int coll_option_match(const char* argument, const char* name, int compare_length, int minimum_length);
char* coll_strip(char* text, char mode, const char* set);
// Output buffers hold at least kCollPathMax bytes.
char* coll_split_path(const char* path, char* dir, char* dir_with_separator, char* base, char* ext, char* file);
char* coll_substr(const char* text, int start, int most);
char* coll_read_file(const char* path, char** buffer, long* size);
// The expanded list (argument files read, the debug argument taken out), ending with null;
// coll_expanded_count() gives its length.
char** coll_expand_args(int count, char** vector);
int coll_expanded_count();

// The clock time stamps are taken from (the platform clock; tests pin it).
std::time_t coll_now();
