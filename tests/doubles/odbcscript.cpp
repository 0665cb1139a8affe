// A scripted ODBC driver for the driver manager: logins and statements are answered from a
// script instead of a server, and each statement is journalled with its login.
//
//   ODBCSCRIPT_LOGINS=sa:,admin:pw      accepted logins (user:password, comma separated)
//   ODBCSCRIPT_RULES=<file>             lines "text|SQLSTATE|native|message": a statement
//                                       holding text fails so (the first rule that matches)
//   ODBCSCRIPT_JOURNAL=<file>           "user|statement" per statement executed
#include <sql.h>
#include <sqlext.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

namespace {

// Holds one diagnostic record per handle; set marks it valid and Fail overwrites it, so only the
// latest failure can be read.
struct Diag {
  std::string state, message;
  SQLINTEGER native = 0;
  bool set = false;
  bool errorRead = false;  // SQLError has handed the record out
};
struct Env { Diag diag; };
struct Dbc { Diag diag; std::string user; bool connected = false; };
// Keeps the connection the statement was allocated on, so executed statements can be journalled
// with that login.
struct Stmt { Diag diag; Dbc* dbc; };

// Maps a handle of the given type to its record; a null handle or an unknown type gives null,
// which the readers turn into SQL_NO_DATA.
Diag* DiagOf(SQLSMALLINT type, SQLHANDLE h) {
  if (!h) return nullptr;
  switch (type) {
    case SQL_HANDLE_ENV: return &static_cast<Env*>(h)->diag;
    case SQL_HANDLE_DBC: return &static_cast<Dbc*>(h)->diag;
    case SQL_HANDLE_STMT: return &static_cast<Stmt*>(h)->diag;
    default: return nullptr;
  }
}

// SQL_NTS means NUL-terminated text; any other n is the byte count. A null pointer gives empty
// text.
std::string Text(SQLCHAR* s, SQLSMALLINT n) {
  if (!s) return {};
  return n == SQL_NTS ? std::string(reinterpret_cast<char*>(s)) : std::string(reinterpret_cast<char*>(s), n);
}

// Also clears errorRead, so that SQLError hands out the new record once.
SQLRETURN Fail(Diag& d, const std::string& state, SQLINTEGER native, const std::string& message) {
  d.state = state;
  d.native = native;
  d.message = message;
  d.set = true;
  d.errorRead = false;
  return SQL_ERROR;
}

// Calls inside the driver would bind to the driver manager's functions of the same name, so
// both diagnostic entry points share this one.
SQLRETURN CopyDiag(Diag* d, SQLSMALLINT record, SQLCHAR* state, SQLINTEGER* native, SQLCHAR* message,
                   SQLSMALLINT size, SQLSMALLINT* length) {
  // Only record 1 exists. The state is copied as at most five characters plus a NUL. The message
  // is truncated to size while length reports the full length, e.g. a 40-character message with
  // size 16 gives 15 characters and length 40.
  if (!d || !d->set || record != 1) return SQL_NO_DATA;
  if (state) std::snprintf(reinterpret_cast<char*>(state), 6, "%s", d->state.c_str());
  if (native) *native = d->native;
  if (message && size > 0) std::snprintf(reinterpret_cast<char*>(message), size_t(size), "%s", d->message.c_str());
  if (length) *length = SQLSMALLINT(d->message.size());
  return SQL_SUCCESS;
}

}  // namespace

