/*
 * Turns a ColumnSchema's table and column names into cleaned identifiers, then writes SQL
 * statements for them into caller buffers. The translate steps rewrite names in place:
 * translateTables and translateColumns clean them, checkForDuplicateColumns renumbers clashing
 * column names, checkNames refuses names that cleaned to nothing, and validateColumns caps
 * character lengths. The build methods then read the names and lengths those steps leave. Every
 * writer moves one cursor through a buffer with Put, Skip and Terminate, and the first piece that
 * does not fit stops all further writing with VXX_ParmDataLengthError.
 */
#include "warehouse/server/ywpxsql.h"

#include <ctype.h>
#include <stdarg.h>
#include <stdio.h>
#include <string.h>
#include <strings.h>

#include "runtime/yrs/ras1.h"
#include "warehouse/foundation/ywpxcol.h"

RAS1_UNIT("ywpxsql");

namespace {

// The cast to unsigned char keeps a negative char from reaching isalnum or isalpha with a value
// outside their range.
bool IsNameChar(char c) { return isalnum(static_cast<unsigned char>(c)) || c == '_'; }
bool IsLetter(char c) { return isalpha(static_cast<unsigned char>(c)) != 0; }

// Appends text at *cursor when it fits before end.
int Put(char** cursor, const char* end, const char* text, size_t length) {
  // The check is against end, not the buffer size. The builders pass one byte before the buffer's
  // last byte, so Terminate still has room for the NUL. Nothing is written when the piece does not
  // fit.
  if (*cursor + length > end) return VXX_ParmDataLengthError;
  memcpy(*cursor, text, length);
  *cursor += length;
  return 0;
}
int Put(char** cursor, const char* end, const char* text) { return Put(cursor, end, text, strlen(text)); }
// Writes one blank. It is the blank after each name in CREATE TABLE and INSERT, which is why an
// insert reads "T(A , B )".
int Skip(char** cursor, const char* end) {
  if (*cursor + 1 > end) return VXX_ParmDataLengthError;
  **cursor = ' ';
  ++*cursor;
  return 0;
}
int Terminate(char* cursor, const char* end) {
  // The cursor may equal end, which the builders place on the buffer's last byte, so a statement
  // filling every byte before it still ends in NUL.
  if (cursor > end) return VXX_ParmDataLengthError;
  *cursor = '\0';
  return 0;
}

// The data type codes handled as character columns. Callers clear the low bit first, so an odd
// code counts as its even partner.
bool IsCharacterCode(int d) { return d == 392 || d == 448 || d == 452 || d == 460 || d == 1002; }

}  // namespace

VXSQL::VXSQL() {}

VXSQL::~VXSQL() { freeTypeNames(); }

// Frees every slot and nulls it, so a later setTypeName or a second call sees no stale pointer.
void VXSQL::freeTypeNames() {
  for (char*& name : typeNames) {
    VXFree(name);
    name = nullptr;
  }
}

// Frees the previous name before storing a copy. A null name clears the slot, which makes
// insertDatabaseDatatype treat that type as unavailable. The index must be below VXSQL_TYPE_COUNT.
void VXSQL::setTypeName(int index, const char* name) {
  VXFree(typeNames[index]);
  typeNames[index] = name ? VXStrdup(name, this, "ywpxsql", __LINE__) : nullptr;
}

bool VXSQL::isPlainIdentifier(const char* text) {
  // An empty string fails here, since '\0' is no letter. The 128-character limit is checked only
  // after every character passed.
  if (!text || !IsLetter(*text)) return false;
  for (const char* p = text; *p; ++p)
    if (!IsNameChar(*p)) return false;
  return strlen(text) <= 128;
}

// Formats into 512 bytes, so longer text is cut. It always reports VXX_UnsupportedDatatype under
// insertDatabaseDatatype's name, and that 86 is what callers return.
int VXSQL::fail(int line, const char* format, ...) {
  char message[512];
  va_list args;
  va_start(args, format);
  vsnprintf(message, sizeof message, format, args);
  va_end(args);
  return setError(VXX_UnsupportedDatatype, 3, "ywpxsql", "insertDatabaseDatatype", line, 0, 0, message, nullptr);
}

