// The counter object's diagnostics: trace and error lines on standard output (numbers in
// hexadecimal) and the time stamp of its log lines.
//
//   Util::Trace("CPerfName", "Last Index is zero", 0);   // "CPerfName: \tLast Index is zero\tRC:(0)"
//   char stamp[32];
//   Util::TimeStamp(stamp);                               // "2026.12.17.04.40.01.123"
#pragma once

namespace Util {

void Trace(const char* who, const char* text, long code);
void ErrorMessage(long code);
// At least 24 bytes.
void TimeStamp(char* buffer);

}  // namespace Util
