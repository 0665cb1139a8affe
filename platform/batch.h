// The batch-file subset the product's .bat/.cmd files use, run without a shell:
// @echo off/on, echo, set NAME=value, %VAR% and %ERRORLEVEL%, %0..%9 and %*, %~1 (without
// quotes), rem and :: comments, cd, > and >> (also 2> and 2>&1), exit [/b] [N], and command
// lines that start programs through the process layer. The exit code of a run is the
// one given to exit, else that of the last program.
//
//   DWORD code = 0;
//   platform::RunBatchFile("C:\\Srv\\start.bat", {"ONE", "two words"}, {}, code);
//
// The batch's `set` and `cd` change only the batch's own environment and directory (and
// what its programs inherit), never the calling process. A program that is not a batch
// file gets CLASSPATH in this platform's form: its ";"-separated Windows paths as native
// paths joined by ":" (empty entries dropped), as a Java launcher here reads it.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/process.h"
#include "platform/wintypes.h"

namespace platform {

// Runs a batch file in this process and waits for its programs. `options` gives the
// starting directory and environment and where the batch's own output goes (its programs
// write to the same place). ERROR_SUCCESS with `exitCode` set, or ERROR_FILE_NOT_FOUND /
// ERROR_PATH_NOT_FOUND when the file cannot be read.
DWORD RunBatchFile(std::string_view path, const std::vector<std::string>& args,
                   const ProcessOptions& options, DWORD& exitCode);

// True when a native file name ends in .bat or .cmd (any case).
bool IsBatchFileName(std::string_view name);

}  // namespace platform
