#include "warehouse/mail/ywpxmcmd.h"

#include <new>

#include "warehouse/foundation/ywpstat.h"
#include "warehouse/mail/ywpxmals.h"
#if __has_include("warehouse/mail/ywpxpop.h")
#include "warehouse/mail/ywpxpop.h"
#endif

VXDataExporter* VXCreateCommandMailExporter(VXExporterParameters* parms, const char* smtp, const char** to, int count,
                                            const char* from, const char* subject, const char* message, bool remote,
                                            int* status) {
  auto* mail = new (std::nothrow) VXEMailExporter(parms);
  if (!mail) {
    *status = VXX_NoMemory;
    return nullptr;
  }
  *status = mail->initInstance();
  if (!*status) *status = mail->specifyTarget(smtp, to, count, from, subject, message, remote, nullptr, nullptr, 0);
  if (*status) {
    delete mail;
    return nullptr;
  }
  return mail;
}
