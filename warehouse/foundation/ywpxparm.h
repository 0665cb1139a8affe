// The keyword parameters of one export: KEYWORD=value command-line arguments or a
// warehouse-parameter string of KEYWORD(value) items, and the option bits P1 to P8.
#pragma once

#include <stdint.h>

#include "warehouse/foundation/ywpxbase.h"

constexpr uint32_t VXOPT_REPLACE_ROWS = 0x80000000u;  // P1
constexpr uint32_t VXOPT_TELLURIX = 0x40000000u;      // P2
constexpr uint32_t VXOPT_NEWER_ROWS = 0x20000000u;    // P3

class VXExporterParameters : public virtual VXExporterBase {
 public:
  VXExporterParameters();
  ~VXExporterParameters() override;

  int parseCommandLineParms(int argc, char** argv, int* exportType, int* sourceKind);
  int parseWarehouseParms(const char* text);
  static int parseToken(char* token, char** keyword, char** value);
  static int parseParm(const char** cursor, char** keyword, char** value);
  const char* locateParameter(const char* keyword);
  int countParameter(const char* keyword) const;
  // A new array (free with delete[]) of at most *count values of keyword, or null.
  const char** stackParameters(const char* keyword, int* count);
  bool newerRowsOnly() const { return options & VXOPT_NEWER_ROWS; }
  bool replaceRows() const { return options & VXOPT_REPLACE_ROWS; }
  uint32_t getOptions() const { return options; }
  void setOptions(uint32_t o) { options = o; }
  const char* getProgramName() const { return programName; }
  int getCount() const { return count; }

  // Server information that the export client records.
  int16_t serverVersion = 0;
  uint32_t serverInfo[3] = {};
  char* serverText = nullptr;

 private:
  void allocate(int n);
  void clear();
  int count = 0;
  char** keywords = nullptr;
  char** values = nullptr;
  uint32_t* keywordFlags = nullptr;
  uint32_t options = 0;
  char* owned = nullptr;
  char* programName = nullptr;
};
