// Columns and schemas: where each column lies in the source's input row, its types, and
// where it goes in the exporter's output row. Bound once, so transferData needs no look-up.
#pragma once

#include <stdint.h>

#include "warehouse/foundation/ywpxattr.h"

// Column flags.
constexpr uint32_t VXCOL_INDIRECT = 0x80000000u;
// Set when a column has no usable property; such a column takes no output space and is hidden from
// lookups and from every iterator except nextAnyColumn.
constexpr uint32_t VXCOL_EXCLUDED = 0x40000000u;
constexpr uint32_t VXCOL_IN_TARGET = 0x20000000u;
// Set by setConvertNumeric: the value is written as text of width dispLen in place of its raw
// bytes.
constexpr uint32_t VXCOL_CONVERTED = 0x10000000u;
// Set by setNotExported: the column can still be found, but binding, transfer and
// nextExportedColumn skip it.
constexpr uint32_t VXCOL_NOT_EXPORTED = 0x08000000u;

// Schema flags.
constexpr uint32_t VXSCH_INPUT_BOUND = 0x80000000u;
constexpr uint32_t VXSCH_OUTPUT_BOUND = 0x40000000u;
constexpr uint32_t VXSCH_OBJECT_DIFFERS = 0x10000000u;
// Adds one NUL byte after every output slot, in both formats.
constexpr uint32_t VXSCH_NUL_TERMINATED = 0x08000000u;

// Character format writes fixed-width blank-padded text; any other value writes native bytes.
constexpr int VX_FORMAT_CHARACTER = 1;
constexpr int VX_FORMAT_NATIVE = 2;

// One column: its input offset and length, its DS, SQL and C types, its display width and its
// bound input and output positions.
class VXExporterColumn : public virtual VXExporterAttribute {
 public:
  VXExporterColumn(uint32_t flags, int16_t dsDataType, const char* appl, int applLen, const char* table,
                   int tableLen, const char* column, int columnLen, int dataLength, int rowOffset);
  VXExporterColumn(uint32_t flags, int16_t dsDataType, int16_t sqlDType, const char* object, int objectLen,
                   const char* property, int propertyLen, int dataLength, int16_t scale, int16_t prec,
                   int rowOffset);
  void convertDSDatatype();
  void convertSQLDatatype();
  void PrintSelf();

  int16_t seq = 0;
  int16_t dsDataType = 0, cDataType = 0, sqlDType = 0;
  char column[65] = {};
  int16_t columnLen = 0;
  char property[65] = {};
  int16_t propertyLen = 0;
  char outColName[65] = {};
  int16_t outColNameLen = 0;
  int16_t colLen = 0;
  // Stored in 16 bits, so input offsets must fit in 0..65535.
  uint16_t rowOffset = 0;
  int32_t outRowOffset = 0;
  // Set by bindInputColumns to the buffer start plus rowOffset; for an indirect column the bytes
  // there hold a pointer.
  unsigned char* inData = nullptr;
  unsigned char* outData = nullptr;
  int32_t dataLen = 0;
  // Starts equal to dataLen and becomes dispLen once the column is converted.
  int32_t outLen = 0;
  // Text width chosen by the type mapping; character output slots are one byte wider.
  int16_t dispLen = 0;
  uint32_t flags = 0;
  int16_t scale = 0, prec = 0;
  // List link owned by the schema; the schema deletes the column when it is destroyed.
  VXExporterColumn* next = nullptr;

  bool skipped() const { return flags & (VXCOL_EXCLUDED | VXCOL_NOT_EXPORTED); }

 private:
  void initInstance(uint32_t flags, int16_t dsDataType, int16_t sqlDType, const char* table, int tableLen,
                    const char* column, int columnLen, const char* property, int propertyLen, int dataLength,
                    int16_t scale, int16_t prec, int rowOffset);
};

