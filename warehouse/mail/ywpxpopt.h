// The POP3 client task of the export server: every YWP_POP3INTERVAL seconds one POP3
// session moves every exporter mail of the mailbox into the warehouse database with the
// ODBC exporter, deleting each mail whose rows went in and leaving every other one.
//
//   initPOP3ClientTask();      // only in the POP3 client mode (program YWPXPRTP)
//   ...
//   termPOP3ClientTask();
//
// A mail names its customer id; YWP_POP3DATASOURCES maps customer ids to data sources
// ("CUST42=dw;CUST7=dw7"), whose login comes from the server's own ODBC settings. A mail of
// an unmapped customer fails with 17 and stays in the mailbox.
#pragma once

#include <string>

#include "warehouse/mail/internal/ywpxmtsk.h"

class VXPOP3Source;
class VXODBCExporter;
class VXExporterParameters;

// The data source of a customer id, or "" when YWP_POP3DATASOURCES does not map it.
std::string VXCustomerDataSource(const char* customerId);

class POP3ClientTask : public VXMailTask {
 public:
  POP3ClientTask();
  // One poll; the last failing mail's status, or that of the session.
  int run() override;

 private:
  int exportMail(VXPOP3Source* source, VXExporterParameters* parameters);
};

extern POP3ClientTask* ThePOP3ClientTask;
int initPOP3ClientTask();
int termPOP3ClientTask();
