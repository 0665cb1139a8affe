/*
 * Holds the connection texts and the database judgement shared by the ODBC access classes, and
 * leaves each driver call to a derived class through the SQL_* virtuals. The data source, user id
 * and password are heap copies owned by the object, and setText wipes an old text before freeing
 * it. readRegistryDefaults fills only the texts still missing, from the registry or from defaults,
 * can decode stored credentials with a replaceable decoder, and then derives the schema name. Once
 * the driver's answers sit in the members, judgeDatabase sets dialect flags from the DBMS name and
 * getTypeInfo walks the driver's type list to pick type names and largest precisions.
 */
#include "warehouse/server/ywpxodbb.h"

#include <stdio.h>
#include <string.h>
#include <strings.h>

#include "runtime/ysz/egg1.h"
#include "runtime/yrs/ras1.h"
#include "warehouse/foundation/ywprgsty.h"
#include "warehouse/foundation/ywpxglob.h"

RAS1_UNIT("ywpxodbb");

// The key readRegistryDefaults opens, creating it when absent, to read the three ODBC values.
const char* const VX_ENVIRONMENT_KEY = "SOFTWARE\\Varnix\\YWP\\Ver350\\Primary\\Environment";

namespace {
// ODBC's SQL type codes and null indicator (the driver manager's headers cannot be included
// beside the registry's Windows types).
constexpr int16_t kChar = 1, kNumeric = 2, kDecimal = 3, kInteger = 4, kSmallint = 5, kFloat = 6, kDouble = 8,
                  kTinyint = -6, kLongVarchar = -1;
// getTypeInfo treats a returned length equal to this as a NULL column and zeroes the value it was
// read into.
constexpr VXLEN kNullData = -1;

// Registry options of the foundation's Registry class: all access, created when missing.
constexpr uint32_t kOpenAllCreate = 0x40000000u | 0x10000000u;

// The built-in login of the warehouse database, a setting since it is a password.
const char* DefaultUserId() { return VXGlobalParameters::getEnvString("YWP_ODBCUSERID", "Pewter"); }
// readRegistryDefaults uses these two only when the registry has no ODBCUSERID or ODBCPASSWORD
// value; they are never run through the decoder.
const char* DefaultPassword() { return VXGlobalParameters::getEnvString("YWP_ODBCPASSWORD", "Pewter"); }
// Starts as EGG1_UnScramble; VXSetCredentialDecoder swaps it, and a null argument puts
// EGG1_UnScramble back, so readRegistryDefaults never calls through null.
VXCredentialDecoder g_decoder = EGG1_UnScramble;

}  // namespace

void VXSetCredentialDecoder(VXCredentialDecoder decoder) { g_decoder = decoder ? decoder : EGG1_UnScramble; }

// A single blank is the same "no quoting" value judgeDatabase gives Oracle and getDatabaseInfo
// gives a driver that reports no quote character.
VXODBCBase::VXODBCBase() { identifierQuote[0] = ' '; }

// Wipes and frees all three connection texts through setText.
VXODBCBase::~VXODBCBase() { freeConnectionTexts(); }

// The member owns its text: the old one is zeroed over its length and freed, then replaced by a
// copy of value, or left null when value is null.
void VXODBCBase::setText(char** member, const char* value) {
  if (*member) {
    memset(*member, 0, strlen(*member));  // a password does not stay in freed memory
    VXFree(*member);
  }
  *member = value ? VXStrdup(value, this, "ywpxodbb", __LINE__) : nullptr;
}

void VXODBCBase::freeConnectionTexts() {
  setText(&dataSource, nullptr);
  setText(&userId, nullptr);
  setText(&password, nullptr);
}

// Only non-null arguments replace a text, so ("dw", nullptr, nullptr) changes the data source
// alone and a later readRegistryDefaults still fills the user id and password. Always returns 0.
int VXODBCBase::specifyConnectionParameters(const char* ds, const char* uid, const char* pwd) {
  if (ds) setText(&dataSource, ds);
  if (uid) setText(&userId, uid);
  if (pwd) setText(&password, pwd);
  return 0;
}

