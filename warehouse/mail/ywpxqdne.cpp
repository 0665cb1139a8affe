/*
 * Implements the digest e-mail exporter. It takes its column list from TheQDNColumnList when
 * constructed. extractRouteParameters ignores the request's route: it sets the SMTP server and
 * originator from the global parameters, marks the mail a remote package and keeps the target
 * check's status.
 */
#include "warehouse/mail/ywpxqdne.h"

#include <stdio.h>

#include "runtime/yrs/ras1.h"
#include "warehouse/foundation/ywpxglob.h"

RAS1_UNIT("ywpxqdne");

ColumnEditList* TheQDNColumnList = nullptr;

VXQDNEMailExporter::VXQDNEMailExporter(VXExporterParameters* p) : VXEMailExporter(p) {
  // The list is read once, here, so a list loaded later is not seen by this exporter.
  setColumnEditList(TheQDNColumnList);
}

int VXQDNEMailExporter::extractRouteParameters(void*) {
  RAS1_ENTRY("VXQDNEMailExporter::extractRouteParameters");
  if (!TheGlobalParms) initGlobalParms(nullptr);
  const char* customer = TheGlobalParms ? TheGlobalParms->getCustomerId() : nullptr;
  if (!customer) {
    printf("QDN Customer ID Not Set\n");
    return VXExporterBase::setError(VXX_QDNCustomerNotSet, 3, "ywpxqdne", "extractRouteParameters", __LINE__, 0, 0,
                                    "QDN Customer ID Not Set", nullptr);
  }
  setText(&smtpServer, TheGlobalParms->getSMTPServer());
  setText(&originator, customer);
  flags |= VXMAIL_REMOTE_PACKAGE;
  m_targetStatus = validateTarget();
  return m_targetStatus;
}
