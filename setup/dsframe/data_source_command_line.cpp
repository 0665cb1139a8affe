/*
 * Turns the set-up programs' command-line parameters into the fields of
 * CDataSourceCommandLineInfo. The two DataSourceProgram values hold what differs between the two
 * programs: their start values, usage text, whether -y/-z exist and how an unknown switch is
 * treated. The framework's command-line parsing calls ParseParam once per parameter. Each call
 * stores the value after the first letter into the field that letter selects, or shows the usage
 * box.
 */
#include "setup/dsframe/data_source_command_line.h"

#include <cctype>
#include <cstring>

const DataSourceProgram& DataSourceProgram::Vrd() {
  // Built once on first call and shared by reference, which the command-line info and the dialog
  // keep as m_program.
  static const DataSourceProgram p{
      "vrdsetup", "", "wglgsyur",
      "Available Options:  \n    \n    -b      Batch mode\n    -l      Logging on; log is WZQ_DataSource.log\n"
      "    -lX     Logging on; X=log file path\n    -dX     Data source (ODBC) name\n    -uX     Admin UserID\n"
      "    -pX     Admin Password\n    -yX     Database UserID\n    -zX     Database Password\n"
      "    -t      Test default admin id, pswd\n    -x      Uninstall",
      true, true};
  return p;
}

const DataSourceProgram& DataSourceProgram::Portal() {
  static const DataSourceProgram p{
      "ptlsetup", "vpqs", "sa",
      "Available Options:  \n\t\n\t-b\t\tBatch mode\n\t-lX\t\tLogging on; X=log file path\n\t-dX\t\tData source name\n"
      "\t-uX\t\tUserID\n\t-pX\t\tPassword\n\t-t\t\tTest default admin id, pswd\n\t-x\t\tUninstall",
      false, false};
  return p;
}

CDataSourceCommandLineInfo::CDataSourceCommandLineInfo(const DataSourceProgram& program)
    : m_program(program), m_strDataSourceName(program.dataSourceName), m_strAdminUserId(program.adminUserId) {}

void CDataSourceCommandLineInfo::ParseParam(const char* param, BOOL flag, BOOL) {
  // Every parameter makes the line valid again: only an unknown switch at the end stops it.
  m_bValid = TRUE;
  // Parameters that are not switches are ignored but still leave the line valid.
  if (!flag || !param) return;
  // The switch letter is the first character and the value is the rest: "-dMYDSN" arrives as
  // "dMYDSN" and gives "MYDSN". An empty parameter gives an empty value and falls to default.
  CString value = *param ? CString(param + 1) : CString();
  // The cast keeps characters above 127 from reaching tolower as negative values.
  switch (std::tolower(static_cast<unsigned char>(*param))) {
    case 'b': m_bBatch = TRUE; return;
    case 'l': m_strLogFile = value; return;
    case 'd': m_strDataSourceName = value; return;
    case 'u': m_strAdminUserId = value; return;
    case 'p': m_strAdminPassword = value; return;
    case 't': m_bTest = TRUE; return;
    case 'x': m_bUninstall = TRUE; return;
    case 'y':
      if (m_program.databaseUser) {
        m_strDatabaseUserId = value;
        return;
      }
      // For a program without database user switches, -y falls through to the unknown-switch
      // check.
      break;
    case 'z':
      if (m_program.databaseUser) {
        m_strDatabasePassword = value;
        return;
      }
      break;
    default: break;
  }
  // With everyLetterKnown (vrdsetup), any letter not handled above, "?" included, shows the usage.
  // Otherwise (ptlsetup) only "?" does and other letters are ignored.
  bool unknown = m_program.everyLetterKnown || std::strcmp(param, "?") == 0;
  if (!unknown) return;
  m_bValid = FALSE;
  AfxMessageBox(m_program.usage, MB_ICONINFORMATION);
}
