// The export command's mail route: the e-mail exporter of MAIL (and EMAIL) with its
// target, and the POP3 mailbox source of POP3SERVER=. The command uses these unless the
// server installs others (YWP_SetExportCommandServices).
//
//   int status = 0;
//   VXDataExporter* mail = VXCreateCommandMailExporter(parms, "smtp:2525", to, 1, nullptr,
//                                                      nullptr, nullptr, false, &status);
#pragma once

class VXDataExporter;
class VXDataSource;
class VXExporterParameters;

// The exporter, or null with *status (3, or 1 for a refused address).
VXDataExporter* VXCreateCommandMailExporter(VXExporterParameters* parameters, const char* smtpServer,
                                            const char** to, int toCount, const char* from, const char* subject,
                                            const char* message, bool remotePackage, int* status);
// The source, or null with *status.
VXDataSource* VXCreateCommandPOP3Source(VXExporterParameters* parameters, const char* server, const char* userId,
                                        const char* password, const char* object, int* status);
