// The installation paths of the product (BinPath, DllPath, EtcPath, LogPath) from the
// registry, and the collector test-settings file taken from a product initialization file.
//
//   ReadInstallPaths(nullptr);                    // the local registry
//   WriteCollectorTestSettings("C:\\Srv\\ybh.ini"); // [Local Settings] into yqbtset.ini
#pragma once

// Null, empty or "local" (any case) means this machine; another text names a computer.
void ReadInstallPaths(const char* machine);
void WriteCollectorTestSettings(const char* productFile);

constexpr const char* kCollectorTestSettingsFile = "yqbtset.ini";