// Works in three passes in place: upper-case, drop every non-name character, then drop leading
// characters up to the first letter. Example, quoted: "%_Disk Time" becomes "_DiskTime" and then
// "DiskTime", length 8. "123" comes out empty with length 0. The NUL goes at text[out], and out is
// never above the incoming length.
int VXSQL::translateIdentifier(char* text, int16_t* length) {
  int n = *length;
  // A blank quote means names go into statements bare, so they are upper-cased; quoted names keep
  // their case ("avg_Busy%" gives "AVG_BUSY" bare, "avg_Busy" quoted).
  if (quoteChar() == ' ')
    for (int i = 0; i < n; ++i) text[i] = static_cast<char>(toupper(static_cast<unsigned char>(text[i])));
  int out = 0;
  for (int i = 0; i < n; ++i)
    if (IsNameChar(text[i])) text[out++] = text[i];
  int lead = 0;
  while (lead < out && !IsLetter(text[lead])) ++lead;
  // memmove, because source and destination overlap.
  memmove(text, text + lead, static_cast<size_t>(out - lead));
  out -= lead;
  text[out] = '\0';
  *length = static_cast<int16_t>(out);
  return 0;
}

// Truncation happens before cleaning, so the final name can be shorter than the limit:
// "Percent_Disk_Read_Time" with a limit of 10 becomes "Percent_Di". The duplicate check runs last
// because cleaning can make different properties equal, as "Read%Bytes" and "Read#Bytes" both
// become "ReadBytes".
int VXSQL::translateColumns(ColumnSchema* schema) {
  RAS1_ENTRY("VXSQL::translateColumns");
  schema->resetIterator();
  while (VXExporterColumn* c = schema->nextColumn()) {
    if (c->scale > 0 && !(c->flags & VXCOL_CONVERTED)) schema->setConvertNumeric(c);
    memcpy(c->outColName, c->property, sizeof c->outColName);
    c->outColNameLen = c->propertyLen;
    if (maxColumnNameLen > 0 && c->outColNameLen > maxColumnNameLen) {
      c->outColNameLen = maxColumnNameLen;
      c->outColName[maxColumnNameLen] = '\0';
      RAS1_LINE(RAS1_DETAIL, "Column Name \"%s\" truncated", c->outColName);
    }
    translateIdentifier(c->outColName, &c->outColNameLen);
  }
  return checkForDuplicateColumns(schema);
}

// Two output names that the database would take for one (case is ignored: some databases
// compare column names without regard to case even when quoted) give the later column a
// numbered name that is still a clean identifier.
int VXSQL::checkForDuplicateColumns(ColumnSchema* schema) {
  RAS1_ENTRY("VXSQL::checkForDuplicateColumns");
  schema->resetIterator();
  VXExporterColumn* first = schema->nextColumn();
  // Compares a candidate case-insensitively against every other non-excluded column, whether
  // before or after self, and including columns already renamed.
  auto taken = [&](const char* name, VXExporterColumn* self) {
    for (VXExporterColumn* o = first; o; o = o->next)
      if (o != self && !(o->flags & VXCOL_EXCLUDED) && !strcasecmp(o->outColName, name)) return true;
    return false;
  };
  for (VXExporterColumn* a = first; a; a = a->next) {
    // Empty names are left alone here; checkNames refuses them.
    if ((a->flags & VXCOL_EXCLUDED) || !a->outColNameLen) continue;
    for (VXExporterColumn* b = a->next; b; b = b->next) {
      if ((b->flags & VXCOL_EXCLUDED) || strcasecmp(a->outColName, b->outColName)) continue;
      RAS1_LINE(RAS1_DETAIL, "Found duplicate column names in table %s \n", schema->table);
      char base[65];
      snprintf(base, sizeof base, "%s", b->outColName);
      // Tries _2, _3 and so on. With "ReadBytes" twice and an existing "ReadBytes_2", _2 is taken
      // and the later column becomes "ReadBytes_3". If every suffix up to 9999 is taken, b keeps
      // its clashing name.
      for (int n = 2; n < 10000; ++n) {
        char suffix[8];
        int sl = snprintf(suffix, sizeof suffix, "_%d", n);
        int room = 64 - sl;
        // room keeps base plus suffix within 64 characters and within maxColumnNameLen. With a
        // limit of 8 and "_2", room is 6, so "ReadByte" becomes "ReadBy_2".
        if (maxColumnNameLen > 0 && maxColumnNameLen - sl < room) room = maxColumnNameLen - sl;
        char candidate[80];
        snprintf(candidate, sizeof candidate, "%.*s%s", room > 0 ? room : 0, base, suffix);
        if (taken(candidate, b)) continue;
        RAS1_LINE(RAS1_DETAIL, "Column name %s will be replaced by  %s  name \n", b->outColName, candidate);
        size_t len = strnlen(candidate, 64);
        memcpy(b->outColName, candidate, len);
        b->outColName[len] = '\0';
        b->outColNameLen = static_cast<int16_t>(len);
        break;
      }
    }
  }
  return 0;
}

