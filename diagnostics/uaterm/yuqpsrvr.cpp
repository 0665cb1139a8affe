/*
 * Always logs that RPC transport is unsupported and reports failure with 0.
 */
#include "diagnostics/uaterm/uaterm.h"
#include "runtime/yrs/ras1.h"

RAS1_UNIT("yuqpsrvr");

int YUQP_SendReceiveDPcommandViaRPC(DPSB*, char*&, int, int, int) {
  RAS1_ENTRY("YUQP_SendReceiveDPcommandViaRPC");
  RAS1_ENTER();
  RAS1_ALWAYS("*** unsupport DP console transport type");
  RAS1_EXIT(0);
  return 0;
}
