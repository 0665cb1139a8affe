/*
 * Converts history table and column names to attribute group and attribute names and back, using
 * the ATTR1 lookup tables. Each method trims its counted input with Trimmed and asks ATTR1. On a
 * miss, the table and object conversions hand back the trimmed input itself, while the column
 * conversion fails with VXX_PropertyNotFound.
 */
#include "warehouse/foundation/ywpxattr.h"

#include <stdio.h>
#include <string.h>

#include "runtime/yrs/ras1.h"
#include "warehouse/foundation/ywpattr.h"

RAS1_UNIT("ywpxattr");

// Each static method also calls ATTR1_Initialize, since they can be used without an object.
VXExporterAttribute::VXExporterAttribute() { ATTR1_Initialize(); }
VXExporterAttribute::~VXExporterAttribute() {}

// Copies at most max characters of a counted name and trims its trailing blanks.
static int16_t Trimmed(char* out, size_t size, const char* text, int length, int max) {
  if (!text) {
    out[0] = '\0';
    return 0;
  }
  // A length of 0 or less means the text is terminated, and strnlen then stops at any embedded
  // NUL. For example, "CPUTAB    " with length 10 and max 10 copies 10 characters, trims them and
  // returns 6.
  size_t n = length > 0 ? static_cast<size_t>(length) : strlen(text);
  n = strnlen(text, n);
  if (n > static_cast<size_t>(max)) n = max;
  if (n > size - 1) n = size - 1;
  memcpy(out, text, n);
  out[n] = '\0';
  return VXExporterBase::trimTrailingBlanks(out, static_cast<int>(n));
}

int VXExporterAttribute::convertTableToObject(const char* table, int tableLength, char* object,
                                              int16_t* objectLength) {
  RAS1_ENTRY("VXExporterAttribute::convertTableToObject");
  ATTR1_Initialize();
  char name[11];
  // Table names are cut to 10 characters before the lookup.
  int16_t n = Trimmed(name, sizeof name, table, tableLength, 10);
  char group[65];
  if (ATTR1_GetAttributeTableName(name, group, nullptr)) {
    size_t g = strlen(group);
    // Only the group bytes are copied, and the caller gets their length instead of a terminator.
    memcpy(object, group, g);
    *objectLength = static_cast<int16_t>(g);
    RAS1_LINE(RAS1_STATE, "Table name converted from %s to %s", name, group);
  } else {
    memcpy(object, name, n);
    *objectLength = n;
  }
  return 0;
}

int VXExporterAttribute::convertObjectToTable(const char* object, int objectLength, char* application,
                                              int16_t* applicationLength, char* table, int16_t* tableLength) {
  RAS1_ENTRY("VXExporterAttribute::convertObjectToTable");
  ATTR1_Initialize();
  char name[65];
  int16_t n = Trimmed(name, sizeof name, object, objectLength, 64);
  char appl[11], tbl[11];
  if (ATTR1_GetApplTable(name, appl, tbl)) {
    // Unlike the outputs of the other two methods, these are terminated, within 11 and 65 bytes.
    snprintf(application, 11, "%s", appl);
    snprintf(table, 65, "%s", tbl);
    RAS1_LINE(RAS1_STATE, "Object name converted from %s to %s.%s", name, appl, tbl);
  } else {
    application[0] = '\0';
    snprintf(table, 65, "%s", name);
  }
  *applicationLength = static_cast<int16_t>(strlen(application));
  *tableLength = static_cast<int16_t>(strlen(table));
  (void)n;
  return 0;
}

int VXExporterAttribute::convertColumnToProperty(const char* table, int tableLength, const char* column,
                                                 int columnLength, char* property, int16_t* propertyLength,
                                                 int16_t* scale, int16_t* precision) {
  RAS1_ENTRY("VXExporterAttribute::convertColumnToProperty");
  ATTR1_Initialize();
  char t[11], c[11];
  Trimmed(t, sizeof t, table, tableLength, 10);
  Trimmed(c, sizeof c, column, columnLength, 10);
  char key[24];
  // The key holds at most 10 + 1 + 10 characters plus the terminator, so it never truncates.
  snprintf(key, sizeof key, "%s.%s", t, c);
  char attribute[65];
  int16_t s = 0, p = 0;
  if (!ATTR1_GetAttributeName(key, attribute, &s, &p)) {
    RAS1_LINE(RAS1_STATE, "Column name %s not converted", key);
    // On a miss the outputs are left untouched.
    return VXX_PropertyNotFound;
  }
  size_t n = strlen(attribute);
  memcpy(property, attribute, n);
  *propertyLength = static_cast<int16_t>(n);
  // scale and precision may be null.
  if (scale) *scale = s;
  if (precision) *precision = p;
  RAS1_LINE(RAS1_STATE, "Column name converted from %s/%s to %s", t, c, attribute);
  return VXX_Success;
}