// Unlike columns, the name is cleaned before truncation, then capped at 64 characters whatever the
// limit. Unquoted, "%my table" becomes "MYTABLE". name holds outTblLen bytes plus the NUL, so
// outTblLen must be at most 128.
int VXSQL::translateTables(ColumnSchema* schema) {
  RAS1_ENTRY("VXSQL::translateTables");
  char name[129];
  int16_t length = schema->outTblLen;
  memcpy(name, schema->outTbl, static_cast<size_t>(length));
  name[length] = '\0';
  translateIdentifier(name, &length);
  if (maxTableNameLen > 0 && length > maxTableNameLen) {
    length = maxTableNameLen;
    name[length] = '\0';
    RAS1_LINE(RAS1_DETAIL, "Table Name \"%s\" truncated", name);
  }
  if (length > 64) length = 64;
  memcpy(schema->outTbl, name, static_cast<size_t>(length));
  schema->outTbl[length] = '\0';
  schema->outTblLen = length;
  return 0;
}

int VXSQL::checkNames(ColumnSchema* schema) {
  RAS1_ENTRY("VXSQL::checkNames");
  // Only exported columns are checked. The first one with an empty name ends the check with 86,
  // naming its property.
  if (schema->outTblLen <= 0)
    return setError(VXX_UnsupportedDatatype, 3, "ywpxsql", "checkNames", __LINE__, 0, 0,
                    "The table name has no letters or digits left to name a table", nullptr);
  schema->resetIterator();
  while (VXExporterColumn* c = schema->nextExportedColumn()) {
    if (c->outColNameLen > 0) continue;
    char message[160];
    snprintf(message, sizeof message, "Property \"%s\" has no letters or digits left to name a column", c->property);
    return setError(VXX_UnsupportedDatatype, 3, "ywpxsql", "checkNames", __LINE__, 0, 0, message, nullptr);
  }
  return 0;
}

int VXSQL::validateColumns(ColumnSchema* schema) {
  RAS1_ENTRY("VXSQL::validateColumns");
  // Nothing is capped when a long character type is named, since longer columns take that type
  // instead, or when no character limit is known. Otherwise a character column of length 300 with
  // a limit of 254 gets outLen 254, and later CHAR (254).
  if (typeNames[VXSQL_LONGVARCHAR] || maxCharPrecision <= 0) return 0;
  schema->resetIterator();
  while (VXExporterColumn* c = schema->nextColumn()) {
    if (!IsCharacterCode(c->dsDataType & ~1) || c->dataLen <= maxCharPrecision) continue;
    c->outLen = maxCharPrecision;
    RAS1_LINE(RAS1_DETAIL, "Data for Column \"%s\" will be truncated from %d to %d", c->outColName, c->dataLen,
              c->outLen);
  }
  return 0;
}

// The suffix goes inside the quotes, giving "T_IDX" as one identifier. A blank quote writes the
// name bare.
int VXSQL::writeName(const char* name, int length, char** cursor, const char* end, const char* suffix) {
  char q = quoteChar();
  int rc = 0;
  if (q != ' ') rc = Put(cursor, end, &q, 1);
  if (!rc) rc = Put(cursor, end, name, static_cast<size_t>(length));
  if (!rc && suffix) rc = Put(cursor, end, suffix);
  if (!rc && q != ' ') rc = Put(cursor, end, &q, 1);
  return rc;
}

int VXSQL::insertColumn(VXExporterColumn* column, char** cursor, const char* end) {
  int rc = writeName(column->outColName, column->outColNameLen, cursor, end);
  return rc ? rc : Skip(cursor, end);
}

int VXSQL::insertTableName(ColumnSchema* schema, char** cursor, const char* end) {
  int rc = writeName(schema->outTbl, schema->outTblLen, cursor, end);
  return rc ? rc : Skip(cursor, end);
}

