// The named-pipe transport of the collector request channel: the pipe names and the three
// exchanges (a requester's "get", a collector's "get" and "put").
//
//   ipc_anchor* a = pipe_init_probe();          // creates the requester pipe
//   curs_list* c = get_curs_data(a, "CPU,DISK"); // one request and one delivery per cursor
#pragma once

#include <cstdint>

#include "diagnostics/collector/collector.h"
#include "diagnostics/pipetest/channel.h"

// The 8-byte header ahead of the rows.
struct stream_header {
  int32_t rows;
  int32_t len;
};
static_assert(sizeof(stream_header) == 8);

// The acknowledgement byte of every exchange.
constexpr char kAck = '!';

// The process's settings record, which names the pipes.
CollSettings& comm_settings();
// Loads the record from the environment unless it is loaded (or a test filled it).
void comm_load_settings();

// The collector pipe name ("col...") or a new requester pipe name (any role not beginning
// with c); copied into `out` (100 bytes) when given. Null when the name would not fit.
const char* make_pipe_name(const char* role, char* out);
// The pipe counter as the next requester name uses it (tests).
void reset_pipe_counter();

ipc_anchor* pipe_init_probe();
ipc_anchor* pipe_init_collector();
curs_list* get_curs_data(ipc_anchor* anchor, const char* cursors);
curs_list* get_request(ipc_anchor* anchor);
curs_list* put_request(ipc_anchor* anchor);
// The pipe error flag of the current call.
bool pipe_error();
void clear_pipe_error();
