/*
 * Sends exported rows, or a single message, by SMTP as a MIME multipart mail. The target (server,
 * sender, recipients, subject, text and an optional attachment) is set by specifyTarget or from
 * route parameters, filled in from the registry or the global parameters, and checked so that no
 * CR or LF reaches a command or header. In an export, startSession allocates the row buffer, and
 * beginSample binds the schema's output columns to it and runs the dialogue up to the message
 * headers. processRow then queues a copy of each bound row, and endSample joins the queue into one
 * base64 attachment, ends the message and quits. sendMail instead sends the stored attachment as
 * one message.
 */
#include "warehouse/mail/ywpxmals.h"

#include <ctype.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <algorithm>

#include "platform/winsock.h"
#include "runtime/yrs/ras1.h"
#include "warehouse/foundation/ywprgsty.h"
#include "warehouse/foundation/ywpxcol.h"
#include "warehouse/foundation/ywpxdsrc.h"
#include "warehouse/foundation/ywpxglob.h"
#include "warehouse/foundation/ywpxparm.h"
#include "warehouse/server/ywpxodex.h"

RAS1_UNIT("ywpxmals");

// Used in the Content-Type header and in every part separator, so both always take it from this
// one constant.
const char VX_MAIL_BOUNDARY[] = "------------D4E7174EE6B10BEA26B3111C";
const char VX_MAIL_VERSION_HEADER[] = "X-Vx-Exporter-Version";

namespace {

constexpr const char* kDefaultOriginator = "VarnixCustomer";
constexpr const char* kEnvironmentKey = "SOFTWARE\\Varnix\\YWP\\Ver350\\Primary\\Environment";
constexpr size_t kRegistryValueMax = 256;
constexpr int kEncodingBase64 = 0, kEncodingBinary = 1;
// Route parameter positions (1-based in the request).
constexpr int kRouteServer = 0, kRouteOriginator = 1, kRouteSubject = 3, kRouteText = 4, kRouteOptions = 7;

// Only CR and LF are checked, since those are what would end an SMTP command or header line.
bool HasControl(const char* text) {
  for (const unsigned char* p = reinterpret_cast<const unsigned char*>(text); *p; ++p)
    if (*p == '\r' || *p == '\n') return true;
  return false;
}

// Characters accepted in the local part; the dot is accepted here, but VXIsMailAddress refuses it
// first or last.
bool IsAtom(char c) {
  return isalnum(static_cast<unsigned char>(c)) || strchr("!#$%&'*+-/=?^_`{|}~.", c);
}

// The text as it may appear in a message of the error record: no line ends, cut short.
std::string Printable(const char* text) {
  std::string out;
  // Control characters become \x and two hex digits, so "a\r" gives "a\x0D"; copying stops once 80
  // characters are written, and a last escape may run a few past that.
  for (const char* p = text; *p && out.size() < 80; ++p) {
    unsigned char c = static_cast<unsigned char>(*p);
    if (c < 32 || c == 127) {
      char hex[8];
      snprintf(hex, sizeof hex, "\\x%02X", c);
      out += hex;
    } else {
      out += *p;
    }
  }
  return out;
}

// The address as MAIL FROM and RCPT TO want it: in angle brackets.
std::string Bracketed(const char* address) {
  // An address that already starts with '<' is kept as given.
  if (address[0] == '<') return address;
  return std::string("<") + address + ">";
}

}  // namespace

bool VXIsMailAddress(const char* text) {
  // Accepts an address in angle brackets or bare. Without '@', the whole text is checked as a
  // local part alone, so "root" passes. Otherwise the local part must be 1 to 64 atom characters,
  // not starting or ending with a dot. The domain must be 1 to 255 letters, digits, hyphens and
  // dots, with no dot at either end and no "..", or a bracketed literal of digits, dots, colons
  // and hex letters.
  if (!text || !*text) return false;
  std::string a = text;
  if (a.front() == '<') {
    if (a.size() < 3 || a.back() != '>') return false;
    a = a.substr(1, a.size() - 2);
  }
  size_t at = a.find('@');
  std::string local = a.substr(0, at);
  if (local.empty() || local.size() > 64 || local.front() == '.' || local.back() == '.') return false;
  for (char c : local)
    if (!IsAtom(c)) return false;
  if (at == std::string::npos) return true;
  std::string domain = a.substr(at + 1);
  if (domain.empty() || domain.size() > 255) return false;
  if (domain.front() == '[') return domain.back() == ']' && domain.find_first_not_of("[]0123456789.:abcdefABCDEF") == std::string::npos;
  for (char c : domain)
    if (!isalnum(static_cast<unsigned char>(c)) && c != '-' && c != '.') return false;
  return domain.front() != '.' && domain.back() != '.' && domain.find("..") == std::string::npos;
}

