// Numeric console settings read the same way by discovery and the exchanges.
#pragma once

#include <stdlib.h>

#include "runtime/yuq0/yuq0.h"

namespace uaterm_internal {

// The decimal value of setting `name`; false when it is unset or not a number.
inline bool DecimalSetting(const char* name, long* value) {
  const char* text = YUQ0_GetEnv(name, 0);
  if (!text || !*text) return false;
  char* end = nullptr;
  long v = strtol(text, &end, 10);
  if (end == text) return false;
  *value = v;
  return true;
}

// YUQP_CONSOLE_COMMAND_WAIT in seconds when set; a wait of 0 or less counts as 3 seconds,
// so no wait can spin without end.
inline bool CommandWaitSetting(int* seconds) {
  long v = 0;
  if (!DecimalSetting("YUQP_CONSOLE_COMMAND_WAIT", &v)) return false;
  *seconds = v <= 0 ? 3 : (v > 86400 ? 86400 : int(v));
  return true;
}

}  // namespace uaterm_internal
