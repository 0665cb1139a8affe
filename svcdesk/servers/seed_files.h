// The pieces a seeding run is made of, shared by the local and the other-computer run: the
// seed-file search of one sqllib folder, the ZEPHIRON check, one run of the seeding tool
// with the reading of its output, and the result texts of the summary log.
//
//   CStringArray files;
//   CFileTimeArray times;
//   if (FindSeedFilesOfKind(SEED_HSV_DATA, "C:\\Varnix\\HSV\\sqllib\\", files, nullptr, times)) ...
//   CString out = SeedOutputPath("C:\\Varnix\\HSV\\", "seed", "ydr_base.sql");   // ...\logs\seedydr_base.log
//   int result = RunSeedToolProcess({tool, "ydr_base.sql", "*HUB"}, "C:\\Varnix\\HSV\\", out);
//   summary.WriteString(SeedResultText(SEED_HSV_DATA, result, "ydr_base", seedPath, out));
#pragma once

#include <string>
#include <vector>

#include "framework/file.h"
#include "svcdesk/servers/file_utilities.h"
#include "svcdesk/servers/seed_kind.h"

// The tool, by the name the product gives it.
constexpr const char* kSeedToolName = "YHBTSNS";
constexpr const char* kSeedToolExtension = ".EXE";
constexpr const char* kSeedToolFile = "YHBTSNS.EXE";

// Result codes of one seed file besides the tool's own exit codes.
constexpr int kSeedOutputNotCreated = -1;
// The other-computer run could not write the global-sites file: the tool was not run.
constexpr int kSeedSitesNotWritten = -2;
constexpr int kSeedSucceeded = 0;
constexpr int kSeedAlreadyExists = 80;
constexpr int kSeedNoStatus = 99;
constexpr int kSeedInvalidSql = 350;
constexpr int kSeedDeleteNothing = 79;  // a delete output's status for "nothing to delete"
constexpr DWORD kSeedFirstOwnExitCode = 1200;

// The seed files of one sqllib folder (ending in "\") for a seed kind, names as found, in
// listing order with a "ypl_ypl" file moved to the front; TRUE when any was found.
BOOL FindSeedFilesOfKind(int seedKind, const CString& sqlDir, CStringArray& files, const CStringArray* products,
                         CFileTimeArray& times);
// TRUE when one of the listed files of sqlDir holds "ZEPHIRON" on some line.
BOOL SeedFilesMentionZephiron(const CString& sqlDir, const CStringArray& files);

// <dir>logs\<prefix><base>.log, or <dir><prefix><base>.log when the logs folder is neither a
// folder nor can be made one; base is the seed file's name up to its first ".".
CString SeedOutputPath(const CString& componentDir, const char* prefix, const CString& seedFile);
// The seed file's name after its last "\" up to its first ".".
CString SeedFileBase(const CString& seedFile);

// Runs the tool (argv[0] its path, then the seed file and the node id, each one argument)
// in componentDir with standard output and error in outputPath, waits for it, and gives the
// result code: -1 when the output file cannot be created, the exit code when it is not 0,
// else what the output says (ScanSeedOutput).
int RunSeedToolProcess(const std::vector<std::string>& argv, const CString& componentDir, const CString& outputPath);
// The result of an output after exit code 0: 0 at a line beginning
// "Total Errors  Encountered: 0", else the last " status = " value (0 or none gives 99, 79 in
// a delete output 0); 99 when the file cannot be read.
int ScanSeedOutput(const CString& outputPath);

// A leading decimal number as atoi reads it, clamped to the int range.
int DecimalValue(const char* text);

// The summary-log text of one result (empty for -1; for -2 outputPath names the sites file
// that could not be written); the flags it sets.
CString SeedResultText(int seedKind, int result, const CString& component, const CString& seedPath,
                       const CString& outputPath);
void NoteSeedResult(int result, BOOL& anySucceeded, BOOL& anyAlreadyExists);
