// The attribute bits a file system without them cannot keep (hidden, system, archive,
// temporary, offline, not content-indexed ...), kept for file.cpp by the computer root in
// <root>/attributes.txt, keyed by device and inode so that renames keep them.
#pragma once

#include <sys/stat.h>

#include "platform/wintypes.h"

namespace platform::internal {

// The bits stored for the file, with the read-only and directory bits of `derived`;
// `derived` itself when nothing is stored.
DWORD StoredAttributes(const struct stat& st, DWORD derived);
// Remembers every bit of `attributes` but read-only, directory and normal.
void StoreAttributes(const struct stat& st, DWORD attributes);

}  // namespace platform::internal