int VXODBCBase::readRegistryDefaults(bool decode) {
  RAS1_ENTRY("VXODBCBase::getDefaultParameters");
  if (!TheGlobalParms) initGlobalParms(nullptr);
  // With all three texts already set, nothing is read and setSchemaName is not called either.
  if (dataSource && userId && password) return 0;
  int status = 0;
  Registry key(HKEY_LOCAL_MACHINE, VX_ENVIRONMENT_KEY, kOpenAllCreate, nullptr);
  char value[256];
  uint32_t length = sizeof value;
  if (!dataSource) {
    // The buffer is zeroed and one byte held back for every value, so a 255-byte registry value
    // still ends in a terminator; length is reset because queryValue updates it through the
    // pointer.
    length = sizeof value - 1;
    memset(value, 0, sizeof value);
    if (key.queryValue("ODBCDATASOURCE", value, &length, nullptr) == 0) {
      setText(&dataSource, value);
      RAS1_LINE(RAS1_DETAIL, "ODBC Datasource Name \"%s\" Obtained from Registry", dataSource);
    } else {
      // TheGlobalParms is still null here when initGlobalParms failed, so the fixed name is the
      // last fall-back.
      setText(&dataSource, TheGlobalParms ? TheGlobalParms->getDataSource() : "Varnix Data Warehouse");
      RAS1_LINE(RAS1_DETAIL, "Using Default ODBC Datasource Name \"%s\"", dataSource);
    }
  }
  if (!userId) {
    length = sizeof value - 1;
    memset(value, 0, sizeof value);
    if (key.queryValue("ODBCUSERID", value, &length, nullptr) == 0) {
      setText(&userId, value);
      if (decode) {
        RAS1_LINE(RAS1_DETAIL, "ODBC Datasource User ID Name Obtained from Registry");
        // Decodes the copy in place; the length counts the terminator, so an 8-character id passes
        // 9.
        int rc = g_decoder(userId, static_cast<int>(strlen(userId)) + 1, EGG1_MODE);
        if (rc) {
          RAS1_ALWAYS("userid decode failed. status = %d.", rc);
          status = VXX_DecodeFailed;
        }
      } else {
        RAS1_LINE(RAS1_DETAIL, "ODBC Datasource User ID Name \"%s\" Obtained from Registry", userId);
      }
    } else {
      setText(&userId, DefaultUserId());
      if (decode) RAS1_LINE(RAS1_DETAIL, "Using Default ODBC Datasource User ID");
      else RAS1_LINE(RAS1_DETAIL, "Using Default ODBC Datasource User ID \"%s\"", userId);
    }
  }
  // After a failed user id decode the password is not read and stays null, and the 98 status is
  // returned.
  if (status == 0 && !password) {
    length = sizeof value - 1;
    memset(value, 0, sizeof value);
    if (key.queryValue("ODBCPASSWORD", value, &length, nullptr) == 0) {
      setText(&password, value);
      RAS1_LINE(RAS1_DETAIL, "ODBC Datasource Password Obtained from Registry");
      if (decode) {
        int rc = g_decoder(password, static_cast<int>(strlen(password)) + 1, EGG1_MODE);
        if (rc) {
          RAS1_ALWAYS("Password decode failed. status = %d.", rc);
          status = VXX_DecodeFailed;
        }
      }
    } else {
      setText(&password, DefaultPassword());
      RAS1_LINE(RAS1_DETAIL, "Using Default ODBC Datasource Password");
    }
    // Clears the local copy of the password from the stack buffer.
    memset(value, 0, sizeof value);
  }
  // With no name given, the schema comes from the user id just settled.
  setSchemaName(nullptr);
  return status;
}

// Reads the registry without decoding; initInstance calls this.
int VXODBCBase::getDefaultParameters() { return readRegistryDefaults(false); }

