// The writers of the database agents' files: one product initialization file and one start-up
// batch file per monitored server, and per kind the include list naming the product files;
// and the exit's output channels (standard output and log, the three files being written).
//
//   CDbAgentConfig config;
//   OpenDbAgentLog(config, "C:\\logs\\ixcfg.log");
//   WriteIncludeLists(config);
//   WriteDbAgentChannel(config, kChannelConsole, "done %s\n", "now");
#pragma once

#include "registration/dbagexit/agentconfig.h"

constexpr int kChannelConsole = 1;  // standard output and the log
constexpr int kChannelIni = 2;
constexpr int kChannelInclude = 3;
constexpr int kChannelBatch = 22;

constexpr int kIncludeListExitOracle = 100;
constexpr int kIncludeListExitOther = 110;

// 0, or kIncludeListExitOracle / kIncludeListExitOther when an include list cannot be
// written (the exit then fails; it never ends its host).
int WriteIncludeLists(CDbAgentConfig& config);
void WriteOracleAgentIni(CDbAgentConfig& config, int count);
void WriteSybaseAgentIni(CDbAgentConfig& config, int count);
void WriteSqlServerAgentIni(CDbAgentConfig& config, int count);
void WriteInformixAgentIni(CDbAgentConfig& config, int count);
void WriteOracleStartBatch(CDbAgentConfig& config, int count);
void WriteSybaseStartBatch(CDbAgentConfig& config, int count);
void WriteSqlServerStartBatch(CDbAgentConfig& config, int count);
void WriteInformixStartBatch(CDbAgentConfig& config, int count);

int OpenAgentIniFile(CDbAgentConfig& config, const char* path);
int OpenStartBatchFile(CDbAgentConfig& config, const char* path);
int CreateFoldersForFile(CDbAgentConfig& config, const char* path);
void WriteIniCollectorBinPath(CDbAgentConfig& config);
void WriteBatchCollectorBinPath(CDbAgentConfig& config);

int OpenDbAgentLog(CDbAgentConfig& config, const char* path);
void CloseDbAgentLog(CDbAgentConfig& config);
void WriteLogTimestamp(CDbAgentConfig& config, const char* text);
void WriteDbAgentChannel(CDbAgentConfig& config, int channel, const char* format, ...)
    __attribute__((format(printf, 3, 4)));
