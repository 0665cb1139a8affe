// The command line of the data-source set-up programs (vrdsetup, ptlsetup): switches with
// "-" or "/", selected by their first letter in either case, the rest of the parameter
// being the value.
//
//   CDataSourceCommandLineInfo info(DataSourceProgram::Vrd());
//   app.ParseCommandLine(info);          // -b -lC:\logs\run.log -dMYDSN -uadmin
//   if (!info.m_bValid) return FALSE;    // the usage text was shown
#pragma once

#include "framework/afxwin.h"

// What differs between the two programs' command lines.
struct DataSourceProgram {
  const char* name;            // "vrdsetup"
  const char* dataSourceName;  // the start value of -d
  const char* adminUserId;     // the start value of -u
  const char* usage;           // the usage text
  bool databaseUser;           // -y and -z are known
  bool everyLetterKnown;       // an unknown letter is an unknown switch (else only "?")

  static const DataSourceProgram& Vrd();
  static const DataSourceProgram& Portal();
};

class CDataSourceCommandLineInfo : public CCommandLineInfo {
 public:
  explicit CDataSourceCommandLineInfo(const DataSourceProgram& program);

  void ParseParam(const char* param, BOOL flag, BOOL last) override;

  const DataSourceProgram& m_program;
  BOOL m_bValid = TRUE;
  BOOL m_bBatch = FALSE;
  BOOL m_bLogging = TRUE;
  BOOL m_bTest = FALSE;
  BOOL m_bUninstall = FALSE;
  CString m_strLogFile;
  CString m_strSpare;
  CString m_strDataSourceName;
  CString m_strAdminUserId;
  CString m_strAdminPassword;
  CString m_strDatabasePassword;
  CString m_strDatabaseUserId;
};