VXEMailExporter::VXEMailExporter(VXExporterParameters* p) : VXDataExporter(VX_EXPORT_EMAIL, p) {}

VXEMailExporter::~VXEMailExporter() {
  // Frees the queued rows first, then every text and the attachment copy the exporter owns.
  freeQueue();
  VXFree(rowBuffer);
  VXFree(smtpServer);
  VXFree(originator);
  VXFree(subject);
  VXFree(messageText);
  VXFree(attachmentName);
  VXFree(attachmentData);
}

int VXEMailExporter::fail(int status, const char* function, int line, const char* message) {
  return VXExporterBase::setError(status, 3, "ywpxmals", function, line, 0, 0, message, nullptr);
}

void VXEMailExporter::setText(char** member, const char* value) {
  // The old value is freed first; a null value leaves the member null.
  VXFree(*member);
  *member = value ? VXStrdup(value, this, "ywpxmals", __LINE__) : nullptr;
}

bool VXEMailExporter::tellurixMode() const {
  return parameters && (parameters->getOptions() & VXOPT_TELLURIX);
}

int VXEMailExporter::initInstance() {
  int status = VXExporterSocket::initInstance();
  // In this mode the remote-package flag is set from the start, not only by specifyTarget.
  if (tellurixMode()) flags |= VXMAIL_REMOTE_PACKAGE;
  return status;
}

int VXEMailExporter::specifyTarget(const char* server, const char* const* to, int count, const char* from,
                                   const char* subjectText, const char* text, bool remote, const char* name,
                                   const void* data, long length) {
  RAS1_ENTRY("VXEMailExporter::specifyTarget");
  setText(&smtpServer, server);
  setText(&originator, from);
  // Server and sender are stored first, so that only the ones still missing get defaults.
  getDefaultParameters();
  setText(&subject, subjectText ? subjectText : "");
  setText(&messageText, text ? text : "");
  if (remote) flags |= VXMAIL_REMOTE_PACKAGE;
  setText(&attachmentName, name);
  // The earlier attachment is dropped even when no new data is given.
  VXFree(attachmentData);
  attachmentData = nullptr;
  attachmentLength = 0;
  if (data && length > 0) {
    attachmentData = static_cast<unsigned char*>(VXMalloc(static_cast<size_t>(length) + 1, this, "ywpxmals", __LINE__,
                                                          "attachment"));
    if (!attachmentData) return fail(VXX_NoMemory, "specifyTarget", __LINE__, "Unable to Allocate Storage");
    memcpy(attachmentData, data, static_cast<size_t>(length));
    attachmentLength = length;
  }
  recipients.clear();
  // Null entries in the list are skipped.
  for (int i = 0; to && i < count; ++i)
    if (to[i]) recipients.emplace_back(to[i]);
  // The result is kept so that setupMessage can refuse without connecting.
  m_targetStatus = validateTarget();
  return m_targetStatus;
}

