/*
 * Routes each collector request by its function code to the shared-memory transport or the
 * named-pipe transport, letting one call of the process work at a time through the comm_busy word.
 * YQBCOMM maps the name to an index and, for every code except shut, takes the channel by swapping
 * comm_busy from 0 to that index. A scope guard stores 0 back on every return, including after the
 * shared-memory hand-off. The transport is chosen on each call from the settings loaded by
 * comm_uses_shm.
 */
#include "diagnostics/pipetest/yqbcomm.h"

#include "diagnostics/collector/collector.h"
#include "diagnostics/pipetest/pipe_exchange.h"
#include "diagnostics/pipetest/shm_exchange.h"
#include "platform/clock.h"

// Zero means free; TakeChannel swaps in the caller's index and Release stores 0 back.
std::atomic<int32_t> comm_busy{0};

namespace {

// Polls come one second apart, so only about the first half minute of a wait shows in the log.
constexpr int kBusyPollsLogged = 30;
constexpr DWORD kBusyPollMs = 1000;

// Takes the channel for `index`. After the 30th poll the wait is no longer logged, but it
// goes on: two calls never work on one anchor or on the pipes' shared event at once.
void TakeChannel(int32_t index) {
  int32_t idle = 0;
  // Fast path: the channel is free and is taken without any logging.
  if (comm_busy.compare_exchange_strong(idle, index)) return;
  // On failure compare_exchange_strong has written the owner's index into idle, so the log shows
  // who holds the channel.
  coll_log_short('t', "com0010", "yqbcomm locked... entering wait (%d,%d)\n", idle, index);
  for (int poll = 0;; ++poll) {
    platform::Sleep(kBusyPollMs);
    // A failed compare_exchange_strong overwrites idle with the current owner, so it must be reset
    // to 0 before each try.
    idle = 0;
    if (comm_busy.compare_exchange_strong(idle, index)) return;
    if (poll < kBusyPollsLogged) coll_log_short('t', "com0012", "yqbcomm locked... still waiting (%d)\n", poll);
  }
}

// Scope guard for YQBCOMM: its destructor frees the channel on every return path, but only when
// this call took it.
struct Release {
  bool held;
  ~Release() {
    if (held) comm_busy.store(0);
  }
};

}  // namespace

bool comm_uses_shm() {
  comm_load_settings();
  const char* v = comm_settings().use_shm;
  // Unset, empty, or anything starting with '1' selects shared memory; for example "0" picks
  // pipes, while "10" still picks shared memory.
  return !v || !*v || v[0] == '1';
}

void* YQBCOMM(const char* function, void* anchor_arg, const char* cursors) {
  const int index = comm_function(function);
  if (index == kCommUnknown) {
    coll_log_short('e', "com0100", "Invalid function code to YQBCOMM: %s\n", function ? function : "");
    return nullptr;
  }
  // Only get, put, term and shut carry an anchor; for the other codes the argument is not used on
  // the pipe path.
  auto* anchor = (index == kCommGet || index == kCommPut || index == kCommTerm || index == kCommShut)
                     ? static_cast<ipc_anchor*>(anchor_arg)
                     : nullptr;
  // Cursor names matter only to get; clearing them here also keeps them from reaching YQBCOMM2.
  if (index != kCommGet) cursors = nullptr;
  // shut never takes the channel, so it can run while another call holds it.
  Release release{index != kCommShut};
  if (release.held) TakeChannel(index);

  // The channel stays held while YQBCOMM2 runs, because release is destroyed only after the return
  // value is computed.
  if (comm_uses_shm()) return YQBCOMM2(function, anchor_arg, cursors);
  switch (index) {
    case kCommInit:
      return pipe_init_probe();
    case kCommInitc:
      return pipe_init_collector();
    case kCommGet: {
      if (!anchor) return nullptr;
      clear_pipe_error();
      curs_list* result = nullptr;
      // Probe anchors fetch cursor data and collector anchors read the next request; any other
      // anchor type is reported through comm_fail and yields null.
      if (anchor->type == kAnchorProbe) {
        result = get_curs_data(anchor, cursors);
      } else if (anchor->type == kAnchorCollector) {
        result = get_request(anchor);
      } else {
        comm_fail(anchor, kStatusBadAnchorGet, "Invalid IPC anchor for get request.");
        return nullptr;
      }
      // At trace level 5 this logs up to eight characters of the anchor's cursors and the pipe
      // name of the anchor's own side.
      if (coll_debug().debug_levels[5])
        coll_log_short('t', "com2010", "get_request() %.8s pipe=%s\n", anchor->cursors,
                       anchor->type == kAnchorProbe ? anchor->probe_pipe_name : anchor->coll_pipe_name);
      return result;
    }
    case kCommPut:
      if (!anchor) return nullptr;
      return put_request(anchor);
    case kCommTerm:
      // Only anchors of a known type are freed; any other pointer is left untouched.
      if (anchor && (anchor->type == kAnchorProbe || anchor->type == kAnchorCollector)) free_comm(anchor);
      return nullptr;
    // shut and init-free codes end here with null on the pipe path.
    default:
      return nullptr;
  }
}