// Chooses the type by code with the low bit cleared. need records the index for the final message
// and returns false when that slot is unnamed, which leaves text empty and ends in 86 below.
// Example: code 496, scale 2, NUMERIC named and maxNumericPrecision 38 gives "NUMERIC (38,2)".
int VXSQL::insertDatabaseDatatype(VXExporterColumn* c, char** cursor, const char* end) {
  RAS1_ENTRY("VXSQL::insertDatabaseDatatype");
  int d = c->dsDataType & ~1;
  char text[160];
  const char* name = nullptr;
  int index = -1;
  text[0] = '\0';
  auto need = [&](int i) {
    index = i;
    name = typeNames[i];
    return name != nullptr;
  };
  if (IsCharacterCode(d)) {
    // With outLen 300, a limit of 254 and a long name "text", the column becomes "text" and its
    // sqlDType takes longCharSqlType. Without a long name, validateColumns has already capped
    // outLen, so the CHAR branch runs.
    if (c->outLen > maxCharPrecision && typeNames[VXSQL_LONGVARCHAR]) {
      snprintf(text, sizeof text, "%s", typeNames[VXSQL_LONGVARCHAR]);
      c->sqlDType = longCharSqlType;
      RAS1_LINE(RAS1_DETAIL, "Using TEXT datatype for %s", c->outColName);
    } else if (need(VXSQL_CHAR)) {
      snprintf(text, sizeof text, "%s (%d)", name, c->outLen);
    }
  } else if (d == 2 || d == 500) {
    // Scale below 1 takes the SMALLINT name. Otherwise NUMERIC is preferred over DECIMAL, with the
    // column's outLen as precision.
    if (c->scale < 1) {
      if (need(VXSQL_SMALLINT)) snprintf(text, sizeof text, "%s", name);
    } else if (typeNames[VXSQL_NUMERIC] || typeNames[VXSQL_DECIMAL]) {
      snprintf(text, sizeof text, "%s (%d,%d)", typeNames[VXSQL_NUMERIC] ? typeNames[VXSQL_NUMERIC] : typeNames[VXSQL_DECIMAL],
               c->outLen, c->scale);
    } else {
      return fail(__LINE__, "Short numeric/decimal ODBC types unavailable for %s (%s), scale=%d!", c->property,
                  c->column, c->scale);
    }
  } else if (d == 496) {
    // Unlike codes 2 and 500, precision here comes from the type's maximum precision, not from
    // outLen.
    if (c->scale < 1) {
      if (need(VXSQL_INTEGER)) snprintf(text, sizeof text, "%s", name);
    } else if (typeNames[VXSQL_NUMERIC]) {
      snprintf(text, sizeof text, "%s (%d,%d)", typeNames[VXSQL_NUMERIC], maxNumericPrecision, c->scale);
    } else if (typeNames[VXSQL_DECIMAL]) {
      snprintf(text, sizeof text, "%s (%d,%d)", typeNames[VXSQL_DECIMAL], maxDecimalPrecision, c->scale);
    } else {
      return fail(__LINE__, "Long numeric/decimal ODBC types unavailable for %s (%s), scale=%d!", c->property,
                  c->column, c->scale);
    }
  } else if (d == 480) {
    if (need(VXSQL_FLOAT)) snprintf(text, sizeof text, "%s", name);
  } else if (d == 1000) {
    if (need(VXSQL_DOUBLE)) snprintf(text, sizeof text, "%s", name);
  } else if (d == 1008) {
    // Only length 1 is accepted, and it is written with the TINYINT name.
    if (c->outLen != 1)
      return fail(__LINE__, "Only len=1 supported for sql_bitstring types, col %s (%s), len %d!", c->property,
                  c->column, c->outLen);
    if (need(VXSQL_TINYINT)) {
      snprintf(text, sizeof text, "%s", name);
      RAS1_LINE(RAS1_DETAIL, "Using TINYINT datatype for %s", c->outColName);
    }
  } else {
    return fail(__LINE__, "Unknown datatype=%d, dstype=%d, column %s (%s)", d, c->dsDataType, c->property, c->column);
  }
  if (!text[0])
    return fail(__LINE__, "The database names no type for column %s (%s), type index %d", c->property, c->column,
                index);
  return Put(cursor, end, text);
}

