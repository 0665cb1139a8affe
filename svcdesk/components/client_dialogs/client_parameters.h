// What the portal clients' dialogs share over the Java parameters and jars they list: the
// parameters that have fields of their own (server, port, proxy), the rows of the parameter
// and jar lists, the editing of the chosen parameter row and the text of a port property.
//
//   if (!IsOwnFieldParameter(name)) AddParameterRow(list, name, value, defaultValue, description);
//   EditParameterRow(list, CString(), parmNames, this);   // on a double click in the list
#pragma once

#include "framework/afxwin.h"
#include "framework/collections.h"

class CJarFile;

// "ORBagentAddr", "vpq.http.url.host", "ORBagentPort", "http.proxyHost" and
// "http.proxyPort", without regard to case: the dialogs show them in fields of their own,
// not in the parameter list.
bool IsOwnFieldParameter(const CString& name);

// A port as the properties hold it: its decimal digits.
CString PortText(int port);

// Appends a parameter's row: "*" in use when it has a value, and the value, else the default.
void AddParameterRow(CListCtrl& list, const CString& name, const CString& value, const CString& defaultValue,
                     const CString& description);

// Writes the jar's version (from kLocalServerRelease on) and its title beside its name.
void SetJarRowTexts(CListCtrl& list, int row, const CJarFile& jar, int release);

// Edits the chosen row in the parameter dialog (`caption` as its title when not empty) and
// writes value and in-use mark back on OK when `known` holds the parameter. Without a
// chosen row it asks for a double click on a parameter instead.
void EditParameterRow(CListCtrl& list, const CString& caption, const CStringArray& known, CWnd* parent);
