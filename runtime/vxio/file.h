// The record-store layers' names for the platform environment (platform/env.h).
//
// Every byte the index and data files take goes through the installed environment, so a
// test can put a fault-injecting one in place and interrupt a write sequence anywhere:
//
//   auto f = vxio::Current().Open("C:\\portal\\store.dat", vxio::OpenMode::kReadWriteCreate);
//   f->WriteAt(16, buf, n);
//
// Paths are Windows or native paths, resolved with platform::ResolvePath.
#pragma once

#include "platform/env.h"

namespace vxio {

using File = platform::EnvFile;
using FileSystem = platform::Env;
using OpenMode = platform::OpenMode;
using ScopedFileSystem = platform::UseEnv;

// The process's file system: POSIX unless a test installed another.
inline FileSystem& Current() { return platform::CurrentEnv(); }
inline FileSystem& Posix() { return platform::DefaultEnv(); }

}  // namespace vxio
