// The record-store layers' name for the fault-injecting environment (platform/fault_env.h).
//
//   vxio::FaultFileSystem faults(vxio::Posix());
//   faults.CrashAtWrite(7);
//   { vxio::ScopedFileSystem use(faults); ... run the operation ... }
//   // reopen with the real file system and check what survived
#pragma once

#include "platform/fault_env.h"
#include "runtime/vxio/file.h"

namespace vxio {

using FaultFileSystem = platform::FaultEnv;

}  // namespace vxio
