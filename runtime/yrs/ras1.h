// Trace: entry blocks, trace classes, formatted lines, dumps and extra destinations.
//
// Each source unit declares one unit record, each traced function one static entry block.
// The block caches the unit's trace flags; a change of the settings bumps RAS1_ChangeCounter
// and every block re-syncs on its next entry.
//
//   RAS1_UNIT("ywpxhist");
//   int Open(const char* path) {
//     RAS1_ENTRY("VXHistoryFile::open");
//     RAS1_ENTER();
//     if (fail) { RAS1_LINE(RAS1_ERROR, "Unable to open %s", path); RAS1_EXIT(3); return 3; }
//     RAS1_EXIT(0);
//     return 0;
//   }
//
// Level syntax (setting YRS_RAS1, read through BSS1_GetEnv, so environment files count):
//
//   YRS_RAS1 = classes { "(UNIT:" prefix classes ")" } [ ["^"] ">" logfile ]
//
//   classes   words, case ignored, each adds its bits: ERROR 0x80, FLOW 0x40 (entry and exit),
//             DETAIL 0x10, STATE 0x01, DUMP 0x04, ALL (every bit), NONE (clears what came
//             before), or a number such as 0x120 for classes without a name.
//   (UNIT:p c) units whose name begins with p (case ignored) get the global classes plus c;
//             NONE inside the group starts that unit from nothing. The last matching group wins.
//   > logfile lines are appended to that file (a Windows path is mapped under the computer
//             root); without it the setting YRS_LOGFILE names the file; without both, stderr.
//   Unset or empty: ERROR.
//   Example:  ERROR (UNIT:ywpx DETAIL FLOW) (UNIT:ygt NONE) ^> C:\logs\ywp.log
//
// Line format (one record per event, '\n' ended; the same text goes to every destination):
//
//   (SSSSSSSS.mmm-TTTTTTTT:UNIT,LINE,"FUNCTION") EVENT
//
//   SSSSSSSS  UTC seconds since 1970 from the installed clock (BSS1_GetTime), 8 hex digits;
//   mmm       the milliseconds, 3 decimal digits
//   TTTTTTTT  the OS thread id, 8 hex digits
//   UNIT      unit name; FUNCTION entry-block name ("-" when empty). A byte that would end
//             the field (',' ')' '"' in UNIT, ')' '"' in FUNCTION) or a control byte is '_'.
//   LINE      source line, decimal
//   EVENT     "Entry"; "Exit" or "Exit rc=<decimal>"; "Dump <heading>" followed by one
//             continuation line per 16 bytes, "+OOOO HH HH ... |chars|"; or the formatted text.
//             Trailing newlines are dropped; '\\', newline, CR and other control bytes are
//             written as "\\\\", "\\n", "\\r" and "\\xHH", so one event is always one line, and
//             a text that begins (after blanks, case ignored) with Entry, Exit or Dump has
//             that first letter written as "\\xHH", so it never reads as that event.
//   Example:  (6553F100.042-00001F2A:ywpxhist,57,"VXHistoryFile::open") Exit rc=3
//
// Writing to a log file: lines are gathered in a 64 KiB block and written every 200 ms, when
// the block is full, at exit, on a fatal signal (SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT)
// and at once after an ERROR line or a line written whatever the level. So a process killed
// outright (SIGKILL, power loss) loses at most the lines of its last 200 ms (never an ERROR
// line that was completed); one that crashes loses nothing but, at worst, a line that
// another thread was adding at that moment. Stderr and stores get every line at once.
#pragma once

#include <stdarg.h>
#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
#include <string>
#include <string_view>
#include <vector>
#endif

// Trace classes (flag bits of an entry block).
#define RAS1_STATE 0x01u   // internal state: memory, timers, handles
#define RAS1_DUMP 0x04u    // buffer dumps
#define RAS1_DETAIL 0x10u  // detail lines
#define RAS1_FLOW 0x40u    // entry and exit events
#define RAS1_ERROR 0x80u   // error lines
#define RAS1_ALL 0xFFFFFFFFu

// Event kinds of RAS1_Event.
#define RAS1_EV_ENTRY 0
#define RAS1_EV_EXIT_VALUE 1  // followed by one int (the 32-bit result)
#define RAS1_EV_EXIT 2

#ifdef __cplusplus
extern "C" {
#endif

typedef struct RAS1_Unit {
  const char* name;      // unit name the level's (UNIT:...) groups match
  const char* file;      // source file
  const char* date;      // build date and time; left empty by RAS1_UNIT so that
  const char* time;      //   compiler caches stay valid
  const char* revision;
} RAS1_Unit;

typedef struct RAS1_EPB {
  const RAS1_Unit* unit;
  const char* name;
  int nameLength;
  int line;                 // entry line
  const int* counter;       // change counter the cached flags follow
  unsigned flags;           // cached flags
  int stamp;                // counter value the flags were taken at (0: never)
} RAS1_EPB;

// Bumped on every change of the settings; starts at 1.
extern int RAS1_ChangeCounter;

// Refreshes and returns the block's flags.
unsigned RAS1_Sync(RAS1_EPB* epb);
// kind RAS1_EV_ENTRY, RAS1_EV_EXIT_VALUE (one int argument follows) or RAS1_EV_EXIT.
void RAS1_Event(RAS1_EPB* epb, int line, int kind, ...);
// One formatted line, written whatever the flags (callers test them).
void RAS1_Printf(RAS1_EPB* epb, int line, const char* format, ...) __attribute__((format(printf, 3, 4)));
void RAS1_VPrintf(RAS1_EPB* epb, int line, const char* format, va_list args);
// The same for a line of the given classes (RAS1_LINE): only an ERROR line is written to
// a log file at once; the others wait for the sink's next write (see the line format).
void RAS1_PrintfClass(RAS1_EPB* epb, int line, unsigned classes, const char* format, ...)
    __attribute__((format(printf, 4, 5)));
// A hex dump of length bytes at address; heading is a printf format or null.
void RAS1_Dump(RAS1_EPB* epb, int line, const void* address, size_t length, const char* heading, ...);

// A trace destination: write(store, text, length) gets each line with its '\n'.
typedef void (*RAS1_StoreWrite)(void* store, const char* text, int length);
// Adds a destination beside the default one; options is -1. 0 on success, 1 for a missing
// routine or name, 2 when a store of that name is already registered, 3 when 32 are.
int RAS1_RegisterStore(const char* name, int nameLength, void* store, RAS1_StoreWrite write, int options);

#ifdef __cplusplus
}
#endif

