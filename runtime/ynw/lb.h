// Location broker: a registry of (object, type, interface, address, annotation) entries,
// kept by the broker program (ynwlb) and reached through the global-broker sites file
// that YNW_GLBSITES names. That file holds family:host[port] texts separated by ";";
// an entry without a port uses the family's PORT of YNW_FAMILIES, else 1918.
//
//   lb__entry_t e; lb__register(&obj, &type, &ifid, 0, "my server", &addr, len, &e, &st);
//   uint32_t cursor = 0, n; lb__entry_t found[5];
//   lb__lookup_object(&obj, &cursor, 5, &n, found, &st);   // cursor 0 again at the end
#pragma once

#include "runtime/ynw/rpc.h"

constexpr uint32_t lb__annotation_max = 64;  // with the terminator

// 224 bytes, kept and handed back by callers unchanged.
struct lb__entry_t {
  uuid__t object;
  uuid__t obj_type;
  uuid__t obj_interface;
  uint32_t flags;
  char annotation[lb__annotation_max];
  uint32_t saddr_len;
  socket__addr_t saddr;
};
static_assert(sizeof(lb__entry_t) == 224);

void lb__register(const uuid__t* object, const uuid__t* type, const uuid__t* interface_id, uint32_t flags,
                  const char* annotation, const socket__addr_t* addr, uint32_t len, lb__entry_t* entry,
                  uint32_t* status);
void lb__unregister(const lb__entry_t* entry, uint32_t* status);
// Entries for the object from position *cursor (0 = start); *cursor becomes the next
// position, or 0 when no more are left. No entry is status 0 with count 0.
void lb__lookup_object(const uuid__t* object, uint32_t* cursor, uint32_t max, uint32_t* count,
                       lb__entry_t* entries, uint32_t* status);

namespace ynw::lb {

// The broker's server side: registers the broker interface with this process's runtime.
// The broker program calls it; a test can too, to keep a broker in its own process.
void RegisterBrokerInterface(uint32_t* status);
// Forgets every entry (tests).
void ClearBroker();

}  // namespace ynw::lb