// Nothing reaches the wire that could end a command or a header line early.
int VXEMailExporter::validateTarget() {
  // Each refusal prints the offending value in printable form and records it as an
  // invalid-parameter error; an empty recipient list and a missing subject both pass.
  char message[160];
  auto refuse = [&](const char* what, const char* value) {
    snprintf(message, sizeof message, "%s \"%s\" refused", what, Printable(value).c_str());
    printf("%s\n", message);
    return fail(VXX_InvalidParameter, "specifyTarget", __LINE__, message);
  };
  // Besides line ends, the server name may hold no blank or tab.
  if (!smtpServer || !*smtpServer || HasControl(smtpServer) || strpbrk(smtpServer, " \t"))
    return refuse("SMTP server", smtpServer ? smtpServer : "");
  if (!VXIsMailAddress(originator)) return refuse("Originator", originator ? originator : "");
  for (const std::string& r : recipients)
    if (!VXIsMailAddress(r.c_str())) return refuse("Recipient", r.c_str());
  if (subject && HasControl(subject)) return refuse("Subject", subject);
  // The name is written inside name="..." in a header, so a quote would end that value early.
  if (attachmentName && (HasControl(attachmentName) || strchr(attachmentName, '"')))
    return refuse("Attachment name", attachmentName);
  return 0;
}

int VXEMailExporter::getDefaultParameters() {
  RAS1_ENTRY("VXEMailExporter::getDefaultParameters");
  // With both already set, the registry is not opened at all.
  if (smtpServer && originator) return 0;
  if (!TheGlobalParms) initGlobalParms(nullptr);
  Registry key(HKEY_LOCAL_MACHINE, kEnvironmentKey, 0x20000000u, nullptr);
  char value[kRegistryValueMax + 1];
  uint32_t length;
  if (!smtpServer) {
    // The zeroed buffer is one byte longer than the length offered to the query, so the value read
    // is always terminated.
    memset(value, 0, sizeof value);
    length = kRegistryValueMax;
    if (key.queryValue("SMTPSERVER", value, &length, nullptr) == 0 && value[0]) {
      setText(&smtpServer, value);
      RAS1_LINE(RAS1_DETAIL, "SMTP Server Name \"%s\" Obtained from Registry", smtpServer);
    } else {
      // Without global parameters the server falls back to "localhost".
      setText(&smtpServer, TheGlobalParms ? TheGlobalParms->getSMTPServer() : "localhost");
      RAS1_LINE(RAS1_DETAIL, "Using Default SMTP Server Name \"%s\"", smtpServer);
    }
  }
  if (!originator) {
    memset(value, 0, sizeof value);
    length = kRegistryValueMax;
    if (key.queryValue("EMAILORIGINATOR", value, &length, nullptr) == 0 && value[0]) {
      setText(&originator, value);
      RAS1_LINE(RAS1_DETAIL, "EMail Originator \"%s\" Obtained from Registry", originator);
    } else {
      setText(&originator, kDefaultOriginator);
      RAS1_LINE(RAS1_DETAIL, "EMail Originator defaulted to \"%s\" Obtained", originator);
    }
  }
  return 0;
}

int VXEMailExporter::extractRouteParameters(void* request) {
  RAS1_ENTRY("VXEMailExporter::extractRouteParameters");
  const VXRouteParameters* route = static_cast<const VXRouteParameters*>(request);
  std::string values[8];
  bool present[8] = {};
  for (int i = 0; route && i < 8; ++i) {
    // A parameter counts only when its length is positive and its text is not null; it is cut at
    // that length or at its first zero byte.
    if (route->length[i] < 1 || !route->text[i]) continue;
    values[i].assign(route->text[i], strnlen(route->text[i], static_cast<size_t>(route->length[i])));
    present[i] = true;
  }
  if (present[kRouteOptions] && parameters) {
    // The options arrive as decimal text; atoi gives 0 for text that is not a number.
    parameters->setOptions(static_cast<uint32_t>(atoi(values[kRouteOptions].c_str())));
    RAS1_LINE(RAS1_DETAIL, "Options set to %.08X", parameters->getOptions());
  }
  // The mail server and the sender are the server's own unless it lets requests choose.
  if (VXGlobalParameters::getEnvFlag("YWP_ALLOWROUTEPARMS") != 0) {
    // When the flag query returns nonzero, a server or sender taken from the request is logged and
    // dropped, so specifyTarget takes the defaults instead.
    for (int i : {kRouteServer, kRouteOriginator}) {
      if (!present[i]) continue;
      RAS1_ALWAYS("Route parameter %d of the request ignored: YWP_ALLOWROUTEPARMS is not set", i + 1);
      present[i] = false;
    }
  }
  auto arg = [&](int i) { return present[i] ? values[i].c_str() : nullptr; };
  // Route mail has no recipient list of its own and no attachment, and is always marked a remote
  // package.
  return specifyTarget(arg(kRouteServer), nullptr, 0, arg(kRouteOriginator), arg(kRouteSubject), arg(kRouteText), true,
                       nullptr, nullptr, 0);
}

