/*
 * Holds one export's keyword parameters in three parallel arrays (keywords, values and flags)
 * sized by allocate and released by clear. They come either from KEYWORD=value command-line
 * arguments after the export type, or from a warehouse string of KEYWORD(value) items.
 * locateParameter marks each keyword it finds as used, and the warehouse parser turns the
 * parameters P1 to P8 into option bits.
 */
#include "warehouse/foundation/ywpxparm.h"

#include <ctype.h>
#include <stdio.h>
#include <string.h>
#include <strings.h>

#include <string>

#include "runtime/yrs/ras1.h"

RAS1_UNIT("ywpxparm");

VXExporterParameters::VXExporterParameters() {}
VXExporterParameters::~VXExporterParameters() {
  clear();
  VXFree(owned);
  VXFree(programName);
  VXFree(serverText);
}

// Frees each string and then the arrays, and leaves nulls and a zero count, so allocate and the
// destructor can both call it again safely.
void VXExporterParameters::clear() {
  for (int i = 0; i < count; ++i) {
    VXFree(keywords[i]);
    VXFree(values[i]);
  }
  delete[] keywords;
  delete[] values;
  delete[] keywordFlags;
  keywords = values = nullptr;
  keywordFlags = nullptr;
  count = 0;
}

void VXExporterParameters::allocate(int n) {
  clear();
  count = n;
  // The arrays start zeroed, so slots left unfilled after a parse error stay null, and the lookups
  // skip them.
  keywords = new char*[n]();
  values = new char*[n]();
  keywordFlags = new uint32_t[n]();
}

// Splits at the first '=', written over in place with a NUL; the keyword is uppercased and the
// value kept as given, so "table=a=b" gives TABLE and "a=b"; a missing '=', an empty keyword or an
// empty value is refused.
int VXExporterParameters::parseToken(char* token, char** keyword, char** value) {
  char* eq = token ? strchr(token, '=') : nullptr;
  if (!eq || eq == token || !eq[1]) return VXX_InvalidParameterFormat;
  *eq = '\0';
  *keyword = VXUppercase(VXStrdup(token, nullptr, "ywpxparm", __LINE__));
  *value = VXStrdup(eq + 1, nullptr, "ywpxparm", __LINE__);
  return *keyword && *value ? 0 : VXX_NoMemory;
}

int VXExporterParameters::parseCommandLineParms(int argc, char** argv, int* exportType, int* sourceKind) {
  *exportType = 0;
  *sourceKind = 1;
  // The program name is argv[0] without its directory (after the last \, / or :) and without its
  // extension, unless the dot is the first character: "C:\bin\ywpexp.exe" gives "ywpexp".
  if (argc >= 1 && argv[0]) {
    std::string name = argv[0];
    size_t slash = name.find_last_of("\\/:");
    if (slash != std::string::npos) name = name.substr(slash + 1);
    size_t dot = name.rfind('.');
    if (dot != std::string::npos && dot > 0) name.resize(dot);
    VXFree(programName);
    programName = VXStrdup(name.c_str(), this, "ywpxparm", __LINE__);
  }
  // With no export type, the defaults stand: type 0 and source kind 1.
  if (argc < 2) return 0;
  const char* type = argv[1];
  if (!strcasecmp(type, "ODBC")) *exportType = 2;
  else if (!strcasecmp(type, "EXCEL")) *exportType = 3;
  else if (!strcasecmp(type, "MAIL") || !strcasecmp(type, "EMAIL")) *exportType = 1;
  else if (!strcasecmp(type, "SERVER")) { *exportType = 5; *sourceKind = 6; }
  else if (!strcasecmp(type, "POP3")) { *exportType = 2; *sourceKind = 5; }
  else return VXX_InvalidExportType;
  // Every argument after the type must be KEYWORD=value; parsing stops at the first bad one, and
  // the earlier slots stay filled.
  allocate(argc - 2);
  for (int i = 2; i < argc; ++i) {
    int rc = parseToken(argv[i], &keywords[i - 2], &values[i - 2]);
    if (rc) return rc;
  }
  return 0;
}

int VXExporterParameters::parseParm(const char** cursor, char** keyword, char** value) {
  char k[256], v[256];
  // The keyword runs up to a space or '(' and the value up to a space or ')'; "TRIGGER(Y),P1(Y)"
  // gives TRIGGER=Y and leaves the cursor at "P1(Y)".
  if (sscanf(*cursor, "%255[^ (]( %255[^ )])", k, v) != 2) return VXX_InvalidParameterFormat;
  *keyword = VXUppercase(VXStrdup(k, nullptr, "ywpxparm", __LINE__));
  *value = VXStrdup(v, nullptr, "ywpxparm", __LINE__);
  const char* comma = strchr(*cursor, ',');
  // With no comma left, the cursor does not move.
  if (comma) *cursor = comma + 1;
  return *keyword && *value ? 0 : VXX_NoMemory;
}

int VXExporterParameters::parseWarehouseParms(const char* text) {
  RAS1_ENTRY("VXExporterParameters::parseWarehouseParms");
  if (!text) return 0;
  RAS1_LINE(RAS1_DETAIL, "Warehouse Parms\n\"%s\"", text);
  // Only text containing "TRIGGER(" is parsed; one slot is reserved for each '(' in the text.
  if (!strstr(text, "TRIGGER(")) return 0;
  int n = 0;
  for (const char* p = text; *p; ++p) n += *p == '(';
  allocate(n);
  const char* cursor = text;
  int rc = 0;
  for (int i = 0; i < n && rc == 0; ++i) rc = parseParm(&cursor, &keywords[i], &values[i]);
  static const char* const kOptions[] = {"P1", "P2", "P3", "P4", "P5", "P6", "P7", "P8"};
  // P1 to P8 map to bits from 0x80000000 downward, so P3 sets 0x20000000; only a value starting
  // with Y or y sets its bit, and this runs even after a parse error.
  for (int i = 0; i < 8; ++i) {
    const char* v = locateParameter(kOptions[i]);
    if (v && (v[0] == 'Y' || v[0] == 'y')) options |= 0x80000000u >> i;
  }
  return rc;
}

// The first matching keyword wins and gets the used bit in its flags; stored keywords are
// uppercase, so the lookup key must be too.
const char* VXExporterParameters::locateParameter(const char* keyword) {
  for (int i = 0; i < count; ++i)
    if (keywords[i] && !strcmp(keywords[i], keyword)) {
      keywordFlags[i] |= 0x80000000u;
      return values[i];
    }
  return nullptr;
}

int VXExporterParameters::countParameter(const char* keyword) const {
  int n = 0;
  for (int i = 0; i < count; ++i) n += keywords[i] && !strcmp(keywords[i], keyword);
  return n;
}

// A count below 1 asks for every match; *n is then set to the number actually returned.
const char** VXExporterParameters::stackParameters(const char* keyword, int* n) {
  if (*n < 1) *n = countParameter(keyword);
  if (*n < 1) return nullptr;
  const char** out = new const char*[*n];
  int k = 0;
  for (int i = 0; i < count && k < *n; ++i)
    if (keywords[i] && !strcmp(keywords[i], keyword)) out[k++] = values[i];
  *n = k;
  if (k == 0) {
    delete[] out;
    return nullptr;
  }
  return out;
}
