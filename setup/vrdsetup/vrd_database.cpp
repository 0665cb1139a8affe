// The VRD database's creation (account, database, data source, authorities) and its removal.
#include <cstring>
#include <string>

#include "framework/afxwin.h"
#include "platform/accounts.h"
#include "runtime/vrdcli/vrdcli.h"
#include "setup/dsframe/data_source_dialogs.h"
#include "setup/vrdsetup/data_source_setup.h"
#include "setup/vrdsetup/internal/odbc_calls.h"
#include "setup/vrdsetup/vrd_removal.h"

namespace {

constexpr const char* kVrdDriver = "ZUN VRD ODBC DRIVER";
constexpr const char* kNoDriver = "No ODBC driver for ZUN VRD LXB available";
// This comment marks an account as the product's own. Creation writes it, and both the password
// reset and the removal refuse any account whose comment differs.
constexpr const char* kAccountComment = "WZQ Configurator";
constexpr DWORD kAccountFlags = platform::UF_SCRIPT | platform::UF_PASSWD_CANT_CHANGE | platform::UF_DONT_EXPIRE_PASSWD;
constexpr const char* kMessageFile = "vrdsql.mo";
// The user id is appended to this text without quoting, which is why CreateVrdDatabase first
// rejects ids that are not plain names.
constexpr const char* kGrant =
    "GRANT BINDADD, CONNECT, CREATE_NOT_FENCED, CREATETAB, DBADM, IMPLICIT_SCHEMA, LOAD ON DATABASE TO USER ";

// "A system error has occurred (call)" with the client's message and SQLSTATE texts.
std::string VrdErrorText(const char* call, sqlca& ca) {
  // Each part is added only when its call returns the value tested here. If both calls fail, only
  // "A system error has occurred (sqlecrea)" remains.
  std::string text = std::string("A system error has occurred (") + call + ")";
  char buffer[1024] = {};
  if (sqlaintp_api(buffer, sizeof buffer, 80, kMessageFile, &ca) > 0) text += std::string(" - ") + buffer;
  char state[6] = {};
  // sqlstate holds five characters with no terminator, so they are copied into a six-byte zeroed
  // buffer before sqlogstt reads them.
  std::memcpy(state, ca.sqlstate, 5);
  // The buffer is cleared so that text left by the first call cannot show up as the SQLSTATE text.
  buffer[0] = 0;
  if (sqlogstt(buffer, sizeof buffer, 80, state) == 0) text += std::string(" - ") + buffer;
  return text;
}

// Only spaces are removed, from both ends: "  INST1   " becomes "INST1", and an all-space or empty
// name becomes "".
std::string Trim(std::string s) {
  size_t a = s.find_first_not_of(' ');
  if (a == std::string::npos) return {};
  return s.substr(a, s.find_last_not_of(' ') - a + 1);
}

}  // namespace

