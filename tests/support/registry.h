// Registry values for tests: string values laid down and read back under HKEY_LOCAL_MACHINE
// of the current computer root.
//
//   vxtest::SetRegistryStrings("SOFTWARE\\Varnix\\Install\\AgentDefaults", {{"TCPIP_Port", "1918"}});
//   EXPECT_EQ(vxtest::RegistryStrings("SOFTWARE\\Varnix\\Install\\AgentDefaults").at("TCPIP_Port"), "1918");
#pragma once

#include <map>
#include <optional>
#include <string>

namespace vxtest {

using RegistryValues = std::map<std::string, std::string>;

// Creates the key when missing and writes each value as REG_SZ; false when that fails.
bool SetRegistryStrings(const std::string& key, const RegistryValues& values);

// The values of a key (REG_SZ and REG_EXPAND_SZ texts without their NUL; other types
// as their bytes), or nullopt when the key does not exist.
std::optional<RegistryValues> RegistryStrings(const std::string& key);

}  // namespace vxtest
