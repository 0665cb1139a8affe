// The shared-memory transport of the collector request channel: its dispatcher and the three
// exchanges over the request and data areas (a requester's "get", a collector's "get" and
// "put"). YQBCOMM hands every call here unless COLL_USESHM chooses the pipes.
//
//   auto* a = static_cast<ipc_anchor*>(YQBCOMM2("init", nullptr, nullptr));
//   init_shm(settings.server_id, nullptr);
//   curs_list* c = static_cast<curs_list*>(YQBCOMM2("get", a, "CPU"));   // status 20 on time-out
#pragma once

#include "diagnostics/pipetest/channel.h"

// Names an anchor of this transport carries in place of pipes.
constexpr const char* kShmCollectorName = "COL";
constexpr const char* kShmRequesterName = "AGT";
// Requests that have not gone through for this long reset both areas first.
constexpr int kShmResetAfterSeconds = 180;
// Deliveries of another request's rows a requester takes before it keeps what came last.
constexpr int kShmDeliveryTries = 5;
// How long a collector's "put" waits for the data area.
constexpr int kShmPutWaitSeconds = 10;
// The exit code of a collector whose areas cannot be made.
constexpr int kShmExitNoAreas = 8;

void* YQBCOMM2(const char* function, void* anchor, const char* cursors);
curs_list* get_curs_data_shm(ipc_anchor* anchor, const char* cursors);
curs_list* get_probe_reqs(ipc_anchor* anchor);
curs_list* put_request_shm(ipc_anchor* anchor);
// The time of the last request written (tests).
void set_shm_last_success(long long seconds);
