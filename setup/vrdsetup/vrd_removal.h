// vrdsetup's removal: the data source, the database "RYTVAPLT" and the product's account,
// after the administrator id was asked for and accepted by the instance.
//
//   RemoveDataSource("RYTVAPLT", "wglgsyur", "", "TRVHQZ", setup);
#pragma once

#include "setup/vrdsetup/data_source_setup.h"

// FALSE when it stopped on a failure (attach refused, data source not removable, drop failed).
BOOL RemoveDataSource(const CString& dataSource, const CString& adminUser, const CString& adminPassword,
                      const CString& userId, CDataSourceSetup& setup);
