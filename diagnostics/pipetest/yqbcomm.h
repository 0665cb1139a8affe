// The single entry point of the collector request channel: looks up the function code, lets
// one call of the process work at a time and hands it to its transport.
//
//   auto* a = static_cast<ipc_anchor*>(YQBCOMM("initc", nullptr, nullptr));
//   while (auto* c = static_cast<curs_list*>(YQBCOMM("get", a, nullptr))) { fill(c); YQBCOMM("put", a, nullptr); }
#pragma once

#include <atomic>
#include <cstdint>

#include "diagnostics/pipetest/channel.h"

// The index of the call in progress, 0 when none.
extern std::atomic<int32_t> comm_busy;

void* YQBCOMM(const char* function, void* anchor, const char* cursors);
// True when the settings choose the shared-memory transport (unset, or beginning with 1).
bool comm_uses_shm();
