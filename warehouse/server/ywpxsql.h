// The SQL statement builder: turns a ColumnSchema into CREATE TABLE, GRANT, INSERT, CREATE
// INDEX and the pieces of ALTER TABLE for one database, whose dialect (type names, longest
// names, identifier quote) the access layer derived from it fills in.
//
//   char sql[VXSQL_STATEMENT_SIZE];
//   sql_builder.translateTables(schema);
//   sql_builder.translateColumns(schema);
//   if (sql_builder.buildCreateTable(schema, sql) == 0) run(sql);
//      // CREATE TABLE T(A CHAR (16), B INTEGER)
//
// Every name written into a statement has been cleaned to letters, digits and "_" and starts
// with a letter; a name that cleans to nothing is refused with 86 before any statement is
// built. A statement that would not fit its buffer is refused with 22.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "warehouse/foundation/ywpxbase.h"

class ColumnSchema;
class VXExporterColumn;

constexpr int VXSQL_STATEMENT_SIZE = 4096;
constexpr int VXSQL_INDEX_STATEMENT_SIZE = 1024;
constexpr int VXX_UnsupportedDatatype = 86;

// Indexes of VXSQL::typeNames.
enum VXSQLTypeIndex {
  VXSQL_CHAR = 0,
  VXSQL_INTEGER = 1,
  VXSQL_NUMERIC = 2,
  VXSQL_SMALLINT = 4,
  VXSQL_FLOAT = 5,
  VXSQL_DOUBLE = 6,
  VXSQL_LONGVARCHAR = 9,
  VXSQL_DECIMAL = 10,
  VXSQL_TINYINT = 11,
  VXSQL_TYPE_COUNT = 12,
};

class VXSQL : public virtual VXExporterBase {
 public:
  VXSQL();
  ~VXSQL() override;
  virtual int initInstance() { return 0; }

  int translateColumns(ColumnSchema* schema);
  int checkForDuplicateColumns(ColumnSchema* schema);
  int translateTables(ColumnSchema* schema);
  // Cleans a name in place; returns 0 (the cleaned name may be empty).
  int translateIdentifier(char* text, int16_t* length);
  int validateColumns(ColumnSchema* schema);

  // Cursor writers: write at *cursor, advance past it (names leave one blank after them).
  // end is the first byte past the buffer; a piece that does not fit gives 22.
  int insertColumn(VXExporterColumn* column, char** cursor, const char* end);
  int insertTableName(ColumnSchema* schema, char** cursor, const char* end);
  int insertDatabaseDatatype(VXExporterColumn* column, char** cursor, const char* end);

  int buildCreateTable(ColumnSchema* schema, char* buffer /*4096*/);
  // grantee: a checked identifier; null means PUBLIC.
  int buildGrantTable(ColumnSchema* schema, char* buffer /*4096*/, const char* grantee = nullptr);
  int buildInsertAll(ColumnSchema* schema, char* buffer /*4096*/);
  // One INSERT of `rows` rows of parameter markers (row r's column c is marker r * columns + c + 1).
  int buildInsertRows(ColumnSchema* schema, int rows, char* buffer, size_t size);
  int buildCreateIndex(ColumnSchema* schema, const char** propertyNames, int count, char* buffer /*1024*/);
  // "DELETE FROM <table>" and "SELECT MAX(Global_Timestamp) FROM <table>", names written as
  // the builders write them.
  int buildDeleteAll(ColumnSchema* schema, char* buffer, size_t size);
  int buildSelectLastTimestamp(ColumnSchema* schema, char* buffer, size_t size);

  // Refuses (86) a schema whose table or an exported column has no name left after cleaning.
  int checkNames(ColumnSchema* schema);
  // True when text is a plain SQL identifier (letters, digits, "_", starting with a letter).
  static bool isPlainIdentifier(const char* text);

  void setTypeName(int index, const char* name);
  const char* getTypeName(int index) const { return typeNames[index]; }
  char quoteChar() const { return identifierQuote[0]; }

  char* typeNames[VXSQL_TYPE_COUNT] = {};
  int16_t maxColumnNameLen = 0;
  int16_t maxTableNameLen = 0;
  int16_t maxQualifierNameLen = 0;
  int16_t maxCharPrecision = 0;
  int16_t maxLongCharPrecision = 0;
  int16_t longCharSqlType = 0;
  int16_t maxNumericPrecision = 0;
  int16_t maxDecimalPrecision = 0;
  char identifierQuote[5] = {' ', 0, 0, 0, 0};
  int16_t quotedIdentifierCase = 0;

 protected:
  void freeTypeNames();

 private:
  int writeName(const char* name, int length, char** cursor, const char* end, const char* suffix = nullptr);
  int fail(int line, const char* format, ...) __attribute__((format(printf, 3, 4)));
};