int VXEMailExporter::startSession() {
  // Allocated only on the first session.
  if (!rowBuffer) {
    rowBuffer = static_cast<unsigned char*>(VXMalloc(VXExporterSocket::kReceiveBufferSize, this, "ywpxmals", __LINE__,
                                                     "rowBuffer"));
    if (!rowBuffer) return fail(VXX_NoMemory, "startSession", __LINE__, "Unable to Allocate Storage");
    rowBufferSize = VXExporterSocket::kReceiveBufferSize;
  }
  return 0;
}

// The row buffer stays until the exporter goes: a schema bound to it in one session may
// come back in the next.
int VXEMailExporter::endSession() { return 0; }

int VXEMailExporter::sendHello(const char* domain) {
  std::string ehlo = std::string("EHLO ") + domain;
  // An empty expected reply leaves the check to this method: 0 for a 250 reply, -1 for any other
  // reply, and a nonzero send status is passed on unchanged.
  int status = sendMessagePartWithNewline(ehlo.c_str(), -1, "", nullptr);
  if (status) return status;
  return strncmp(replyBuffer(), "250", 3) == 0 ? 0 : -1;
}

int VXEMailExporter::connectSMTPServer() {
  RAS1_ENTRY("VXEMailExporter::connectSMTPServer");
  if (!smtpServer) getDefaultParameters();
  int status = connectServer(smtpServer, VX_SMTP_PORT);
  if (status) return status;
  char domain[256] = "localhost";
  // A failed or empty host name lookup leaves "localhost" for the greeting.
  if (platform::gethostname(domain, sizeof domain) != 0 || !domain[0]) snprintf(domain, sizeof domain, "localhost");
  VXMailTLS policy = tlsPolicy();
  if (policy == VXTLS_NEVER) {
    std::string helo = std::string("HELO ") + domain;
    status = sendMessagePartWithNewline(helo.c_str(), -1, "250", nullptr);
    if (status) return status;
  } else {
    status = sendHello(domain);
    // A send failure ends the attempt; -1, a refused EHLO, goes on to the cases below.
    if (status > 0) return status;
    // TLS counts as offered only when the EHLO reply lists STARTTLS.
    bool offered = status == 0 && strstr(replyBuffer(), "STARTTLS") != nullptr;
    if (offered) {
      status = sendMessagePartWithNewline("STARTTLS", -1, "220", nullptr);
      if (!status) status = startTLS();
      // After the switch the dialogue starts over, so the greeting is sent a second time, now over
      // TLS.
      if (!status) status = sendMessagePartWithNewline((std::string("EHLO ") + domain).c_str(), -1, "250", nullptr);
      if (status) return status;
    } else if (policy == VXTLS_REQUIRED) {
      // Reached when TLS is required but the server either refused EHLO or did not offer STARTTLS.
      platform::WSASetLastError(0);
      return socketError("ywpxmals", "connectSMTPServer", __LINE__, "STARTTLS",
                         "The SMTP server offers no TLS and YWP_MAILTLS requires it");
    } else if (status < 0) {
      // A server without extensions.
      std::string helo = std::string("HELO ") + domain;
      // Reached only after a refused EHLO. When EHLO succeeded without STARTTLS and TLS is
      // optional, the session goes on unencrypted with the EHLO greeting already sent.
      status = sendMessagePartWithNewline(helo.c_str(), -1, "250", nullptr);
      if (status) return status;
    }
  }
  printf("Connection established with SMTP Server \"%s\"\n", smtpServer);
  return 0;
}

