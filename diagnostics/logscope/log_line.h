// Trace-log lines: a raw record turned into its dated form, the filter keys of a dated
// line, and the call text and event of an entry or exit line.
//
//   LineConverter conv;
//   std::string dated;
//   if (conv.Convert("(6553F100.042-00001F2A:ywpx,57,\"Open\") Entry", &dated))
//     ;  // dated == "(Tuesday, November 14, 2023, 22:13:20-{00001F2A}ywpx,57,\"Open\") Entry" (TZ=UTC)
//   LineKeys keys = TakeKeys(dated);         // keys.routine "ywpx", keys.title "Open"
//   CallLine call = ReadCallLine(dated);     // call.event kEntry, call.text "ywpx \"Open\""
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "diagnostics/logscope/stamp_format.h"

namespace logscope {

// Turns raw lines into dated ones. It keeps the last second it formatted, so a run of
// lines of the same second costs one formatting.
class LineConverter {
 public:
  // The pieces of a dated line: "(", stamp, "-{", thread, and when `closed` "}" and rest.
  struct Parts {
    std::string_view stamp;  // valid until the next call
    std::string_view thread;
    std::string_view rest;
    bool closed = false;
    bool newStamp = false;  // the stamp differs from the last converted line's

    size_t Size() const { return 3 + stamp.size() + thread.size() + (closed ? 1 + rest.size() : 0); }
  };

  // A line that begins with "(" and holds "." is converted into *out (without line end)
  // and true is returned, with its time-stamp text in *stamp when given. Any other line,
  // and one whose time part is not a hexadecimal number, gives false and leaves *out alone.
  bool Convert(std::string_view raw, std::string* out, std::string_view* stamp = nullptr);
  // The same conversion as pieces (thread and rest point into `raw`), for a writer that
  // puts them together where the line goes.
  bool Split(std::string_view raw, Parts* parts);

 private:
  StampFormatter m_dates;
  std::string m_lastHex;
  std::string m_lastText;
  std::string m_text;
  bool m_haveLast = false;
};

// The filter keys of a dated line: the routine between the first "}" and the next ","
// and the title between the first two double quotes; each empty when not there. `from`
// skips a beginning known to hold neither a brace nor a quote (a dated line's "(", stamp
// and "-{").
struct LineKeys {
  std::string_view routine;
  std::string_view title;
};
LineKeys TakeKeys(std::string_view dated, size_t from = 0);

// The call of an entry or exit line: after its first "}", the first field up to ",", a
// second up to the next ",", a third up to the next ")"; the call text is the first field,
// a blank and the third (quotes included). The event is what follows that ")", blanks
// skipped, upper-cased: ENTRY or EXIT at its start.
struct CallLine {
  enum Event { kNone, kEntry, kExit };
  Event event = kNone;
  bool hasCall = false;  // the three fields were found
  std::string text;      // the call text when hasCall
};
CallLine ReadCallLine(std::string_view dated);

// Equal without regard to case (ASCII letters).
bool SameCallText(std::string_view a, std::string_view b);

}  // namespace logscope