// Ordered set of columns for one object, with running row-length totals and the buffers bound for
// transfer.
class ColumnSchema : public virtual VXExporterAttribute {
 public:
  explicit ColumnSchema(int format);
  ~ColumnSchema() override;

  int describeColumn(uint32_t flags, int16_t dsDataType, const char* appl, int applLen, const char* table,
                     int tableLen, const char* column, int columnLen, int dataLength, int rowOffset,
                     VXExporterColumn** out);
  int describeProperty(uint32_t flags, int16_t dsDataType, int16_t sqlDType, const char* object, int objectLen,
                       const char* property, int propertyLen, int dataLength, int16_t scale, int16_t prec,
                       int rowOffset, VXExporterColumn** out);
  void setConvertNumeric(VXExporterColumn* column);
  void setNotExported(VXExporterColumn* column);
  void setNulTerminated() { flags |= VXSCH_NUL_TERMINATED; }
  int bindOutputColumns(unsigned char* buffer);
  int bindInputColumns(unsigned char* buffer);
  // Writes the current input row at the bound output, or at *cursor (advanced).
  int transferData(unsigned char** cursor);

  VXExporterColumn* findColumn(const char* name);
  VXExporterColumn* findProperty(const char* name);
  VXExporterColumn* findProperty(const char* object, const char* property);
  VXExporterColumn* findOutputColumnName(const char* name);

  void resetIterator() { m_current = m_head; }
  VXExporterColumn* nextColumn();
  VXExporterColumn* nextExportedColumn();
  VXExporterColumn* nextAnyColumn();

  const char* getObjectName() const { return object; }
  int16_t getPropertyCount() const { return propCnt; }
  int16_t getColumnCount() const { return colCnt; }
  int16_t getExportedColumnCount() const { return expColCnt; }
  int32_t getRowLength() const { return outRowLen; }
  int32_t getInputRowLength() const { return inRowLen; }
  int32_t getDisplayRowLength() const { return dispRowLen; }
  VXExporterColumn* getWriteTime() const { return m_writeTime; }
  VXExporterColumn* getTmzDiff() const { return m_tmzDiff; }
  VXExporterColumn* getSamples() const { return m_samples; }
  VXExporterColumn* getGlobalTimestamp() const { return m_globalTimestamp; }
  bool outputBound() const { return flags & VXSCH_OUTPUT_BOUND; }
  void setInputBound() { flags |= VXSCH_INPUT_BOUND; }
  int getFormat() const { return format; }
  void PrintSelf(int withColumns);

  // VX_FORMAT_CHARACTER selects text output; it changes both the output layout and transferData.
  int32_t format;
  uint32_t flags = 0;
  int16_t colCnt = 0, expColCnt = 0, propCnt = 0;
  // outRowLen is a running tally until bindOutputColumns recomputes it from the actual layout.
  int32_t inRowLen = 0, outRowLen = 0, dispRowLen = 0, spare = 0;
  // Set by bindOutputColumns; the destructor does not free it.
  unsigned char* outBuffer = nullptr;
  // appl, table and object come only from the first described column.
  char appl[65] = {}, table[65] = {}, object[65] = {}, outTbl[65] = {};
  int16_t applLen = 0, tableLen = 0, objectLen = 0, outTblLen = 0;

 private:
  void append(VXExporterColumn* column);
  void matchSpecial(VXExporterColumn* column);

  VXExporterColumn* m_head = nullptr;
  VXExporterColumn* m_tail = nullptr;
  // Shared cursor for the three iterators; resetIterator moves it back to the head.
  VXExporterColumn* m_current = nullptr;
  // Filled by matchSpecial, the last column with a matching property name wins; these stay null
  // when no such column exists.
  VXExporterColumn* m_writeTime = nullptr;
  VXExporterColumn* m_tmzDiff = nullptr;
  VXExporterColumn* m_samples = nullptr;
  VXExporterColumn* m_globalTimestamp = nullptr;
};
