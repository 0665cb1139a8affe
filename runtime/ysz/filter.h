// The trace-filter command routine of the global services.
//
//   "ADD FILTER UNIT=<prefix> CLASS=<classes>"
//
// adds the trace classes (words of the trace level syntax, separated by blanks or commas:
// ERROR, FLOW, DETAIL, STATE, DUMP, ALL, NONE or a number) for the units whose name begins
// with prefix, from the next entry of each traced function on. Words compare without regard
// to case. Result 0 when the command was accepted, 22 otherwise (nothing changes then).
#pragma once

#ifdef __cplusplus
extern "C" {
#endif

int YSZ_FilterCommand(const char* command);

#ifdef __cplusplus
}
#endif
