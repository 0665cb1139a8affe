// The RPC runtime as the export server uses it: sockets and their texts, interface
// registration and listening, the caller's address, client bindings and calls, the
// location broker and UUID texts. Every routine ends with a status out-parameter
// (0 = success); failures of calls and of (un)marshalling are raised through the fault
// frames and caught by the stubs' regions.
#pragma once

#include "runtime/ynw/fault.h"
#include "runtime/ynw/lb.h"
#include "runtime/ynw/ndr.h"
#include "runtime/ynw/rpc.h"
#include "runtime/ynw/socket.h"
#include "runtime/ynw/uuid.h"