int VXEMailExporter::disconnectSMTPServer() {
  // The socket is closed even when QUIT gets no 221, and the QUIT status is returned.
  int status = sendMessagePartWithNewline("QUIT", -1, "221", nullptr);
  printf("Connection with SMTP Server \"%s\" terminated\n", smtpServer ? smtpServer : "");
  disconnect();
  return status;
}

int VXEMailExporter::sendOriginator() {
  std::string line = "MAIL FROM:" + Bracketed(originator);
  return sendMessagePartWithNewline(line.c_str(), -1, "250", nullptr);
}

int VXEMailExporter::sendRecipient(const char* address) {
  std::string line = "RCPT TO:" + Bracketed(address);
  return sendMessagePartWithNewline(line.c_str(), -1, "250", nullptr);
}

int VXEMailExporter::sendRecipients() {
  // In this mode the mail goes only to the daily-digest address from the global parameters and
  // never to the stored recipients. That address is therefore checked here rather than in
  // validateTarget.
  if (tellurixMode()) {
    if (!TheGlobalParms) initGlobalParms(nullptr);
    const char* digest = TheGlobalParms ? TheGlobalParms->getQDNAddress() : nullptr;
    if (!VXIsMailAddress(digest)) {
      printf("Daily-digest address \"%s\" refused\n", digest ? Printable(digest).c_str() : "");
      return fail(VXX_InvalidParameter, "sendRecipients", __LINE__, "Daily-digest address refused");
    }
    return sendRecipient(digest);
  }
  for (const std::string& r : recipients)
    if (int status = sendRecipient(r.c_str())) return status;
  return 0;
}

int VXEMailExporter::buildMessage() {
  // The server must answer DATA with 354 before any header is sent.
  int status = sendMessagePartWithNewline("DATA", -1, "354", nullptr);
  if (status) return status;
  const std::string T = lineTerminator();
  std::string h;
  h += std::string("From:") + originator + T;
  h += std::string(VX_MAIL_VERSION_HEADER) + ": 100" + T;
  h += "MIME-Version: 1.0" + T;
  // Further recipients follow on continuation lines indented by eight blanks: "To: a@x", then "
  // b@y".
  for (size_t i = 0; i < recipients.size(); ++i) h += (i ? "        " : "To: ") + recipients[i] + T;
  if (subject) h += std::string("Subject: ") + subject + T;
  h += std::string("Content-Type: multipart/mixed; boundary=\"") + VX_MAIL_BOUNDARY + "\"" + T;
  h += T + "This is a multi-part message in MIME format." + T + T;
  h += T + "--" + VX_MAIL_BOUNDARY + T;
  h += "Content-Type: text/plain; charset=us-ascii" + T + "Content-Transfer-Encoding: 7bit" + T + T;
  if (messageText) {
    // Line ends become the server's; a line that begins with "." gets a second one.
    bool lineStart = true;
    for (const char* p = messageText; *p; ++p) {
      // CR LF counts as one line end, because the CR is skipped and the LF emits the terminator; a
      // lone CR or LF also ends a line. So ".a\r\nb\r.c" gives the lines "..a", "b" and "..c".
      if (*p == '\r' && p[1] == '\n') continue;
      if (*p == '\n' || *p == '\r') {
        h += T;
        lineStart = true;
        continue;
      }
      if (lineStart && *p == '.') h += '.';
      h += *p;
      lineStart = false;
    }
    h += T + T;
  }
  // All headers and the message text go out in one send.
  return sendMessagePart(h.data(), static_cast<int>(h.size()));
}

int VXEMailExporter::setupMessage() {
  RAS1_ENTRY("VXEMailExporter::setupMessage");
  if (!smtpServer || !originator) getDefaultParameters();
  // A failed check kept from specifyTarget is returned without connecting. Otherwise the target is
  // checked again, which also covers an exporter whose target was never specified.
  if (int status = m_targetStatus ? m_targetStatus : validateTarget()) return status;
  int status = connectSMTPServer();
  // Each step runs only if every step before it succeeded.
  if (!status) status = sendOriginator();
  if (!status) status = sendRecipients();
  if (!status) status = buildMessage();
  return status;
}

