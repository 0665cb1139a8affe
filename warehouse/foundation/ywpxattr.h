// Name conversion between history tables and columns and attribute objects and properties.
#pragma once

#include <stdint.h>

#include "warehouse/foundation/ywpxbase.h"

class VXExporterAttribute : public virtual VXExporterBase {
 public:
  VXExporterAttribute();
  ~VXExporterAttribute() override;

  // The group of the table, or the trimmed table itself. Output not terminated.
  static int convertTableToObject(const char* table, int tableLength, char* object /*65*/, int16_t* objectLength);
  // Application and table of the group, or an empty application and the trimmed object.
  static int convertObjectToTable(const char* object, int objectLength, char* application /*11*/,
                                  int16_t* applicationLength, char* table /*65*/, int16_t* tableLength);
  // VXX_Success with the attribute (not terminated), or VXX_PropertyNotFound.
  static int convertColumnToProperty(const char* table, int tableLength, const char* column, int columnLength,
                                     char* property /*65*/, int16_t* propertyLength, int16_t* scale,
                                     int16_t* precision);
};
