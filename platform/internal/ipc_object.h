// Named objects shared between processes (mappings, semaphores) as files in <root>/ipc.
//
// Every holder (a handle, a mapped view) keeps the object's file open with a shared lock.
// The object goes when its last holder lets go, in whatever process; a holder that dies
// loses its lock with its process, so the next opener that finds no live holder starts the
// object afresh.
//
//   IpcHold hold;  bool existed = false;
//   HoldObject("sem-", name, /*create=*/true, 64, existed, hold, [](int fd) { ... });
//   ...
//   DropObject(hold);
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

#include "platform/wintypes.h"

namespace platform::internal {

struct IpcHold {
  int fd = -1;
  std::string leaf;  // file name inside <root>/ipc
};

// Opens (create: or makes) the object; `init` runs on the fresh file after it was sized to
// `size` bytes. ERROR_FILE_NOT_FOUND when opening one that does not exist.
DWORD HoldObject(const char* kind, std::string_view name, bool create, size_t size, bool& existed, IpcHold& out,
                 const std::function<void(int fd)>& init);
// A second holder of the same object (a view that outlives its handle).
DWORD HoldAgain(const IpcHold& of, IpcHold& out);
// Lets go; removes the object's file when this was its last holder.
void DropObject(IpcHold& hold);

}  // namespace platform::internal
