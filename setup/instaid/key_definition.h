// The lines of key definition files (".adf") and key backup files (".ado"): how each line is
// classified and how a registry line names keys, values and list elements.
//
//   KeyLine line = ClassifyLine("[FILE=C:\\App\\app.ini]");      // kFile, argument C:\App\app.ini
//   RegistryLine reg;
//   ParseRegistryLine("HKEY_LOCAL_MACHINE\\SOFTWARE\\A\\Path=C:\\bin", reg);
//   // reg.form == RegistryLine::kListElement, keyPath SOFTWARE\A, valueName Path, element C:\bin
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "framework/cstring.h"
#include "platform/registry.h"

namespace instaid {

enum class LineKind { kBlank, kComment, kCom, kEnvironment, kFolder, kFile, kKeptFile, kConfirmable, kRegistry };

struct KeyLine {
  LineKind kind = LineKind::kBlank;
  CString text;      // the trimmed line
  CString argument;  // of an entry: after the first "=", up to the last "]"
  CString question;  // of a confirmable entry
  CString entry;     // of a confirmable entry: the rest after the question's "="
};

// Classifies a line after trimming it (a header line ";;;;" is a comment).
KeyLine ClassifyLine(const CString& line);
// The entry kinds of a text as the restore reads them ("[OCX=" ... "[KFILE="), or kBlank.
LineKind EntryKind(const CString& trimmed);
CString EntryArgument(const CString& trimmed);

struct RegistryLine {
  enum Form { kValue, kListElement, kKeyPrefix, kKey };
  Form form = kKey;
  HKEY root = nullptr;
  CString rootText;   // as spelled in the line
  CString keyPath;    // the key; for the key prefix form, the parent
  CString valueName;  // value form: the name, without a final "*"; list element: the value
  bool wildcard = false;  // value form with "*": every value beginning with valueName
  CString prefix;     // key prefix form: the subkey names' beginning
  CString element;    // list element form
  CString KeyLineText() const { return rootText + "\\" + keyPath; }
};

// False for a line that names nothing (no "\", another root).
bool ParseRegistryLine(const CString& line, RegistryLine& out);
// The root and path of "HKEY_LOCAL_MACHINE\SOFTWARE\X"; false for another root.
bool SplitRootKey(const CString& text, HKEY& root, CString& path);

// The service a line names, as the delete and service-check steps see it: on the NT family
// a line holding HKEY_LOCAL_MACHINE\SYSTEM\CurrentControlSet\Services\NAME, on Windows 9x
// one holding HKEY_LOCAL_MACHINE\SOFTWARE\Varnix\Install\Services\NAME (any case).
// Empty when the line names none.
CString ServiceLineName(const CString& untrimmedLine, bool win9x);

// The lines of a text file as read (untrimmed), false when it cannot be read.
bool ReadLines(const char* path, std::vector<std::string>& lines);

// Header items of a definition or backup file.
struct AdfHeader {
  CString product, version, directory, installedVersion, installedDirectory;
  bool hasProduct = false, hasVersion = false, hasDirectory = false;
  bool hasInstalledVersion = false, hasInstalledDirectory = false;
};
AdfHeader ReadAdfHeader(const char* path);

// The whole data of a value; false when it is missing or cannot be read.
bool ReadValue(HKEY key, const CString& name, DWORD& type, std::vector<BYTE>& data);
// A string value's text (up to its terminator); false for a missing or non-string value.
bool ReadStringValue(HKEY key, const CString& name, CString& text);

// One value line of a key backup file as the restore takes it apart: "NAME"="text",
// "NAME"=dword:hex, "NAME"=hex(2):bytes, or {"NAME"="ELEMENT"}. False for other data.
struct ValueItem {
  enum Kind { kString, kExpand, kDword, kListElement } kind = kString;
  CString name;
  CString text;
  DWORD number = 0;
};
bool ParseValueLine(const CString& line, ValueItem& item);

// List elements are whole ";" entries compared without regard to case.
bool ListHoldsElement(const CString& list, const CString& element);

}  // namespace instaid