int VXEMailExporter::beginSample() {
  RAS1_ENTRY("VXEMailExporter::beginSample");
  int status = VXDataExporter::beginSample();
  if (status) return status;
  if (!schema) return fail(VXX_ColumnsNotBound, "beginSample", __LINE__, "No schema");
  schema->flags |= 0x20000000u;
  // The row buffer holds the widest output row the schema can bind.
  size_t need = 1;
  schema->resetIterator();
  for (VXExporterColumn* c = schema->nextExportedColumn(); c; c = schema->nextExportedColumn())
    need += static_cast<size_t>(std::max<int>(c->dispLen, c->colLen)) + 2;
  if (schema->outputBound()) {
    // A schema that is already bound must point at this exporter's buffer, and such a buffer is
    // not reallocated, since the schema would keep the old address.
    if (schema->outBuffer != rowBuffer)
      return fail(VXX_ColumnsAlreadyBound, "beginSample", __LINE__, "Schema bound to another exporter's rows");
  } else if (need > rowBufferSize) {
    VXFree(rowBuffer);
    rowBuffer = static_cast<unsigned char*>(VXMalloc(need, this, "ywpxmals", __LINE__, "rowBuffer"));
    rowBufferSize = rowBuffer ? need : 0;
    if (!rowBuffer) return fail(VXX_NoMemory, "beginSample", __LINE__, "Unable to Allocate Storage");
  }
  if (!schema->outputBound()) {
    status = schema->bindOutputColumns(rowBuffer);
    if (status) return status;
  }
  // Rows left from an earlier sample are dropped before the new message starts.
  freeQueue();
  status = setupMessage();
  // A refused step still ends the dialogue politely.
  if (status && connected()) disconnectSMTPServer();
  return status;
}

int VXEMailExporter::processRow() {
  if (format == VX_FORMAT_CHARACTER) {
    // The bound row: display widths and the blank that leads each number (the display
    // lengths alone would cut the last column).
    uint32_t n = static_cast<uint32_t>(schema->getRowLength());
    // Cut short to leave room for the newline that ends each character row.
    if (n + 1 > rowBufferSize) n = static_cast<uint32_t>(rowBufferSize - 1);
    rowBuffer[n] = '\n';
    return saveRow(rowBuffer, n + 1);
  }
  if (format == VX_FORMAT_NATIVE) {
    uint32_t n = static_cast<uint32_t>(schema->getRowLength());
    if (n > rowBufferSize) n = static_cast<uint32_t>(rowBufferSize);
    return saveRow(rowBuffer, n);
  }
  // Any other format queues an empty entry, so the row is still counted.
  return saveRow(rowBuffer, 0);
}

int VXEMailExporter::saveRow(const unsigned char* row, uint32_t length) {
  // Header and bytes share one allocation, and rows are appended at the tail, which keeps their
  // export order.
  QueuedRow* q = static_cast<QueuedRow*>(VXMalloc(sizeof(QueuedRow) + length, this, "ywpxmals", __LINE__, "queueRow"));
  if (!q) return fail(VXX_NoMemory, "saveRow", __LINE__, "Unable to Allocate Storage");
  q->length = length;
  memcpy(q->bytes, row, length);
  if (queueTail)
    queueTail->next = q;
  else
    queueHead = q;
  queueTail = q;
  totalBytes += length;
  ++rowCount;
  return 0;
}

void VXEMailExporter::freeQueue() {
  for (QueuedRow* q = queueHead; q;) {
    QueuedRow* next = q->next;
    VXFree(q);
    q = next;
  }
  queueHead = queueTail = nullptr;
  // The counters go back to zero with the list, since endSample decides by rowCount.
  totalBytes = 0;
  rowCount = 0;
}

// Allocates one spare byte, so an empty queue still gets a buffer; the joined bytes are not
// terminated, and the caller frees the buffer.
int VXEMailExporter::combineRows(unsigned char** buffer) {
  *buffer = static_cast<unsigned char*>(VXMalloc(static_cast<size_t>(totalBytes) + 1, this, "ywpxmals", __LINE__,
                                                 "buffer"));
  if (!*buffer) return fail(VXX_NoMemory, "combineRows", __LINE__, "Unable to Allocate Storage");
  unsigned char* w = *buffer;
  for (QueuedRow* q = queueHead; q; q = q->next) {
    memcpy(w, q->bytes, q->length);
    w += q->length;
  }
  return 0;
}

