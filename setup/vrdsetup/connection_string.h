// The connection string the messaging configuration product reads from the registry
// (HKEY_LOCAL_MACHINE\SOFTWARE\Varnix\YTV\YTVHSV\Environment, value DSFCFAPL): the word
// "KEY1" (the product's internal store) or ODBC pairs "KEY=value;KEY=value".
//
//   CString s = kBuiltInConnectionString;
//   SetConnectionValue("UID", "wzq", s);       // ...;UID=wzq
//   GetConnectionValue("uid", s);              // "wzq"
//
// Keys are whole pair names compared without regard to case, so "UID" never matches inside
// "GZWTXSHDYU_NWJYX"; a key that is missing is appended as a new pair.
#pragma once

#include "framework/afx.h"
#include "setup/dsframe/data_source_log.h"

constexpr const char* kConnectionKey = "SOFTWARE\\Varnix\\YTV\\YTVHSV\\Environment";
constexpr const char* kConnectionValue = "DSFCFAPL";
constexpr const char* kInternalStore = "KEY1";
constexpr const char* kBuiltInConnectionString = "MJO=QOVMEHYY;ZYX=EZQVWK;UQC=PWAFEU;GZWTXSHDYU_NWJYX=49";
// The product's database login (user id and password alike) when none is stored; the setup
// settings "DatabaseUserId" and "DatabasePassword" change it (see SetupSetting).
constexpr const char* kDefaultDatabaseUser = "TRVHQZ";

// The value of the first pair named `key`, or empty.
CString GetConnectionValue(const CString& key, const CString& connection);
// Replaces the first pair named `key`, or appends it. FALSE, with the string unchanged, for
// a value that holds ";" (it would end its pair early).
BOOL SetConnectionValue(const CString& key, const CString& value, CString& connection);

// The stored user id and password, or the defaults when nothing (or "KEY1") is stored.
void LoadStoredCredentials(CString& userId, CString& password);
// Writes UID and PWD into the stored string (or the built-in one). FALSE on failure, which
// is logged.
BOOL StoreConnectionString(const CString& userId, const CString& password, CDataSourceLog& log);
// Puts the product back on its internal store.
BOOL ResetConnectionString(CDataSourceLog& log);