// isUpperCaseNames reads dbFlags as they stand, so the derived schema name is upper-cased only
// when judgeDatabase has already run; a given name is copied as is, cut to 32 characters.
void VXODBCBase::setSchemaName(const char* name) {
  RAS1_ENTRY("VXODBCBase::setSchemaName");
  if (name && *name) {
    snprintf(schemaName, sizeof schemaName, "%s", name);
    RAS1_LINE(RAS1_STATE, "Using input value %s as datasource schema.", schemaName);
    return;
  }
  snprintf(schemaName, sizeof schemaName, "%s", userId ? userId : "");
  if (isUpperCaseNames()) VXUppercase(schemaName);
  RAS1_LINE(RAS1_STATE, "Using %s as datasource schema.", schemaName);
}

// The trailing %c matches any text after the fifth number, making sscanf return 6. Examples:
// "8.0.4.0.0" is true (c below 5), "07.03.04.00.00" is true (a is 7), "8.1.7.0.0" is false,
// "8.0.5.0.0x" is not judged and false.
bool VXIsInvalidOracleDriverVersion(const char* version) {
  int a, b, c, d, e;
  char rest;
  if (!version || sscanf(version, "%d.%d.%d.%d.%d%c", &a, &b, &c, &d, &e, &rest) != 5) return false;
  return a < 8 || (a == 8 && b == 0 && c < 5);
}

// Compares prefixes of dbmsName, so "Oracle" followed by anything counts as Oracle; an unknown
// DBMS gets no flag and status 0.
int VXODBCBase::judgeDatabase() {
  RAS1_ENTRY("VXODBCBase::getDatabaseInfo");
  int status = 0;
  if (!strncmp(dbmsName, "Oracle", 6)) {
    dbFlags |= VXDB_ORACLE | VXDB_UPPERCASE_NAMES;
    memset(identifierQuote, 0, sizeof identifierQuote);
    identifierQuote[0] = ' ';
    // The user id is upper-cased in place to match the upper-case names Oracle is flagged for.
    if (userId) VXUppercase(userId);
    if (!TheGlobalParms) initGlobalParms(nullptr);
    // The version check runs only when the global parameters ask for driver validation; a failure
    // is printed to standard output as well as traced.
    if (TheGlobalParms && TheGlobalParms->validateODBCDriver() && VXIsInvalidOracleDriverVersion(driverVersion)) {
      printf("\"%s\" is an invalid Oracle ODBC driver version \"%s\"\n", driverName, driverVersion);
      RAS1_LINE(RAS1_DETAIL, "\"%s\" is an invalid Oracle ODBC driver", driverName);
      status = VXX_InvalidOracleDriver;
    }
  } else if (!strncmp(dbmsName, "Microsoft SQL Server", 20)) {
    dbFlags |= VXDB_SQLSERVER;
  } else if (!strncmp(dbmsName, "SQLite", 6)) {
    dbFlags |= VXDB_NO_GRANT | VXDB_MULTIROW_INSERT;
  } else if (!strncmp(dbmsName, "PostgreSQL", 10)) {
    dbFlags |= VXDB_MULTIROW_INSERT;
  }
  return status;
}

