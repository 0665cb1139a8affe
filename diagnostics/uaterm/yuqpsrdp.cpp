/*
 * Routes a provider command by transport type. Only 'R' goes through RPC; any other value,
 * including the default 'I', goes through the UDP socket path.
 */
#include "diagnostics/uaterm/uaterm.h"
#include "runtime/yrs/ras1.h"

RAS1_UNIT("yuqpsrdp");

int YUQP_SendReceiveDPcommand(DPSB* dpsb, char*& buffer, int length, int waitSeconds, int command) {
  RAS1_ENTRY("YUQP_SendReceiveDPcommand");
  RAS1_ENTER();
  int rc = dpsb->transportType == 'R' ? YUQP_SendReceiveDPcommandViaRPC(dpsb, buffer, length, waitSeconds, command)
                                      : YUQP_SendReceiveDPcommandViaSock(dpsb, buffer, length, waitSeconds, command);
  RAS1_EXIT(rc);
  return rc;
}
