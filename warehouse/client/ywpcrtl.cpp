// The library carries its own copy of the RPC runtime. An agent that loads it and has no
// runtime of its own runs the listener for the status callback with this copy, so these
// entry points are kept in the library even though the client itself never listens.
#include "runtime/ynw/rpc.h"
#include "runtime/ynw/socket.h"

extern "C" __attribute__((visibility("default"), used)) void* const whpclt_listener_entry_points[] = {
    reinterpret_cast<void*>(&rpc__use_family), reinterpret_cast<void*>(&rpc__listen),
    reinterpret_cast<void*>(&rpc__shutdown), reinterpret_cast<void*>(&socket__to_numeric_name)};
