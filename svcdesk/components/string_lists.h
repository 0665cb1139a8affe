// Look-ups in the parallel string lists that the portal clients pass between their files
// and dialogs (names beside values, defaults or descriptions).
//
//   INT_PTR i = FindNoCase(names, "http.proxyHost");
//   CString value = i >= 0 ? values[i] : CString();
#pragma once

#include "framework/collections.h"
#include "framework/cstring.h"

// The first element equal to `name` without regard to case, or -1.
inline INT_PTR FindNoCase(const CStringArray& list, const CString& name) {
  for (INT_PTR i = 0; i < list.GetSize(); ++i)
    if (list[i].CompareNoCase(name) == 0) return i;
  return -1;
}
