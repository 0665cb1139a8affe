// The instance list of a database-agent product: "<code>inc.ini" in the templates' folder,
// an [Include] section with one "Add=" line per instance template (a full path or a bare
// file name). The component factory lists a database agent's instance template only when
// this list names it, so whoever makes or removes such a template keeps the list in step.
//
//   AddToInstanceList("C:\\Varnix\\QMG", "YBH", "C:\\Varnix\\QMG\\ybhqmg_db2.ini");
//   IsListedInstance("C:\\Varnix\\QMG", "YBH", "ybhqmg_db2.ini");   // TRUE
//   RemoveFromInstanceList("C:\\Varnix\\QMG", "YBH", "C:\\Varnix\\QMG\\ybhqmg_db2.ini");
#pragma once

#include "framework/cstring.h"

// Some "Add=" line names `fileName` (the file-name part of its value, case ignored).
BOOL IsListedInstance(const CString& folder, const CString& code, const CString& fileName);
// Appends "Add=" + the template's path unless the list names it already; a missing list is
// created with its [Include] header. FALSE when the list cannot be rewritten.
BOOL AddToInstanceList(const CString& folder, const CString& code, const CString& templatePath);
// Drops the lines that name the template; FALSE when the list cannot be rewritten.
BOOL RemoveFromInstanceList(const CString& folder, const CString& code, const CString& templatePath);