// Result-set columns are those of ODBC's type listing: 1 type name, 2 SQL data type, 3 column
// size, 12 auto-unique flag. The loop ends with status 0 at end of data or with the first error,
// and the statement is freed on both paths.
int VXODBCBase::getTypeInfo() {
  RAS1_ENTRY("VXODBCBase::getTypeInfo");
  VXHSTMT statement = nullptr;
  int status = SQL_GetTypeInfo(&statement);
  if (status) return status;
  for (;;) {
    status = SQL_Fetch(statement);
    if (status == VXX_EndOfData) {
      status = 0;
      break;
    }
    if (status) break;
    char name[128] = {};
    int16_t type = 0, autoIncrement = 0;
    int32_t precision = 0;
    VXLEN len = 0, typeLen = 0, precLen = 0, autoLen = 0;
    status = SQL_GetData(statement, 1, VXKIND_CHAR, name, sizeof name, &len);
    if (!status) status = SQL_GetData(statement, 2, VXKIND_SHORT, &type, sizeof type, &typeLen);
    if (!status) status = SQL_GetData(statement, 3, VXKIND_LONG, &precision, sizeof precision, &precLen);
    if (!status) status = SQL_GetData(statement, 12, VXKIND_SHORT, &autoIncrement, sizeof autoIncrement, &autoLen);
    if (status) break;
    if (precLen == kNullData) precision = 0;
    if (autoLen == kNullData) autoIncrement = 0;
    RAS1_LINE(RAS1_STATE, "Type Info for \"%s\":  Datatype=%d, Precision=%d, Autoincr=%d", name, type, precision,
              autoIncrement);
    // An auto-numbering type other than a character one is skipped, so an identity type does not
    // become the integer or numeric type name.
    if (autoIncrement == 1 && type != kChar && type != kLongVarchar) continue;
    // The SQLite driver lists its exact numeric types as doubles; the name tells the truth.
    if (!strcasecmp(name, "numeric")) type = kNumeric;
    else if (!strcasecmp(name, "decimal")) type = kDecimal;
    // Precision is clamped to int16: a driver reporting 2147483647 for a long text type gives
    // 32767.
    int16_t p16 = precision > 32767 ? 32767 : static_cast<int16_t>(precision);
    int index = -1;
    switch (type) {
      case kChar:
        index = VXSQL_CHAR;
        if (p16 > maxCharPrecision) maxCharPrecision = p16;
        break;
      case kInteger: index = VXSQL_INTEGER; break;
      case kNumeric:
        index = VXSQL_NUMERIC;
        if (p16 > maxNumericPrecision) maxNumericPrecision = p16;
        break;
      case kDecimal:
        if (fullTypeWalk()) {
          index = VXSQL_DECIMAL;
          if (p16 > maxDecimalPrecision) maxDecimalPrecision = p16;
        }
        break;
      case kSmallint: index = VXSQL_SMALLINT; break;
      case kFloat: index = VXSQL_FLOAT; break;
      case kDouble: index = VXSQL_DOUBLE; break;
      case kTinyint:
        if (fullTypeWalk()) index = VXSQL_TINYINT;
        break;
      // Once a row raises maxLongCharPrecision, longCharSqlType becomes nonzero and every later
      // LONGVARCHAR row is ignored.
      case kLongVarchar:
        if (longCharSqlType == 0) {
          index = VXSQL_LONGVARCHAR;
          if (p16 > maxLongCharPrecision) {
            maxLongCharPrecision = p16;
            longCharSqlType = kLongVarchar;
          }
        }
        break;
      default: break;
    }
    if (index < 0) continue;
    setTypeName(index, name);
    RAS1_LINE(RAS1_STATE, "Type #%d set to \"%s\"", index, name);
  }
  // Oracle fall-back names, given only after a successful full walk and only for types the driver
  // did not list.
  if (status == 0 && fullTypeWalk() && isOracle()) {
    if (!typeNames[VXSQL_CHAR]) {
      setTypeName(VXSQL_CHAR, "CHAR");
      RAS1_LINE(RAS1_STATE, "Setting char typename to \"%s\"", typeNames[VXSQL_CHAR]);
    }
    if (!typeNames[VXSQL_INTEGER]) {
      setTypeName(VXSQL_INTEGER, "NUMBER");
      RAS1_LINE(RAS1_STATE, "Setting integer typename to \"%s\"", typeNames[VXSQL_INTEGER]);
    }
  }
  SQL_FreeStmt(statement);
  return status;
}

// The base records nothing and only returns VXX_ODBCError; VXODBC reads the driver's diagnostic.
int VXODBCBase::ODBCError(VXHENV, VXHDBC, VXHSTMT, const char*, int, const char*, const char*) {
  return VXX_ODBCError;
}

// Writes sixteen '0' characters and a terminator, so timestamp must hold 17 bytes.
int VXODBCBase::queryLastGlobalTimestamp(ColumnSchema*, char* timestamp) {
  memcpy(timestamp, "0000000000000000", 17);
  return 0;
}
