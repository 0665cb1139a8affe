// The test COM server's class and interface, shared by the server and its tests as a COM
// interface header is.
#pragma once

#include "platform/com.h"

// {8D5E6C3A-1B2F-4C7D-9E0A-3F4B5C6D7E8F}
inline constexpr CLSID CLSID_TestCalc = {0x8D5E6C3A, 0x1B2F, 0x4C7D, {0x9E, 0x0A, 0x3F, 0x4B, 0x5C, 0x6D, 0x7E, 0x8F}};
// {8D5E6C3B-1B2F-4C7D-9E0A-3F4B5C6D7E8F}
inline constexpr IID IID_ITestCalc = {0x8D5E6C3B, 0x1B2F, 0x4C7D, {0x9E, 0x0A, 0x3F, 0x4B, 0x5C, 0x6D, 0x7E, 0x8F}};

class ITestCalc : public IUnknown {
 public:
  virtual LONG Add(LONG a, LONG b) = 0;

 protected:
  ~ITestCalc() = default;
};
