/*
 * Builds the export command's mail exporter and POP3 source on the heap, initialising and
 * configuring each one and handing it back only when both steps return 0. On failure the object is
 * deleted, null is returned, and *status holds VXX_NoMemory or the first nonzero status.
 */
#include "warehouse/mail/ywpxmcmd.h"

#include <new>

#include "warehouse/foundation/ywpstat.h"
#include "warehouse/mail/ywpxmals.h"
#include "warehouse/mail/ywpxpop.h"

VXDataExporter* VXCreateCommandMailExporter(VXExporterParameters* parms, const char* smtp, const char** to, int count,
                                            const char* from, const char* subject, const char* message, bool remote,
                                            int* status) {
  auto* mail = new (std::nothrow) VXEMailExporter(parms);
  if (!mail) {
    *status = VXX_NoMemory;
    return nullptr;
  }
  *status = mail->initInstance();
  // specifyTarget runs only when initInstance succeeded, so *status keeps the first failure; no
  // extra attachment is given.
  if (!*status) *status = mail->specifyTarget(smtp, to, count, from, subject, message, remote, nullptr, nullptr, 0);
  if (*status) {
    // A half-configured exporter is never returned; the caller owns the object only on success.
    delete mail;
    return nullptr;
  }
  return mail;
}

VXDataSource* VXCreateCommandPOP3Source(VXExporterParameters* parms, const char* server, const char* userId,
                                        const char* password, const char* object, int* status) {
  auto* pop = new (std::nothrow) VXPOP3Source(parms);
  if (!pop) {
    *status = VXX_NoMemory;
    return nullptr;
  }
  *status = pop->initInstance();
  if (!*status) *status = pop->specifyConnectionParameters(server, userId, password, object);
  if (*status) {
    delete pop;
    return nullptr;
  }
  return pop;
}