extern "C" {

SQLRETURN SQL_API SQLAllocHandle(SQLSMALLINT type, SQLHANDLE input, SQLHANDLE* output) {
  switch (type) {
    case SQL_HANDLE_ENV: *output = new Env; return SQL_SUCCESS;
    case SQL_HANDLE_DBC: *output = new Dbc; return SQL_SUCCESS;
    // The input handle is kept as the statement's connection.
    case SQL_HANDLE_STMT: *output = new Stmt{{}, static_cast<Dbc*>(input)}; return SQL_SUCCESS;
    default: return SQL_ERROR;
  }
}

SQLRETURN SQL_API SQLFreeHandle(SQLSMALLINT type, SQLHANDLE h) {
  switch (type) {
    case SQL_HANDLE_ENV: delete static_cast<Env*>(h); break;
    case SQL_HANDLE_DBC: delete static_cast<Dbc*>(h); break;
    case SQL_HANDLE_STMT: delete static_cast<Stmt*>(h); break;
    default: return SQL_ERROR;
  }
  return SQL_SUCCESS;
}

// Only SQL_DROP frees the statement; every other option succeeds without effect.
SQLRETURN SQL_API SQLFreeStmt(SQLHSTMT h, SQLUSMALLINT option) {
  if (option == SQL_DROP) delete static_cast<Stmt*>(h);
  return SQL_SUCCESS;
}

SQLRETURN SQL_API SQLSetEnvAttr(SQLHENV, SQLINTEGER, SQLPOINTER, SQLINTEGER) { return SQL_SUCCESS; }
SQLRETURN SQL_API SQLSetConnectAttr(SQLHDBC, SQLINTEGER, SQLPOINTER, SQLINTEGER) { return SQL_SUCCESS; }

SQLRETURN SQL_API SQLConnect(SQLHDBC h, SQLCHAR* dsn, SQLSMALLINT dsnLength, SQLCHAR* user, SQLSMALLINT userLength,
                             SQLCHAR* password, SQLSMALLINT passwordLength) {
  auto* dbc = static_cast<Dbc*>(h);
  (void)dsn;
  (void)dsnLength;
  // Builds the user:password form that the login list uses, e.g. user sa with an empty password
  // gives "sa:", which matches the entry "sa:".
  std::string login = Text(user, userLength) + ":" + Text(password, passwordLength);
  const char* logins = std::getenv("ODBCSCRIPT_LOGINS");
  // When ODBCSCRIPT_LOGINS is unset, every login is accepted.
  if (logins) {
    std::stringstream list(logins);
    std::string item;
    bool ok = false;
    while (std::getline(list, item, ',')) ok = ok || item == login;
    if (!ok) return Fail(dbc->diag, "28000", 18456, "Login failed for user '" + Text(user, userLength) + "'.");
  }
  // Remembered for the journal lines of statements run on this connection.
  dbc->user = Text(user, userLength);
  dbc->connected = true;
  return SQL_SUCCESS;
}

SQLRETURN SQL_API SQLDisconnect(SQLHDBC h) {
  static_cast<Dbc*>(h)->connected = false;
  return SQL_SUCCESS;
}

SQLRETURN SQL_API SQLExecDirect(SQLHSTMT h, SQLCHAR* text, SQLINTEGER length) {
  auto* stmt = static_cast<Stmt*>(h);
  std::string statement = length == SQL_NTS ? std::string(reinterpret_cast<char*>(text))
                                            : std::string(reinterpret_cast<char*>(text), length);
  // The statement is journalled before the rules are checked, so failing statements appear in the
  // journal too.
  if (const char* journal = std::getenv("ODBCSCRIPT_JOURNAL")) {
    if (FILE* f = std::fopen(journal, "a")) {
      std::fprintf(f, "%s|%s\n", stmt->dbc->user.c_str(), statement.c_str());
      std::fclose(f);
    }
  }
  // The rules file is read again on every execution; a line missing any of its first three fields
  // is skipped, and an empty match text never matches.
  if (const char* rules = std::getenv("ODBCSCRIPT_RULES")) {
    std::ifstream in(rules);
    std::string line;
    while (std::getline(in, line)) {
      std::stringstream fields(line);
      std::string match, state, native, message;
      if (!std::getline(fields, match, '|') || !std::getline(fields, state, '|') || !std::getline(fields, native, '|'))
        continue;
      // The message takes the rest of the line, so it may contain '|'.
      std::getline(fields, message);
      if (!match.empty() && statement.find(match) != std::string::npos)
        return Fail(stmt->diag, state, SQLINTEGER(std::atol(native.c_str())), message);
    }
  }
  return SQL_SUCCESS;
}

SQLRETURN SQL_API SQLGetDiagRec(SQLSMALLINT type, SQLHANDLE h, SQLSMALLINT record, SQLCHAR* state,
                                SQLINTEGER* native, SQLCHAR* message, SQLSMALLINT size, SQLSMALLINT* length) {
  return CopyDiag(DiagOf(type, h), record, state, native, message, size, length);
}

// The ODBC 2 form, which the driver manager uses for an application of that version: each
// record is read once.
SQLRETURN SQL_API SQLError(SQLHENV env, SQLHDBC dbc, SQLHSTMT stmt, SQLCHAR* state, SQLINTEGER* native,
                           SQLCHAR* message, SQLSMALLINT size, SQLSMALLINT* length) {
  // Picks the most specific handle given: the statement, then the connection, then the
  // environment.
  SQLSMALLINT type = stmt ? SQL_HANDLE_STMT : dbc ? SQL_HANDLE_DBC : SQL_HANDLE_ENV;
  SQLHANDLE h = stmt ? stmt : dbc ? dbc : env;
  Diag* d = DiagOf(type, h);
  if (!d || d->errorRead) return SQL_NO_DATA;
  SQLRETURN rc = CopyDiag(d, 1, state, native, message, size, length);
  d->errorRead = true;
  return rc;
}

SQLRETURN SQL_API SQLGetInfo(SQLHDBC, SQLUSMALLINT type, SQLPOINTER value, SQLSMALLINT size, SQLSMALLINT* length) {
  // Reports 03.00 for SQL_DRIVER_ODBC_VER and empty text for every other info type.
  const char* text = type == SQL_DRIVER_ODBC_VER ? "03.00" : "";
  if (value && size > 0) std::snprintf(static_cast<char*>(value), size_t(size), "%s", text);
  if (length) *length = SQLSMALLINT(std::strlen(text));
  return SQL_SUCCESS;
}

}  // extern "C"
