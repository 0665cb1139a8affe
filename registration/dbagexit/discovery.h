// Discovery of the database servers of the local machine from the products' registry keys
// (HKEY_LOCAL_MACHINE), one routine per kind; records are appended to the list.
//
//   CDbServerList list("");
//   DiscoverOracleHomes(list);
//   list.ReadInitFiles(kDbKindOracle);
#pragma once

#include "framework/cstring.h"
#include "registration/dbagexit/dbserver.h"

void DiscoverOracleHomes(CDbServerList& list);
void DiscoverOracleInstances(CDbServerList& list, const char* homeKey);
void DiscoverOracle10Instances(CDbServerList& list, const char* homeKey);
void DiscoverSybaseServers(CDbServerList& list);
void DiscoverSqlServerInstances(CDbServerList& list);
void DiscoverInformixServers(CDbServerList& list);

// The file an Oracle initialization file takes its settings from: the file named by its
// last effective line when that is an IFILE assignment, else the file itself (also when it
// cannot be read).
CString FindIncludedInitFile(const char* initFile);
