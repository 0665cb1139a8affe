// The export command: the main routine of the export program. Without arguments it runs the
// warehouse proxy's service; with SERVER or POP3 the export server in the foreground;
// otherwise one export of a history file (or of no source) into an ODBC database or by mail.
//
//   int main(int argc, char** argv) { return YWP_ExportCommand(argc, argv); }
//
//   ywpxport ODBC DATASOURCE=dw HISTFILE=CPUTAB OBJECT=CPU_Stats
//
// Results: 0, the failing step's VXX_Status, 1 for a syntax error (23 or 24 from the
// parser). Passwords on the command line are traced as ********.
//
// A set-up failure of the service is shown in a service-notification message box. Tests put
// their own service, export server, mail and POP3 branches in through
// YWP_SetExportCommandServices; a branch left empty is the server's own.
#pragma once

class VXDataExporter;
class VXDataSource;
class VXExporterParameters;

struct VXExportCommandServices {
  int (*setupSystemService)() = nullptr;
  int (*setupExportServer)(VXExporterParameters* parameters, const char* programName) = nullptr;
  // The mail exporter with its target, or null with *status set.
  VXDataExporter* (*createMailExporter)(VXExporterParameters* parameters, const char* smtpServer, const char** to,
                                        int toCount, const char* from, const char* subject, const char* message,
                                        bool remotePackage, int* status) = nullptr;
  VXDataSource* (*createPOP3Source)(VXExporterParameters* parameters, const char* server, const char* userId,
                                    const char* password, const char* object, int* status) = nullptr;
  void (*stopListenTask)() = nullptr;
};

void YWP_SetExportCommandServices(const VXExportCommandServices& services);

extern "C" __attribute__((visibility("default"))) int YWP_ExportCommand(int argc, char** argv);

// The usage text, to standard output.
void displaySyntax();
