/*
 * Keeps one process-wide SeedHost, which SetSeedHost replaces by copy; while a callback is unset
 * the query gives FALSE and no log line is written.
 */
#include "svcdesk/servers/seed_host.h"

#include "svcdesk/core/app_state.h"

namespace {

SeedHost& Host() {
  static SeedHost host;
  return host;
}

}  // namespace

void SetSeedHost(const SeedHost& host) { Host() = host; }

BOOL SeedDataOptionGiven() { return Host().seedDataOption ? Host().seedDataOption() : FALSE; }

void WriteSeedLogLine(const CString& text) {
  if (Host().writeLogLine) Host().writeLogLine(text);
}

BOOL IsSeedRunVisible() { return (!g_bBatchMode || SeedDataOptionGiven()) && !g_bSilent; }
