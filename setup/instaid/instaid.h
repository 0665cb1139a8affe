// The installer support library: 41 plain C functions that an outside installer calls, one at
// a time, while it installs, upgrades or removes the product.
//
//   HMODULE lib = LoadLibrary("INSTAID.DLL");
//   auto append = (int (*)(const char*, const char*))GetProcAddress(lib, "AppendPath");
//   append("PATH", "C:\\Program Files\\App");
//
// Results are 1 for yes or done and 0 for no or failure unless a function says otherwise.
// Output texts go into the caller's buffers, whose sizes are agreed with the installer:
// host and key names get at most 255 characters and the terminator, header and version
// texts 259, the DNS line 1023, display names 255. Every function that differs between the
// Windows 9x family and the NT family decides at each call.
#pragma once

#include "platform/wintypes.h"

struct HWND__;

extern "C" {

// System queries.
int CheckForRunningPrograms(const char* image1, const char* image2, const char* image3, const char* image4);
int CheckForRunningProgram(const char* image);
int IsWksRunning();
int CheckForProgramInPath(const char* fileName);
int GetLocalDomain(char* hostName);
int GetLocaleCodePage(char* codePage);
int GetZUNLocaleID(char* localeId);
int GetSystemStatusInfo(const char* volumeRoot, char* freeDisk, char* totalDisk, char* totalPhysical,
                        char* totalVirtual, char* totalPageFile);
int GetOSInfo(int* major, int* minor, int* build, char* servicePack);

// Environment, path and text-file edits.
int AppendPath(const char* variable, const char* directory);
int BroadcastEnvironmentUpdate();
int UpdateString(const char* source, const char* target, const char* search1, const char* replace1,
                 const char* search2, const char* replace2, const char* search3, const char* replace3,
                 const char* search4, const char* replace4);
// Returns 1 when a rename failed, 0 otherwise. The flags are read in their low byte.
int DirectoriesToLowerCase(const char* directory, int recurse, int includeItself);

// File attributes, access rights and versions.
int IsNTFSDrive(const char* path);
int SetReadOnly(const char* path);
int ClearReadOnly(const char* path);
void QueryAccessRights(const char* path, int* ownRead, int* ownWrite, int* ownExecute, int* ownDelete,
                       int* inheritedRead, int* inheritedWrite, int* inheritedExecute, int* inheritedDelete);
int SetAccessRights(const char* path, int ownRights, int inheritedRights);
// 1 with the text, 0 without a version resource, -1 when the file is missing.
int GetFileVersion(const char* path, char* version);

// Registry search, DNS record, web launch.
int FindWCRegKey(const char* pattern, char* keyName);
int FindWCRegKeys(const char* pattern, const char* outputFile);
int GetDNSRecord(const char* dnsName, char* record);
int LaunchWebURL(HWND__* owner, const char* url);

// Services.
int StopServicesInDirectory(const char* directory);
int RemoveService(const char* serviceName);
int StopService(const char* serviceName);
int StartServiceNoWait(const char* machine, const char* serviceName, int argc, const char** argv);
int StartServiceAndWait(const char* machine, const char* serviceName, int argc, const char** argv);
int IsServiceStarted(const char* machine, const char* serviceName);
int DoesServiceExist(const char* displayName, char* serviceName);
int TestDefaultAdminID();

// Key definition and key backup files.
void GetADFHeader(const char* file, char* product, char* version, char* directory, char* installedVersion,
                  char* installedDirectory);
int AddKeyDef(const char* file, const char* line);
int RemoveKeyDef(const char* file, const char* line);
int BackupRegistryKeys(const char* definitionFile, const char* backupFile);
int RestoreRegistryKeys(const char* backupFile);
int DeleteRegistryKeys(const char* definitionFile, int ask, int removeConfirmables, HWND__* window);
int ReplaceRegistryKey(const char* oldKey, const char* newKey);
int CopyRegistryKey(const char* oldKey, const char* newKey);
// `names`: 20 buffers of 256 bytes, or null.
int CheckRegistryServices(const char* definitionFile, char (*names)[256]);
int IsBackupCompatible(const char* backupFile);

}  // extern "C"

// The export names, in ordinal order (1 to 41).
extern const char* const kInstaidExports[41];
