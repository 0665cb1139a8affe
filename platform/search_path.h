// The system's file search (SearchPath): a file name looked for in the folder of the running
// program, the current folder, the system folder, the Windows folder, then each folder of
// PATH. PATH entries are separated by ";" as on Windows; a native entry list separated by
// ":" (the PATH this platform inherits) is read too. Names are found without regard to case,
// and "X.EXE" also finds the built program "x" (the path given back then names "X").
//
//   char found[MAX_PATH];
//   if (platform::SearchPath(nullptr, "regedit.exe", nullptr, sizeof found, found, nullptr)) ...
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/wintypes.h"

namespace platform {

// The folders searched, in order, when no path is given.
std::vector<std::string> DefaultSearchFolders();

// The default search order for a file that a program names (a library it imports): the
// current folder, the system folder, the Windows folder, then each folder of PATH. The
// path of the first existing file, "" when there is none.
std::string FindFileOnDefaultPath(std::string_view fileName);

// Only the folders of `path` are searched when it is given (an empty text searches none).
// The length of the path found (copied when it fits, else the size needed with the
// terminator); 0 with ERROR_FILE_NOT_FOUND. `extension` ("." and letters) is added only when
// the name has none. `filePart`, when given, points at the file name within `buffer`.
DWORD SearchPath(const char* path, const char* fileName, const char* extension, DWORD size, char* buffer,
                 char** filePart);

}  // namespace platform