// Runs eight steps in order: name check, driver, data-source lookup, account, instance attach,
// database, data source, GRANT, and finally a proof connection. The first failing step logs its
// error and returns FALSE, and the steps already done are left in place. The database must exist
// before the data source that points at it, and the account must exist before the GRANT names it.
BOOL CDataSourceSetup::CreateVrdDatabase(const CString& dataSource, const CString& adminUser,
                                         const CString& adminPassword, const CString& userId,
                                         const CString& userPassword) {
  CWaitCursor wait;
  m_bConnected = FALSE;
  // SetDefaultNames supplies m_strDatabaseName, and the data source name it sets is then replaced
  // by the argument.
  SetDefaultNames();
  m_strDataSourceName = dataSource;
  m_strAdminUserId = adminUser;
  m_strAdminPassword = adminPassword;
  m_strUserId = userId;
  m_strUserPassword = userPassword;

  // The user id goes into the GRANT as a name: only a plain one is taken.
  if (!IsPlainIdentifier(m_strUserId)) {
    WriteLog("ERROR: %s.\n", "The database user id must be a plain name (letters, digits and _)");
    WriteText("\nProcess terminated.");
    return FALSE;
  }

  // 1. Driver.
  std::string driver;
  if (!DriverRegistered(kVrdDriver, &driver)) {
    WriteLog("ERROR: %s.\n", kNoDriver);
    WriteText("Please make sure VRD is installed on this machine.\n");
    WriteText("\nProcess terminated.");
    return FALSE;
  }
  // A driver section without a Driver= line also stops the run, but without the "Process
  // terminated." line.
  if (driver.empty()) {
    WriteLog("ERROR: %s.\n\n", kNoDriver);
    return FALSE;
  }

  // 2. Data source.
  const char* dsn = m_strDataSourceName.GetString();
  WriteLog("Attempting to locate data source %s:\n", dsn);
  // The lookup result is kept so that step 6 creates the data source only when it was missing at
  // this point.
  bool dataSourceFound = DataSourceExists(m_strDataSourceName);
  WriteLog(dataSourceFound ? "     Data source %s already exists.\n\n" : "     Data source %s not found.\n\n", dsn);

  // 3. Account.
  const char* user = m_strUserId.GetString();
  std::u16string name = platform::ToUtf16(m_strUserId.str());
  std::u16string password = platform::ToUtf16(m_strUserPassword.str());
  WriteLog("Attempting to locate user account %s:\n", user);
  BYTE* info = nullptr;
  // There are three outcomes: not found leads to creating the account, found leads to resetting
  // its password, and any other status stops the run.
  DWORD status = platform::NetUserGetInfo(nullptr, name.c_str(), 1, &info);
  if (status == platform::NERR_UserNotFound) {
    WriteLog("     User account %s not found.\n\n", user);
    std::u16string comment = platform::ToUtf16(kAccountComment);
    platform::USER_INFO_1 account{};
    account.usri1_name = name.data();
    account.usri1_password = password.data();
    account.usri1_priv = platform::USER_PRIV_USER;
    account.usri1_comment = comment.data();
    account.usri1_flags = kAccountFlags;
    DWORD bad = 0;
    status = platform::NetUserAdd(nullptr, 1, reinterpret_cast<BYTE*>(&account), &bad);
    WriteLog("Attempting to create user account %s:\n", user);
    if (status != platform::NERR_Success) {
      WriteLog("     Unable to create user account %s\n\n", user);
      WriteText("Please make sure you have authorization to create user accounts on this machine.\n");
      WriteText(GetSystemErrorText(status).str());
      WriteText("\nProcess terminated.");
      return FALSE;
    }
    WriteLog("     User %s added\n\n", user);
    WriteLog("Attempting to add user %s to group \"Users\":\n", user);
    platform::LOCALGROUP_MEMBERS_INFO_3 member{name.data()};
    status = platform::NetLocalGroupAddMembers(nullptr, u"Users", 3, reinterpret_cast<BYTE*>(&member), 1);
    if (status == platform::NERR_Success) {
      WriteLog("     User %s successfully added.\n\n", user);
    } else if (status != platform::ERROR_MEMBER_IN_ALIAS) {
      WriteLog("     Unable to add user %s to group \"Users\"\n\n", user);
      WriteText("     Please make sure you have authorization to add users to the \"Users\" group.\n");
      WriteText(GetSystemErrorText(status).str());
      WriteText("\n     Process terminated.");
      return FALSE;
    }
  } else if (status == platform::NERR_Success) {
    WriteLog("     User %s already exists.\n\n", user);
    auto* record = reinterpret_cast<platform::USER_INFO_1*>(info);
    // Only the product's own account is re-passworded.
    bool ours = record->usri1_comment && platform::FromUtf16(record->usri1_comment) == kAccountComment;
    if (ours) {
      // The pointer targets the local `password` string, which outlives the NetUserSetInfo call.
      record->usri1_password = password.data();
      DWORD bad = 0;
      status = platform::NetUserSetInfo(nullptr, name.c_str(), 1, info, &bad);
    } else {
      status = ERROR_ACCESS_DENIED;
    }
    // The buffer is freed on both paths before the status is tested, and `record` is not used
    // after this.
    platform::NetApiBufferFree(info);
    if (status != platform::NERR_Success) {
      WriteLog("ERROR: %s for user: %s\n", "A system error has occurred (NetUserChangePassword)", user);
      WriteText(GetSystemErrorText(status).str());
      WriteText("\nProcess terminated.");
      return FALSE;
    }
    WriteLog("     User %s password successfully updated.\n\n", user);
  } else {
    WriteLog("ERROR: %s\n", "A system error has occurred (NetUserGetInfo)");
    WriteText(GetSystemErrorText(status).str());
    WriteText("\nProcess terminated.");
    return FALSE;
  }

  // 4. Instance.
  sqlca ca{};
  char instanceName[16] = {};
  // The sqlca of this call is not checked, and it is reset before the attach so that only the
  // attach's outcome is tested.
  sqlegins_api(instanceName, &ca);
  std::string instance = Trim(instanceName);
  WriteLog("Attempting to specify instance %s.\n", instance.c_str());
  ca = sqlca{};
  // The attach uses the administrator's credentials. Any nonzero sqlcode stops the run, and the
  // client's message, read with line width 0, goes to the log.
  sqleatin_api(instance.c_str(), m_strAdminUserId.GetString(), m_strAdminPassword.GetString(), &ca);
  if (ca.sqlcode != 0) {
    WriteLog("   Attempt failed, user: %s\n", m_strAdminUserId.GetString());
    char message[1024] = {};
    if (sqlaintp_api(message, sizeof message, 0, kMessageFile, &ca) > 0) WriteLog("      Error Message = %s\n\n", message);
    WriteText("Process terminated.\n");
    return FALSE;
  }
  WriteLog("     Instance %s specified successfully.\n\n", instance.c_str());

  // 5. Database.
  const char* database = m_strDatabaseName.GetString();
  WriteLog("Attempting to create database %s.\n", database);
  // The database is created with the same name as its alias. `ca` still holds the attach's zero
  // result here, so this call's outcome decides the branch.
  sqlecrea_api(database, database, "", nullptr, nullptr, 0, nullptr, &ca);
  if (ca.sqlcode == SQL_RC_OK || ca.sqlcode == SQL_RC_NOTE) {
    WriteLog("     Database %s created.\n\n", database);
  } else if (ca.sqlcode == SQLE_RC_ALIAS_EXISTS) {
    sqlca again{};
    sqlecadb_api(database, database, SQL_INDIRECT, nullptr, nullptr, nullptr, 0, nullptr, &again);
    WriteLog("     Database %s already exists.\n\n", database);
  } else {
    WriteLog("%s.\n", VrdErrorText("sqlecrea", ca).c_str());
    WriteText("\nProcess terminated.");
    return FALSE;
  }

  // 6. Data source.
  if (!dataSourceFound) {
    WriteLog("Attempting to create data source %s.\n", dsn);
    std::string attributes;
    // Each item ends in its own NUL, and the extra NUL after the loop closes the list, for example
    // "DSN=X\0DATABASE=Y\0...\0\0", as the installer expects.
    for (std::string item : {"DSN=" + m_strDataSourceName.str(), "DATABASE=" + m_strDatabaseName.str(),
                             "DBALIAS=" + m_strDatabaseName.str(), std::string("Server=(local)"),
                             std::string("Description=WZQ Configurator")})
      attributes += item + '\0';
    attributes += '\0';
    if (!odbc_calls::AddSystemDataSource(kVrdDriver, attributes)) {
      std::string text = "Unable to create ODBC data source: " + m_strDataSourceName.str() + " - " + InstallerError() + " - ";
      WriteLog("ERROR: %s.\n\n", text.c_str());
      WriteText("\nProcess terminated.");
      return FALSE;
    }
    WriteLog("     Data source %s created.\n\n", dsn);
  }

  // 7. Authorities.
  WriteLog("Attempting to connect to %s and grant authority:\n\n", dsn);
  // The log lines for the GRANT come from RunSqlStatements, and its failure ends the creation with
  // FALSE.
  if (!RunSqlStatements({CString(std::string(kGrant) + m_strUserId.str())})) return FALSE;

  // 8. Proof connection: its outcome is in the log only.
  if (!ConnectDataSource(FALSE)) WriteLog("ERROR: %s.\n\n", "Unable to connect to the data source as the database user");
  return TRUE;
}