// Reads a block's flags, syncing when the settings changed since it last looked.
#define RAS1_FLAGS(epb)                                                                       \
  (__atomic_load_n(&(epb)->stamp, __ATOMIC_ACQUIRE) == __atomic_load_n((epb)->counter, __ATOMIC_ACQUIRE) \
       ? __atomic_load_n(&(epb)->flags, __ATOMIC_RELAXED)                                      \
       : RAS1_Sync(epb))

// The unit record of a source file (once per file, at file scope).
#define RAS1_UNIT(unitName) \
  static const RAS1_Unit RAS1__unit = {unitName, __FILE__, "", "", ""}

// Declares the function's entry block and reads its flags into RAS1__flags.
#define RAS1_ENTRY(functionName)                                                               \
  static RAS1_EPB RAS1__epb = {&RAS1__unit, functionName, (int)sizeof(functionName) - 1, __LINE__, \
                               &RAS1_ChangeCounter, 0u, 0};                                    \
  const unsigned RAS1__flags = RAS1_FLAGS(&RAS1__epb);                                         \
  (void)RAS1__flags

#define RAS1_ENTER() \
  do { if (RAS1__flags & RAS1_FLOW) RAS1_Event(&RAS1__epb, __LINE__, RAS1_EV_ENTRY); } while (0)
#define RAS1_EXIT(value) \
  do { if (RAS1__flags & RAS1_FLOW) RAS1_Event(&RAS1__epb, __LINE__, RAS1_EV_EXIT_VALUE, (int)(value)); } while (0)
#define RAS1_EXIT_VOID() \
  do { if (RAS1__flags & RAS1_FLOW) RAS1_Event(&RAS1__epb, __LINE__, RAS1_EV_EXIT); } while (0)
// A line when any of the mask's classes is on.
#define RAS1_LINE(mask, ...) \
  do { if (RAS1__flags & (mask)) RAS1_PrintfClass(&RAS1__epb, __LINE__, (mask), __VA_ARGS__); } while (0)
// A line written whatever the level.
#define RAS1_ALWAYS(...) RAS1_Printf(&RAS1__epb, __LINE__, __VA_ARGS__)
#define RAS1_DUMP_IF(mask, address, length, ...) \
  do { if (RAS1__flags & (mask)) RAS1_Dump(&RAS1__epb, __LINE__, address, length, __VA_ARGS__); } while (0)

#ifdef __cplusplus
namespace yrs {

// Re-reads the environment files and YRS_RAS1 / YRS_LOGFILE and makes every block re-sync.
void ReloadSettings();
// Writes out what the log file's block holds now (tests, tools).
void FlushTrace();
// Sets YRS_RAS1 in the process environment and reloads (tests, tools).
void SetTraceLevel(std::string_view level);
// Adds a "(UNIT:prefix classes)" group to the current level until the next reload.
// False when classes holds an unknown word.
bool AddTraceFilter(std::string_view unitPrefix, std::string_view classes);
// The flags the current level gives a unit name.
unsigned TraceFlagsFor(std::string_view unit);
// Parses a level text; false (and *error set) for an unknown class word or a broken group.
bool CheckTraceLevel(std::string_view level, std::string* error);

// One parsed raw line.
struct TraceLine {
  std::string time;      // "YYYY-MM-DD HH:MM:SS.mmm", UTC
  std::string thread;    // 8 hex digits
  std::string unit;
  std::string function;
  int line = 0;
  std::string kind;      // ENTRY, EXIT, TEXT, DUMP
  std::string text;      // unescaped; EXIT: "rc=<decimal>" or empty; DUMP: heading or row
};
// Parses one raw line (with or without its '\n'); false when it is not one. A dump's
// continuation row gives kind DUMP and its text alone (TraceCapture::Lines fills in the
// other fields from its record).
bool ParseTraceLine(std::string_view raw, TraceLine* out);

// Collects every trace line written while it lives (tests). With quiet, the default
// destination (stderr or the log file) gets nothing meanwhile; stores still do.
class TraceCapture {
 public:
  explicit TraceCapture(bool quiet = true);
  ~TraceCapture();
  TraceCapture(const TraceCapture&) = delete;
  TraceCapture& operator=(const TraceCapture&) = delete;

  std::vector<std::string> Raw() const;
  std::vector<TraceLine> Lines() const;
  // Lines of a kind (ENTRY, EXIT, TEXT, DUMP) and, when given, a function name.
  std::vector<TraceLine> Lines(std::string_view kind, std::string_view function = {}) const;
  // True when a TEXT line holds `text`.
  bool Contains(std::string_view text) const;
  void Clear();

  struct Impl;

 private:
  Impl* m_impl;
};

}  // namespace yrs
#endif
