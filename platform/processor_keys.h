// The processor keys of the registry (HKEY_LOCAL_MACHINE, HARDWARE\DESCRIPTION\System, one key
// CentralProcessor\N per processor), with the values Windows keeps there, taken from /proc/cpuinfo:
// Identifier ("AMD64 Family 25 Model 1 Stepping 1"), VendorIdentifier, ProcessorNameString
// and ~MHz. A computer root may fix them for tests with [processor] identifier=, vendor=,
// name= and mhz=.
//
//   platform::DescribeProcessors();   // lays the keys when the registry has none yet
#pragma once

#include "platform/registry.h"

namespace platform {

// Writes the values of processor `index` into its open key.
void WriteProcessorValues(HKEY key, DWORD index);
// When CentralProcessor\0 is missing: makes a key with its values for every processor.
void DescribeProcessors();

}  // namespace platform
