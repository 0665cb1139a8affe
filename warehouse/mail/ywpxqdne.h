// The daily-digest e-mail exporter: what the export server uses for every export request
// while the digest mode is on (target "QDN Email"). It mails the request's rows as a remote
// package with the customer part to the digest address (YWP_QDNEMAILADDRESS), from the
// customer id, over YWP_SMTPSERVER; the request's own route, recipients and texts are not
// used. Columns follow the digest's column list when one was loaded.
//
//   VXQDNEMailExporter mail(&parameters);
//   mail.initInstance();
//   if (mail.extractRouteParameters(&route) == 0)   // 78: no customer id
//     mail.driveExport(&source, VX_FORMAT_NATIVE, &rows);
#pragma once

#include "warehouse/mail/ywpxmals.h"

class ColumnEditList;

// No customer id: the digest mode cannot mail.
constexpr int VXX_QDNCustomerNotSet = 78;

// The digest's column list ("ywpqdn.col"), or null: loaded by the digest task's start.
extern ColumnEditList* TheQDNColumnList;

class VXQDNEMailExporter : public VXEMailExporter {
 public:
  explicit VXQDNEMailExporter(VXExporterParameters* parameters);
  int specifyTarget(void*, void*, void*, void*) override { return 0; }
  int extractRouteParameters(void* request) override;

 protected:
  bool tellurixMode() const override { return true; }
};
