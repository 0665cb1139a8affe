// ptlsetup's engine: the portal server's data source on the local SQL Server, its database
// "vpqs", the login "vpqs" with its user and roles, and their removal.
//
//   CSqlServerSetup setup(TRUE, &log);
//   if (setup.CreateSqlServerDatabase("vpqs", "sa", "")) ok = setup.BuildSqlServerStatements();
#pragma once

#include <vector>

#include "setup/vrdsetup/data_source_setup.h"

class CSqlServerSetup : public CDataSourceSetup {
 public:
  CSqlServerSetup(BOOL logging, CDataSourceLog* log);

  // Data source, database and login "vpqs", its password, administrator "sa" with an empty
  // password (the login and both passwords are settings).
  void SetDefaultNames();
  BOOL CreateSqlServerDatabase(const CString& dataSource, const CString& adminUser, const CString& adminPassword);
  BOOL BuildSqlServerStatements();
  BOOL ConnectDataSource() { return CDataSourceSetup::ConnectDataSource(TRUE); }
  void DisconnectDataSource();
  // The calling thread's last error as "text (0xcode)", or empty.
  static char* GetLastErrorText(char* buffer, DWORD size);
  // "(local)", or host\instance for a named instance of the registry's InstalledInstances.
  static CString ServerName();
  // The eight creation statements, in order.
  std::vector<CString> CreationStatements() const;

  BOOL m_bAllSucceeded = FALSE;

 protected:
  std::string LoggedStatement(const CString& statement) const override;
};

// ptlsetup's removal: asks for the administrator, drops the database and the login through
// "vpqs" and removes that data source.
void RemoveDataSource(CSqlServerSetup& setup);
