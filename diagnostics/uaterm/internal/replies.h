// The console's readers of provider replies, apart from the sockets (tests and fuzzing).
#pragma once

#include <netinet/in.h>
#include <stdio.h>

#include "diagnostics/uaterm/uaterm.h"

namespace uaterm_internal {

// A discovery reply (ASCII, terminated; split in place) from `from`: true when it made a new
// provider slot. Replies with a status other than 0, without a DP type, or beyond the last
// slot make none.
bool TakeDiscoveryReply(DPSB* dpsb, char* text, const sockaddr_in& from);

// The definition listing of a SHOW reply (status, segment marker, then ";"-separated groups).
void PrintDefinition(FILE* out, const char* reply);

}  // namespace uaterm_internal