// The data-source code a mailed column carries. A column described by its SQL type alone
// (an ODBC source) whose type has no code of its own is sent as the characters it was
// fetched as, so the reader can rebuild it.
static int MailDataType(const VXExporterColumn* c) {
  // A code the column carries wins; any SQL type other than those listed gets 0.
  if (c->dsDataType != 0) return c->dsDataType;
  switch (c->sqlDType) {
    case 1: case 12: case -1: case -8: case -9: case -10:  // (VAR)CHAR, LONGVARCHAR and wide forms
    case 2: case 3: case -5:                              // NUMERIC, DECIMAL, BIGINT: fetched as text
      return 452;
    default:
      return 0;
  }
}

int VXEMailExporter::buildSchema(std::string* text) {
  // Blank-separated fields: a name with a blank (or none) cannot be read back.
  auto field = [](const char* name) {
    // A missing or empty name becomes "*", and blanks and control characters become '_', so "CPU
    // Stats" is sent as "CPU_Stats".
    std::string s = name && *name ? name : "*";
    for (char& c : s)
      if (static_cast<unsigned char>(c) <= ' ') c = '_';
    return s;
  };
  char line[256];
  // The first line holds the object name, origin node, exported column count, row length and row
  // count. One line per exported column follows, with its property, column length, mail type code,
  // scale, precision and output offset.
  snprintf(line, sizeof line, "%s %s %d %d %d\n", field(schema->getObjectName()).c_str(),
           field(source ? source->getOriginnode() : nullptr).c_str(), schema->getExportedColumnCount(),
           schema->getRowLength(), rowCount);
  *text = line;
  schema->resetIterator();
  for (VXExporterColumn* c = schema->nextExportedColumn(); c; c = schema->nextExportedColumn()) {
    snprintf(line, sizeof line, "%s %d %d %d %d %d\n", field(c->property).c_str(), c->colLen, MailDataType(c), c->scale,
             c->prec, c->outRowOffset);
    *text += line;
  }
  return 0;
}

int VXEMailExporter::setupAttachment(const char* name, int encoding, const char* parameter) {
  const std::string T = lineTerminator();
  std::string h = T + "--" + VX_MAIL_BOUNDARY + T;
  // An extra parameter such as "size=40" follows the name on the same header line.
  h += std::string("Content-type: application/octet-stream; name=\"") + name + "\"";
  if (parameter) h += std::string(" ") + parameter;
  h += T;
  h += encoding == kEncodingBase64 ? "Content-transfer-encoding: base64" : "Content-transfer-encoding: binary";
  h += T + T;
  return sendMessagePart(h.data(), static_cast<int>(h.size()));
}

int VXEMailExporter::addAttachment(const char* name, const void* data, long length, int encoding,
                                   const char* parameter) {
  RAS1_ENTRY("VXEMailExporter::addAttachment");
  // For empty data nothing is sent, not even the part header.
  if (length <= 0) return 0;
  std::string cleanName = name ? name : "";
  for (char& c : cleanName)
    if (c == '"' || static_cast<unsigned char>(c) < ' ') c = '_';
  int status = setupAttachment(cleanName.c_str(), encoding, parameter);
  if (status) return status;
  if (encoding == kEncodingBinary) {
    // Raw bytes: a line that begins with "." is doubled.
    std::string stuffed;
    const char* p = static_cast<const char*>(data);
    bool lineStart = true;
    for (long i = 0; i < length; ++i) {
      // Only dot-stuffing is done here; line ends in the data pass unchanged.
      if (lineStart && p[i] == '.') stuffed += '.';
      stuffed += p[i];
      lineStart = p[i] == '\n';
    }
    return sendMessagePart(stuffed.data(), static_cast<int>(stuffed.size()));
  }
  char* text = nullptr;
  long textLength = 0;
  // Encoded lines end with the connection's terminator and never begin with '.', so no stuffing is
  // needed.
  if (base64.encode(static_cast<const unsigned char*>(data), length, &text, &textLength, lineTerminator()))
    return fail(VXX_NoMemory, "addAttachment", __LINE__, "Unable to Allocate Storage");
  status = 0;
  for (long sent = 0; !status && sent < textLength;) {
    // Sent in pieces of at most 2^30 characters, since sendMessagePart takes an int length.
    int chunk = static_cast<int>(std::min<long>(textLength - sent, 1 << 30));
    status = sendMessagePart(text + sent, chunk);
    sent += chunk;
  }
  VXFree(text);
  return status;
}

