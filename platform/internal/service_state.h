// Run-time state shared by the service control manager (service.cpp) and the service side
// (service_host.cpp): the status file of each service, the record of the process that runs
// it, and the control channel (a Unix-domain socket in the abstract namespace, one per
// service of a computer root). Not for other callers.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "platform/service.h"

namespace platform::svc {

// <root>/services/<NAME>, the name upper-cased (names compare without regard to case).
std::filesystem::path ServiceFolder(const std::filesystem::path& root, std::string_view name);

// Last status of a service, as it reported it (or as the manager set it at start).
struct StatusRecord {
  SERVICE_STATUS status{};
  uint32_t pid = 0;  // the reporting process
};
bool ReadStatus(const std::filesystem::path& folder, StatusRecord& out);
// Rewritten atomically: readers never see half a record.
bool WriteStatus(const std::filesystem::path& folder, const StatusRecord& rec);

// The process a start spawned: its id and start time (so a reused id is not taken for it).
struct ProcessRecord {
  uint32_t pid = 0;
  unsigned long long startTime = 0;
};
bool ReadProcess(const std::filesystem::path& folder, ProcessRecord& out);
bool WriteProcess(const std::filesystem::path& folder, const ProcessRecord& rec);

// Writes a small state file (its folder made first) through platform::RewriteFileBytes.
bool WriteStateFile(const std::filesystem::path& file, const std::string& text);

// The control socket's address for a service of a computer root (abstract namespace:
// no file, gone with the process, no length limit from the root's path).
std::string ControlSocketName(const std::filesystem::path& root, std::string_view name);

// Environment a started service finds: its computer root and its key name.
constexpr const char* kEnvServiceName = "VX_SERVICE_NAME";
constexpr const char* kEnvServiceRoot = "VX_SERVICE_ROOT";

// One control on the socket: the request, then the reply with the status after the handler ran.
constexpr uint32_t kControlMagic = 0x56584354;  // "VXCT"
struct ControlRequest {
  uint32_t magic;
  uint32_t control;
};
struct ControlReply {
  uint32_t magic;
  uint32_t result;  // ERROR_SUCCESS or the Windows error
  SERVICE_STATUS status;
};

}  // namespace platform::svc
