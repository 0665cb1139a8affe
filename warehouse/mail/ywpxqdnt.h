// The daily digest: once a day at YWP_QDNHOUR (then every YWP_QDNINTERVAL seconds) every
// line of the request file "ywpqdn.cfg" selects rows from the warehouse database and mails
// them, one mail per line, as a remote package with the customer part to the digest
// address. A line is an object name, a blank and a SELECT statement:
//
//   CPU_Stats  SELECT Server_Name, Busy FROM CPU_Stats WHERE Busy > 90
//
// The optional "ywpqdn.col" keeps only the columns it lists (object.column, object.*).
// Both files are read from the configuration folder: YWP_CONFIGDIR, else VXAGF_HIST_DIR.
// Nothing starts without a customer id (YWP_QDNCUSTOMERID).
//
//   initQDNEMailerTask();   // at server start: 0, or the failing step's status
//   termQDNEMailerTask();
#pragma once

#include <string>

#include "warehouse/mail/internal/ywpxmtsk.h"

class VXEMailExporter;
class VXODBCSource;

// A request line without an object name or without SELECT.
constexpr int VXX_QDNRequestFormat = 76;

// The path of a file of the configuration folder, or "" when no folder is set.
std::string VXQDNFilePath(const char* fileName);

class QDNEMailerTask : public VXMailTask {
 public:
  QDNEMailerTask();
  // One digest: every line of the request file; the last line's status.
  int run() override;
  int processRequest(const char* line);
  // 0, or 76. name gets at most 63 characters.
  static int parseRequest(const char* line, std::string* name, std::string* statement);

 private:
  VXODBCSource* source = nullptr;
  VXEMailExporter* exporter = nullptr;
};

extern QDNEMailerTask* TheQDNEMailerTask;
int initQDNEMailerTask();
int termQDNEMailerTask();