// Asks for the administrator first: Cancel returns TRUE with nothing removed. The order is attach,
// data source, database, account. A failure in the first three returns FALSE, while account
// problems are only logged.
BOOL RemoveDataSource(const CString& dataSource, const CString& adminUser, const CString& adminPassword,
                      const CString& userId, CDataSourceSetup& setup) {
  CUserPasswordDialog ask;
  ask.m_strUserId = adminUser;
  ask.m_strPassword = adminPassword;
  if (ask.DoModal() != IDOK) return TRUE;
  // The entered id and password, not the arguments, become the engine's connection names and the
  // attach credentials.
  setup.SetConnectionNames(dataSource, ask.m_strUserId, ask.m_strPassword);
  CWaitCursor wait;

  // The removal runs with the rights of the administrator it asked for: a refused attach stops it.
  sqlca ca{};
  char instanceName[16] = {};
  sqlegins_api(instanceName, &ca);
  std::string instance = Trim(instanceName);
  ca = sqlca{};
  sqleatin_api(instance.c_str(), ask.m_strUserId.GetString(), ask.m_strPassword.GetString(), &ca);
  if (ca.sqlcode != 0) {
    setup.WriteLog("   Attempt failed, user: %s\n", ask.m_strUserId.GetString());
    char message[1024] = {};
    if (sqlaintp_api(message, sizeof message, 0, kMessageFile, &ca) > 0)
      setup.WriteLog("      Error Message = %s\n\n", message);
    setup.WriteText("Process terminated.\n");
    return FALSE;
  }

  const char* dsn = dataSource.GetString();
  setup.WriteLog("Attempting to locate data source %s:\n", dsn);
  // A missing data source is only a warning, and the database and account are still handled.
  if (!CDataSourceSetup::DataSourceExists(dataSource)) {
    setup.WriteLog("WARNING: Data source %s not found.\n\n", dsn);
  } else {
    if (!odbc_calls::RemoveSystemDataSource(dataSource.str())) {
      std::string text = "Unable to remove ODBC data source: " + dataSource.str() + " - " +
                         CDataSourceSetup::InstallerError() + " - ";
      setup.WriteLog("ERROR: %s.\n\n", text.c_str());
      return FALSE;
    }
    setup.WriteLog("Data source %s found and removed.\n\n", dsn);
  }

  // The database name is fixed and does not depend on `dataSource`.
  const char* database = "RYTVAPLT";
  setup.WriteLog("Attempting to drop database %s.\n", database);
  ca = sqlca{};
  sqledrpd_api(database, &ca);
  if (ca.sqlcode == SQL_RC_OK || ca.sqlcode == SQL_RC_NOTE) {
    // A database that is not found is only a warning. Any other error returns FALSE before the
    // account is touched.
    setup.WriteLog("Database %s successfully dropped.\n\n", database);
  } else if (ca.sqlcode == SQLE_RC_DB_NOT_FOUND) {
    setup.WriteLog("WARNING: Database %s not found.\n\n", database);
  } else {
    setup.WriteLog("ERROR: %s.\n\n", VrdErrorText("sqledrpd", ca).c_str());
    return FALSE;
  }

  const char* user = userId.GetString();
  setup.WriteLog("Attempting to remove user %s.\n", user);
  std::u16string name = platform::ToUtf16(userId.str());
  BYTE* info = nullptr;
  DWORD status = platform::NetUserGetInfo(nullptr, name.c_str(), 1, &info);
  if (status == platform::NERR_Success) {
    // Only the product's own account is removed.
    auto* record = reinterpret_cast<platform::USER_INFO_1*>(info);
    bool ours = record->usri1_comment && platform::FromUtf16(record->usri1_comment) == kAccountComment;
    // Ownership is decided before the buffer is freed. A foreign account is mapped to
    // ERROR_SPECIAL_ACCOUNT and is not deleted.
    platform::NetApiBufferFree(info);
    status = ours ? platform::NetUserDel(nullptr, name.c_str()) : platform::ERROR_SPECIAL_ACCOUNT;
  }
  if (status == platform::NERR_Success)
    setup.WriteLog("User %s successfully removed.\n", user);
  else if (status == platform::NERR_UserNotFound)
    setup.WriteLog("WARNING: User %s not found.\n", user);
  else if (status == platform::ERROR_SPECIAL_ACCOUNT)
    setup.WriteLog("Special User %s cannot be removed. Request ignored\n", user);
  else
    setup.WriteLog("ERROR: %s.\n", "A system error has occurred (NetUserDel)");
  // The result is TRUE even when the account could not be removed, because that step only logs.
  return TRUE;
}