int VXEMailExporter::addPackageHeaders() {
  // Only a remote package carries the Schema part and, in the digest mode, the QDNCust part with
  // the customer id; both go before the data attachment.
  if (!remotePackage()) return 0;
  std::string schemaText;
  int status = buildSchema(&schemaText);
  if (!status)
    status = addAttachment("Schema", schemaText.data(), static_cast<long>(schemaText.size()), kEncodingBase64, nullptr);
  if (!status && tellurixMode()) {
    const char* customer = TheGlobalParms ? TheGlobalParms->getCustomerId() : nullptr;
    if (customer)
      status = addAttachment("QDNCust", customer, static_cast<long>(strlen(customer)), kEncodingBase64, nullptr);
  }
  return status;
}

int VXEMailExporter::completeMessage() {
  const std::string T = lineTerminator();
  std::string end = T + "--" + VX_MAIL_BOUNDARY + "--" + T + T;
  // The closing boundary is followed by a lone "." that ends the DATA phase and must be answered
  // by 250.
  int status = sendMessagePart(end.data(), static_cast<int>(end.size()));
  if (!status) status = sendMessagePartWithNewline(".", 1, "250", nullptr);
  return status;
}

int VXEMailExporter::endSample() {
  RAS1_ENTRY("VXEMailExporter::endSample");
  int status = 0;
  if (rowCount == 0 && remotePackage()) {
    // A package without rows would only wait in the mailbox, unreadable: the message is
    // dropped unfinished, which the server discards.
    RAS1_LINE(RAS1_DETAIL, "No rows: the mail to \"%s\" is abandoned", smtpServer ? smtpServer : "");
    disconnect();
    return 0;
  }
  // Without rows and outside a remote package, the message is ended and RSET is sent after it.
  if (rowCount == 0) {
    status = completeMessage();
    if (!status) cancelEMail();
  } else {
    unsigned char* combined = nullptr;
    // The queued rows become one attachment named after the schema's object, with their total size
    // as a header parameter.
    status = combineRows(&combined);
    if (!status) status = addPackageHeaders();
    if (!status) {
      char size[32];
      snprintf(size, sizeof size, "size=%llu", static_cast<unsigned long long>(totalBytes));
      status = addAttachment(schema ? schema->getObjectName() : "", combined, static_cast<long>(totalBytes),
                             kEncodingBase64, size);
    }
    if (!status) status = completeMessage();
    VXFree(combined);
  }
  // The queue is emptied whatever the outcome, and QUIT is sent if the connection is still open.
  freeQueue();
  if (connected()) disconnectSMTPServer();
  return status;
}

int VXEMailExporter::cancelEMail() {
  RAS1_ENTRY("VXEMailExporter::cancelEMail");
  // RSET must be answered by 250, and the status of that reply is returned.
  int status = sendMessagePartWithNewline("RSET", -1, "250", nullptr);
  RAS1_LINE(RAS1_DETAIL, "EMail cancelled");
  return status;
}

int VXEMailExporter::sendMail() {
  RAS1_ENTRY("VXEMailExporter::sendMail");
  // Sends a standalone message with the attachment stored by specifyTarget; neither QUIT nor a
  // disconnect follows here.
  int status = setupMessage();
  if (!status && attachmentData && attachmentLength > 0)
    status = addAttachment(attachmentName ? attachmentName : "", attachmentData, attachmentLength, kEncodingBase64,
                           nullptr);
  if (!status) status = completeMessage();
  return status;
}
