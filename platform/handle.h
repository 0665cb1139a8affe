// Kernel-object handles (HANDLE) for the objects the layer hands out in Windows form:
// processes opened with OpenProcess, Toolhelp snapshots. CloseHandle ends any of them.
//
//   HANDLE h = platform::OpenProcess(PROCESS_QUERY_INFORMATION, FALSE, pid);
//   if (h) platform::CloseHandle(h);
#pragma once

#include <memory>

#include "platform/wintypes.h"

using HANDLE = void*;
#define INVALID_HANDLE_VALUE (reinterpret_cast<HANDLE>(static_cast<intptr_t>(-1)))

namespace platform {

// What a handle stands for; the table owns it until CloseHandle.
class KernelObject {
 public:
  virtual ~KernelObject() = default;
};

HANDLE MakeHandle(std::unique_ptr<KernelObject> object);
// The object behind a handle when it is of kind T, else nullptr (ERROR_INVALID_HANDLE).
KernelObject* HandleObject(HANDLE handle);
template <class T>
T* HandleAs(HANDLE handle) {
  return dynamic_cast<T*>(HandleObject(handle));
}
BOOL CloseHandle(HANDLE handle);

}  // namespace platform
