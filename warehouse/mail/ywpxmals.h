// The e-mail exporter: instead of writing rows into a database it mails them over SMTP as
// one MIME message per export: a plain-text part, in remote-package form a "Schema" part
// describing the columns (and, for the daily digest, a "QDNCust" part with the customer
// id), and one attachment with the rows, all base64.
//
//   VXExporterParameters parms;
//   VXEMailExporter mail(&parms);
//   mail.initInstance();
//   const char* to[] = {"ops@example.net"};
//   mail.specifyTarget("smtp.example.net:2525", to, 1, "proxy@example.net", "CPU", "Rows",
//                      true, nullptr, nullptr, 0);              // 0, or 1 for a bad address
//   int rows = 0;
//   int status = mail.driveExport(&source, VX_FORMAT_NATIVE, &rows);
//
// Addresses, the server name, the subject and attachment names are refused (status 1)
// when they hold CR, LF or NUL or an address is not of the form local[@domain]; message
// text lines that begin with "." are doubled on the wire. The SMTP server and originator
// not given come from the registry values SMTPSERVER and EMAILORIGINATOR, else from
// YWP_SMTPSERVER and "VarnixCustomer". A request's route parameters may name the server
// and originator only when YWP_ALLOWROUTEPARMS is set. TLS: see ywpxsock.h.
#pragma once

#include <stdint.h>

#include <new>
#include <string>
#include <vector>

#include "warehouse/foundation/ywpcomp.h"
#include "warehouse/foundation/ywpxdaex.h"
#include "warehouse/mail/ywpxba64.h"
#include "warehouse/mail/ywpxsock.h"

// The exporter's flags.
constexpr uint32_t VXMAIL_REMOTE_PACKAGE = 0x80000000u;
// Export type of the e-mail exporters.
constexpr int VX_EXPORT_EMAIL = 1;
// The SMTP port when the server name carries none.
constexpr int VX_SMTP_PORT = 25;
// The boundary between the message's parts.
extern const char VX_MAIL_BOUNDARY[];
// The header that marks an exporter's mail.
extern const char VX_MAIL_VERSION_HEADER[];

// True when text is local[@domain] (optionally in angle brackets) with no control
// character, blank or quote.
bool VXIsMailAddress(const char* text);

class VXEMailExporter : public VXDataExporter, public VXCompression, public VXExporterSocket {
 public:
  VX_TRACKED_OPERATORS
  explicit VXEMailExporter(VXExporterParameters* parameters);
  ~VXEMailExporter() override;

  int initInstance() override;
  using VXDataExporterCommon::specifyTarget;
  // Stores the target; 0, or 1 (with the reason in the error record) for a bad address or
  // header value. The attachment is copied by its length.
  int specifyTarget(const char* smtpServer, const char* const* recipients, int recipientCount,
                    const char* originator, const char* subject, const char* messageText, bool remotePackage,
                    const char* attachmentName, const void* attachmentData, long attachmentLength);
  int getDefaultParameters();
  int extractRouteParameters(void* request) override;  // a VXRouteParameters
  using VXDataExporter::startSession;
  int startSession() override;
  int endSession() override;
  int exportRow(void*) override { return 0; }
  int connectDatasource() override { return 0; }
  int beginSample() override;
  int processRow() override;
  int endSample() override;

  // One mail with the target and the extra attachment; the connection stays open.
  int sendMail();
  int cancelEMail();

  int connectSMTPServer();
  int disconnectSMTPServer();
  int setupMessage();

  bool remotePackage() const { return flags & VXMAIL_REMOTE_PACKAGE; }
  const char* smtpServerName() const { return smtpServer; }
  const char* originatorName() const { return originator; }
  int recipientCount() const { return static_cast<int>(recipients.size()); }
  int queuedRows() const { return rowCount; }

 protected:
  // The daily-digest address, the digest customer part: from the parameters' option, or
  // always for the digest's own exporter.
  virtual bool tellurixMode() const;
  int fail(int status, const char* function, int line, const char* message);
  // 0, or 1 (recorded and printed) when an address or header value is refused.
  int validateTarget();
  void setText(char** member, const char* value);

  char* smtpServer = nullptr;
  char* originator = nullptr;
  char* subject = nullptr;      // null: no Subject line
  char* messageText = nullptr;  // null: no text in the text part
  std::vector<std::string> recipients;
  uint32_t flags = 0;

 private:
  struct QueuedRow {
    QueuedRow* next;
    uint32_t length;
    unsigned char bytes[1];
  };

  int sendOriginator();
  int sendRecipients();
  int sendRecipient(const char* address);
  int buildMessage();
  int sendHello(const char* domain);
  int addPackageHeaders();
  int buildSchema(std::string* text);
  int addAttachment(const char* name, const void* data, long length, int encoding, const char* parameter);
  int setupAttachment(const char* name, int encoding, const char* parameter);
  int saveRow(const unsigned char* row, uint32_t length);
  int combineRows(unsigned char** buffer);
  int completeMessage();
  void freeQueue();

  VXBase64 base64;
  QueuedRow* queueHead = nullptr;
  QueuedRow* queueTail = nullptr;
  uint64_t totalBytes = 0;
  int32_t rowCount = 0;
  unsigned char* rowBuffer = nullptr;
  size_t rowBufferSize = 0;
  char* attachmentName = nullptr;
  unsigned char* attachmentData = nullptr;
  long attachmentLength = 0;

 protected:
  int m_targetStatus = 0;
};