// Prefills the buffer with blanks. The table name and "(" are written with the first exported
// column, and every later column is preceded by "," and a blank: "CREATE TABLE T(A CHAR (16), B
// INTEGER)". Length failures become one error report; type failures pass through with their own
// 86.
int VXSQL::buildCreateTable(ColumnSchema* schema, char* buffer) {
  RAS1_ENTRY("VXSQL::buildCreateTable");
  memset(buffer, ' ', VXSQL_STATEMENT_SIZE);
  const char* end = buffer + VXSQL_STATEMENT_SIZE - 1;
  char* p = buffer;
  int rc = Put(&p, end, "CREATE TABLE ");
  bool first = true;
  schema->resetIterator();
  // The loop stops at the first nonzero status, so nothing is written after a failed piece.
  while (!rc) {
    VXExporterColumn* c = schema->nextExportedColumn();
    if (!c) break;
    if (first) {
      rc = writeName(schema->outTbl, schema->outTblLen, &p, end);
      if (!rc) rc = Put(&p, end, "(");
      first = false;
    } else {
      rc = Put(&p, end, ",");
      if (!rc) rc = Skip(&p, end);
    }
    if (!rc) rc = insertColumn(c, &p, end);
    if (!rc) rc = insertDatabaseDatatype(c, &p, end);
  }
  if (!rc) rc = Put(&p, end, ")");
  if (!rc) rc = Terminate(p, end);
  if (rc == VXX_ParmDataLengthError)
    return setError(rc, 3, "ywpxsql", "buildCreateTable", __LINE__, 0, 0, "CREATE TABLE statement too long", nullptr);
  if (!rc) RAS1_LINE(RAS1_DETAIL, "%s", buffer);
  return rc;
}

int VXSQL::buildGrantTable(ColumnSchema* schema, char* buffer, const char* grantee) {
  RAS1_ENTRY("VXSQL::buildGrantTable");
  memset(buffer, ' ', VXSQL_STATEMENT_SIZE);
  const char* end = buffer + VXSQL_STATEMENT_SIZE - 1;
  char* p = buffer;
  int rc = Put(&p, end, "GRANT SELECT ON ");
  if (!rc) rc = writeName(schema->outTbl, schema->outTblLen, &p, end);
  if (!rc) rc = Put(&p, end, " TO ");
  if (!rc) rc = Put(&p, end, grantee ? grantee : "PUBLIC");
  if (!rc) rc = Terminate(p, end);
  if (!rc) RAS1_LINE(RAS1_DETAIL, "\"%s\"", buffer);
  return rc;
}

// One "?" is written per exported column counted in the loop: "INSERT INTO T(A , B ) VALUES ( ?,?)
// ".
int VXSQL::buildInsertAll(ColumnSchema* schema, char* buffer) {
  RAS1_ENTRY("VXSQL::buildInsertAll");
  memset(buffer, ' ', VXSQL_STATEMENT_SIZE);
  const char* end = buffer + VXSQL_STATEMENT_SIZE - 1;
  char* p = buffer;
  int rc = Put(&p, end, "INSERT INTO ");
  int count = 0;
  schema->resetIterator();
  while (!rc) {
    VXExporterColumn* c = schema->nextExportedColumn();
    if (!c) break;
    if (count == 0) {
      rc = writeName(schema->outTbl, schema->outTblLen, &p, end);
      if (!rc) rc = Put(&p, end, "(");
    } else {
      rc = Put(&p, end, ",");
      if (!rc) rc = Skip(&p, end);
    }
    if (!rc) rc = insertColumn(c, &p, end);
    ++count;
  }
  if (!rc) rc = Put(&p, end, ")");
  if (!rc) rc = Skip(&p, end);
  if (!rc) rc = Put(&p, end, "VALUES ( ");
  for (int i = 0; !rc && i < count; ++i) rc = Put(&p, end, i ? ",?" : "?");
  if (!rc) rc = Put(&p, end, ")");
  if (!rc) rc = Skip(&p, end);
  if (!rc) rc = Terminate(p, end);
  if (rc == VXX_ParmDataLengthError)
    return setError(rc, 3, "ywpxsql", "buildInsertAll", __LINE__, 0, 0, "INSERT statement too long", nullptr);
  if (!rc) RAS1_LINE(RAS1_DETAIL, "\"%s\"", buffer);
  return rc;
}

