// The Java parameter file of a portal client: the optional applet or Java parameters with
// their defaults and descriptions. Two layouts, told apart by the first line:
//
//   Version 2                        every line "name description", default empty
//   ynb.trace.level Trace level
//
//   Name|Type|Default|Description    a heading, then "|" fields; "*" lines are comments
//   ynb.trace.level|str|ERROR|Trace level
//
// An empty "|" field is skipped, so the fields after it move up.
//
//   CStringArray names, defaults, descriptions;
//   ReadJavaParameterFile(path, names, defaults, descriptions);
#pragma once

#include "framework/collections.h"
#include "framework/cstring.h"

// Appends the file's entries to the three lists; a missing or unreadable file adds none.
void ReadJavaParameterFile(const CString& path, CStringArray& names, CStringArray& defaults,
                           CStringArray& descriptions);
