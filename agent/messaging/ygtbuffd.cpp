/*
 * Writes first-failure reports. When the error trace class is on, it writes a timestamp line and a
 * line naming the unit, line and condition. vxagf_ras_throw_sa then raises the condition as a
 * fault on the current thread. The no-throw and pvc_base forms only report. vxagf_throw_invariant
 * reports the invariant text and raises VXAGF_INVARIANT.
 */
#include "agent/messaging/ygtbuffd.h"

#include <time.h>

#include "runtime/yrs/bss1.h"
#include "runtime/yrs/pfm1.h"
#include "runtime/yrs/ras1.h"

RAS1_UNIT("ygtbuffd");

namespace {

// The current time as ctime writes it (with its line end).
void NowText(char text[32]) {
  time_t now = BSS1_GetTime(nullptr);
  // If ctime_r fails, the text is left empty and the report lines are still written.
  if (!ctime_r(&now, text)) text[0] = '\0';
}

void Report(RAS1_EPB* epb, unsigned flags, int condition, const char* unit, int line) {
  // Nothing is written unless the error trace class is on.
  if (!(flags & RAS1_ERROR)) return;
  char text[32];
  NowText(text);
  RAS1_Printf(epb, __LINE__, "VXAGF FFDC Report: %s\n", text);
  RAS1_Printf(epb, __LINE__, "The VXAGF method in file %s at line %d detected the error condition: %d\n",
              unit ? unit : "", line, condition);
}

}  // namespace

void vxagf_ras_throw_sa(int condition, const char* unit, int line) {
  RAS1_ENTRY("vxagf_ras_throw_sa");
  Report(&RAS1__epb, RAS1__flags, condition, unit, line);
  PFM1__Raise(PFM1_Thread(), static_cast<unsigned>(condition));
}

void vxagf_ras_no_throw_sa(int condition, const char* unit, int line) {
  RAS1_ENTRY("vxagf_ras_no_throw_sa");
  Report(&RAS1__epb, RAS1__flags, condition, unit, line);
}

// Reports only; nothing is raised.
void pvc_base_ras_throw_sa(int condition, const char* unit, int line) {
  RAS1_ENTRY("pvc_base_ras_throw_sa");
  Report(&RAS1__epb, RAS1__flags, condition, unit, line);
}

void vxagf_throw_invariant(const char* text, const char* unit, int line) {
  RAS1_ENTRY("vxagf_throw_invariant");
  if (RAS1__flags & RAS1_ERROR) {
    char now[32];
    NowText(now);
    RAS1_ALWAYS("VXAGF Invariant Violated: %s\n", now);
    RAS1_ALWAYS("Invariant (%s) in file %s at line %d.", text ? text : "", unit ? unit : "", line);
  }
  // The fault is raised whether or not the trace lines were written.
  PFM1__Raise(PFM1_Thread(), static_cast<unsigned>(VXAGF_INVARIANT));
}