// Names get no trailing blank here. With rows 2 and three columns the tail reads "VALUES
// (?,?,?),(?,?,?)". The buffer is not prefilled, and only the status is returned, with no error
// report.
int VXSQL::buildInsertRows(ColumnSchema* schema, int rows, char* buffer, size_t size) {
  const char* end = buffer + size - 1;
  char* p = buffer;
  int rc = Put(&p, end, "INSERT INTO ");
  if (!rc) rc = writeName(schema->outTbl, schema->outTblLen, &p, end);
  if (!rc) rc = Put(&p, end, " (");
  int count = 0;
  schema->resetIterator();
  while (!rc) {
    VXExporterColumn* c = schema->nextExportedColumn();
    if (!c) break;
    if (count++) rc = Put(&p, end, ",");
    if (!rc) rc = writeName(c->outColName, c->outColNameLen, &p, end);
  }
  if (!rc) rc = Put(&p, end, ") VALUES ");
  for (int r = 0; !rc && r < rows; ++r) {
    rc = Put(&p, end, r ? ",(" : "(");
    for (int i = 0; !rc && i < count; ++i) rc = Put(&p, end, i ? ",?" : "?");
    if (!rc) rc = Put(&p, end, ")");
  }
  if (!rc) rc = Terminate(p, end);
  return rc;
}

// The index is named after the table plus "_IDX". Properties not found are traced and skipped, and
// commas go only between columns that were found. When none is found, VXX_InvalidParameter comes
// only after the statement text is built. The buffer is not prefilled.
int VXSQL::buildCreateIndex(ColumnSchema* schema, const char** names, int count, char* buffer) {
  RAS1_ENTRY("VXSQL::buildCreateIndex");
  const char* end = buffer + VXSQL_INDEX_STATEMENT_SIZE - 1;
  char* p = buffer;
  int rc = Put(&p, end, "CREATE INDEX ");
  if (!rc) rc = writeName(schema->outTbl, schema->outTblLen, &p, end, "_IDX");
  if (!rc) rc = Put(&p, end, " ON ");
  if (!rc) rc = writeName(schema->outTbl, schema->outTblLen, &p, end);
  if (!rc) rc = Put(&p, end, "(");
  int found = 0;
  for (int i = 0; !rc && i < count; ++i) {
    VXExporterColumn* c = schema->findProperty(names[i]);
    if (!c) {
      RAS1_LINE(RAS1_DETAIL, "Property name %s not found in table <%s>. Build create index ignored.", names[i],
                schema->outTbl);
      continue;
    }
    if (found) rc = Put(&p, end, ",");
    if (!rc) rc = insertColumn(c, &p, end);
    ++found;
  }
  if (!rc) rc = Put(&p, end, ")");
  if (!rc) rc = Terminate(p, end);
  // Every nonzero rc here comes from Put, writeName, insertColumn or Terminate, whose only failure
  // is the length status.
  if (rc) return setError(rc, 3, "ywpxsql", "buildCreateIndex", __LINE__, 0, 0, "CREATE INDEX statement too long", nullptr);
  if (!found) {
    RAS1_ALWAYS("No valid column name(s) specified for index on table <%s>.", schema->outTbl);
    return VXX_InvalidParameter;
  }
  RAS1_LINE(RAS1_DETAIL, "%s", buffer);
  return 0;
}

int VXSQL::buildDeleteAll(ColumnSchema* schema, char* buffer, size_t size) {
  const char* end = buffer + size - 1;
  char* p = buffer;
  int rc = Put(&p, end, "DELETE FROM ");
  if (!rc) rc = writeName(schema->outTbl, schema->outTblLen, &p, end);
  if (!rc) rc = Terminate(p, end);
  return rc;
}

int VXSQL::buildSelectLastTimestamp(ColumnSchema* schema, char* buffer, size_t size) {
  // The schema's global timestamp column must exist and have a non-empty output name; otherwise
  // the buffer is left untouched.
  VXExporterColumn* g = schema->getGlobalTimestamp();
  if (!g || !g->outColNameLen) return VXX_InvalidParameter;
  const char* end = buffer + size - 1;
  char* p = buffer;
  int rc = Put(&p, end, "SELECT MAX(");
  if (!rc) rc = writeName(g->outColName, g->outColNameLen, &p, end);
  if (!rc) rc = Put(&p, end, ") FROM ");
  if (!rc) rc = writeName(schema->outTbl, schema->outTblLen, &p, end);
  if (!rc) rc = Terminate(p, end);
  return rc;
}
