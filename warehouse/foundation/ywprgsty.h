// A registry key held open for the life of the object. Results: 0 success, 4 failure.
//
// Options: 0x20000000 create or open; 0x40000000 all access; 0x80000000 read access;
// 0x10000000 create when missing. Failures go to the reporter as event 10, else the trace.
#pragma once

#include <new>
#include <stdint.h>

#include "platform/registry.h"
#include "warehouse/foundation/ywpmem.h"

class VXEventLog;

class Registry {
 public:
  VX_TRACKED_OPERATORS
  Registry(HKEY root, const char* subkey, uint32_t options, VXEventLog* reporter);
  virtual ~Registry();
  int createKey(HKEY root, const char* subkey, VXEventLog* reporter);
  int queryValue(const char* name, void* buffer, uint32_t* length, VXEventLog* reporter);
  // A nonzero length stores length bytes of text as a string; 0 deletes the value.
  int setValue(const char* name, const char* text, int length);
  int setValue(const char* name, uint32_t value);

 private:
  HKEY m_key = nullptr;
  char m_subkey[256] = {};
};
