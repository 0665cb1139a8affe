/*
 * Reads exporter packages out of a POP3 mailbox. startSession connects, negotiates STLS when the
 * TLS policy allows it and CAPA lists it, then logs in with USER and PASS. open walks the mailbox
 * with LIST and TOP to the next mail that carries the version header, fetches it with RETR, undoes
 * dot-stuffing, and cuts out the base64 Schema, QDNCust and data parts. It then checks the Schema
 * text before building the column schema. Each fetch copies one fixed-length row into the bound
 * source buffer, and close deletes the mail only on status 0.
 */
#include "warehouse/mail/ywpxpop.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <string>

#include "platform/winsock.h"
#include "runtime/yrs/ras1.h"
#include "warehouse/foundation/ywpxcol.h"
#include "warehouse/foundation/ywpxglob.h"
#include "warehouse/mail/ywpxmals.h"

RAS1_UNIT("ywpxpop");

namespace {

// Names are read with %65s into buffers of kNameMax + 2 bytes, so one character past the limit is
// still read and then refused by the strlen checks.
constexpr int kNameMax = 64;
// A row of a mailed package is at most this long.
constexpr int32_t kRowLengthMax = 1 << 20;

// True when the last strlen(tail) bytes of data equal tail; false when data is shorter than tail.
bool EndsWith(const char* data, long length, const char* tail) {
  long n = static_cast<long>(strlen(tail));
  return length >= n && memcmp(data + length - n, tail, static_cast<size_t>(n)) == 0;
}

// The first occurrence of needle in [from, end), or null.
const char* Find(const char* from, const char* end, const char* needle) {
  size_t n = strlen(needle);
  // A null start, a start past end, or a range shorter than needle gives null before memmem is
  // reached.
  if (!from || from > end || static_cast<size_t>(end - from) < n) return nullptr;
  const void* p = memmem(from, static_cast<size_t>(end - from), needle, n);
  return static_cast<const char*>(p);
}

}  // namespace

VXPOP3Source::VXPOP3Source(VXExporterParameters* p) : VXDataSource(p) {}

VXPOP3Source::~VXPOP3Source() {
  // The password bytes are overwritten before the memory is released.
  if (password) memset(password, 0, strlen(password));
  VXFree(userId);
  VXFree(password);
  VXFree(messageBuffer);
  VXFree(boundary);
  VXFree(schemaText);
  VXFree(customerId);
  VXFree(rowData);
}

int VXPOP3Source::initInstance() {
  // Default parameters are read only when the socket initialised with status 0.
  int status = VXExporterSocket::initInstance();
  if (!status) status = getDefaultParameters();
  return status;
}

int VXPOP3Source::getDefaultParameters() {
  // Creates the global parameters on first use; if they still don't exist the status is
  // VXX_NoMemory.
  if (!TheGlobalParms) initGlobalParms(nullptr);
  if (!TheGlobalParms) return VXX_NoMemory;
  // Replaces the member with a copy of value, or with null when value is null, freeing the
  // previous copy either way.
  auto keep = [this](char** member, const char* value) {
    VXFree(*member);
    *member = value ? VXStrdup(value, this, "ywpxpop", __LINE__) : nullptr;
  };
  // The mail server, unless the mailbox is served elsewhere (another host or port).
  const char* pop3 = VXGlobalParameters::getEnvString("YWP_POP3SERVER", nullptr);
  // An empty YWP_POP3SERVER counts as unset, so YWP_POP3SERVER="" falls back to getSMTPServer().
  keep(&serverHost, pop3 && *pop3 ? pop3 : TheGlobalParms->getSMTPServer());
  keep(&userId, TheGlobalParms->getPOP3UserId());
  keep(&password, TheGlobalParms->getPOP3Password());
  return 0;
}

int VXPOP3Source::specifyConnectionParameters(const char* server, const char* user, const char* pwd,
                                              const char* object) {
  int status = VXDataSource::specifyConnectionParameters(object);
  // Unlike the default loader, this keep ignores a null argument, so passing nullptr keeps the
  // value set by initInstance.
  auto keep = [this](char** member, const char* value) {
    if (!value) return;
    VXFree(*member);
    *member = VXStrdup(value, this, "ywpxpop", __LINE__);
  };
  keep(&serverHost, server);
  keep(&userId, user);
  keep(&password, pwd);
  return status;
}

int VXPOP3Source::startSession(VXDataExporter* e, int fmt) {
  exporter = e;
  format = fmt;
  return connectPOP3Server();
}

int VXPOP3Source::endSession() { return disconnectPOP3Server(); }

// Sends the command and reads its reply into a buffer that grows as needed: the status
// line alone for "-ERR", up to the end-of-data line for "+OK".
int VXPOP3Source::readMultiLine(const char* command, char** buffer, long* capacity, long* length) {
  *length = 0;
  // The buffer and its capacity are reused across calls; only the old contents are cleared.
  if (*buffer) **buffer = 0;
  int status = sendMessagePartWithNewline(command, -1);
  if (status) return status;
  const char* T = lineTerminator();
  // The end-of-data line: for a CRLF terminator, eod is "\r\n.\r\n".
  std::string eod = std::string(T) + "." + T;
  for (;;) {
    status = receiveGrowing(buffer, capacity, length, T);
    if (status) return status;
    // A reply not starting with "+OK" is single-line, so it returns after the first receive with
    // status 0. Callers must therefore test the prefix themselves. A "+OK" reply keeps receiving
    // until the buffer ends with eod.
    if (strncmp(*buffer, "+OK", 3) != 0 || EndsWith(*buffer, *length, eod.c_str())) return 0;
  }
}

int VXPOP3Source::connectPOP3Server() {
  RAS1_ENTRY("VXPOP3Source::connectPOP3Server");
  int status = connectServer(serverHost, VX_POP3_PORT);
  if (status) return status;
  VXMailTLS policy = tlsPolicy();
  // CAPA is read only when the policy is not NEVER, and STLS is sent only when the capability list
  // offers it.
  if (policy != VXTLS_NEVER) {
    char* caps = nullptr;
    long capacity = 0, length = 0;
    status = readMultiLine("CAPA", &caps, &capacity, &length);
    // Because the search is for "\nSTLS", STLS counts only at the start of a line after the status
    // line.
    bool offered = !status && !strncmp(caps, "+OK", 3) && Find(caps, caps + length, "\nSTLS");
    VXFree(caps);
    if (status) return status;
    if (offered) {
      status = sendMessagePartWithNewline("STLS", -1, "+OK", nullptr);
      if (!status) status = startTLS();
      if (status) return status;
    } else if (policy == VXTLS_REQUIRED) {
      platform::WSASetLastError(0);
      return socketError("ywpxpop", "connectPOP3Server", __LINE__, "STLS",
                         "The POP3 server offers no TLS and YWP_MAILTLS requires it");
    }
  }
  // A null userId is sent as a bare "USER ".
  std::string user = std::string("USER ") + (userId ? userId : "");
  status = sendMessagePartWithNewline(user.c_str(), -1, "+OK", nullptr);
  if (status) return status;
  std::string pass = std::string("PASS ") + (password ? password : "");
  markSecret();
  status = sendMessagePartWithNewline(pass.c_str(), -1, "+OK", nullptr);
  // The local copy of the PASS line is zeroed once sent, whether or not the server accepted it.
  std::fill(pass.begin(), pass.end(), '\0');
  if (status) return status;
  printf("Connection established with POP3 Server \"%s\"\n", serverHost ? serverHost : "");
  RAS1_LINE(RAS1_DETAIL, "POP3 Connection Accepted - \"%s\"", replyBuffer());
  return 0;
}

int VXPOP3Source::disconnectPOP3Server() {
  // Sends no QUIT when there is no connection. Otherwise the connection is closed even if QUIT was
  // not answered with +OK, and QUIT's status is returned.
  if (!connected()) return 0;
  int status = sendMessagePartWithNewline("QUIT", -1, "+OK", nullptr);
  printf("Connection terminated with POP3 Server \"%s\"\n", serverHost ? serverHost : "");
  disconnect();
  return status;
}

int VXPOP3Source::getMessageCount() {
  RAS1_ENTRY("VXPOP3Source::getMessageCount");
  char* list = nullptr;
  long capacity = 0, length = 0;
  // Any failure, a "-ERR" reply included, is reported as zero messages rather than as an error.
  if (readMultiLine("LIST", &list, &capacity, &length) || strncmp(list, "+OK", 3) != 0) {
    VXFree(list);
    return 0;
  }
  int count = 0;
  const char* T = lineTerminator();
  size_t tl = strlen(T);
  // Counts the lines after each terminator that parse as two integers, number and size. The status
  // line before the first terminator and the final "." line don't count. For example, "+OK", "1
  // 120", "2 340", "." gives 2.
  for (const char* p = Find(list, list + length, T); p; p = Find(p + tl, list + length, T)) {
    int a, b;
    if (sscanf(p + tl, "%d %d", &a, &b) == 2) ++count;
  }
  VXFree(list);
  RAS1_LINE(RAS1_DETAIL, "%d messages counted", count);
  return count;
}

int VXPOP3Source::listSize(int n, long* size) {
  char command[32];
  snprintf(command, sizeof command, "%s %d", "LIST", n);
  int status = sendMessagePartWithNewline(command, -1, "", nullptr);
  if (status) return status;
  // "-ERR" to LIST n means there is no mail n. It becomes VXX_EndOfData, which ends the search in
  // locateExporterMessage.
  if (!strncmp(replyBuffer(), "-ERR", 4)) return VXX_EndOfData;
  if (strncmp(replyBuffer(), "+OK", 3) != 0) {
    platform::WSASetLastError(0);
    return socketError("ywpxpop", "listSize", __LINE__, "recv", replyBuffer());
  }
  char ok[8];
  int number = 0;
  *size = 0;
  // A reply of "+OK 3 1204" gives size 1204; a missing or negative size becomes 0.
  if (sscanf(replyBuffer(), "%7s %d %ld", ok, &number, size) < 3 || *size < 0) *size = 0;
  return 0;
}

int VXPOP3Source::retrieveMessageHeader(int n) {
  RAS1_ENTRY("VXPOP3Source::retrieveMessageHeader");
  long size = 0;
  int status = listSize(n, &size);
  if (status || size <= 0) return status;
  char command[48];
  // "TOP n 0" asks for the mail's headers with no body lines.
  snprintf(command, sizeof command, "%s %d %d", "TOP", n, 0);
  char* header = nullptr;
  long capacity = 0, length = 0;
  status = readMultiLine(command, &header, &capacity, &length);
  if (!status && strncmp(header, "+OK", 3) != 0) {
    platform::WSASetLastError(0);
    status = socketError("ywpxpop", "retrieveMessageHeader", __LINE__, "recv", "TOP refused");
  }
  // Headers without the version header give VXX_NotExporterMessage, which locateExporterMessage
  // steps past.
  if (!status && !Find(header, header + length, VX_MAIL_VERSION_HEADER)) status = VXX_NotExporterMessage;
  VXFree(header);
  return status;
}

int VXPOP3Source::locateExporterMessage(int* number) {
  // The search starts after *number: from 0 it tries mails 1, 2 and so on, until a mail carries
  // the header or another status ends the loop. *number moves only on success.
  int n = *number;
  int status;
  do status = retrieveMessageHeader(++n);
  while (status == VXX_NotExporterMessage);
  if (status == 0) *number = n;
  return status;
}

int VXPOP3Source::retrieveMessage(int n) {
  RAS1_ENTRY("VXPOP3Source::retrieveMessage");
  long size = 0;
  // LIST first, so that a missing mail number gives VXX_EndOfData before RETR is sent.
  int status = listSize(n, &size);
  if (status) return status;
  char command[32];
  snprintf(command, sizeof command, "%s %d", "RETR", n);
  // The RETR reply lands in the member buffer, which persists across mails and grows as needed.
  status = readMultiLine(command, &messageBuffer, &messageCapacity, &messageLength);
  if (status) return status;
  if (strncmp(messageBuffer, "+OK", 3) != 0) {
    platform::WSASetLastError(0);
    return socketError("ywpxpop", "retrieveMessage", __LINE__, "recv", "RETR refused");
  }
  // Drop the status line and the final ".", and undo the dot-stuffing.
  const char* T = lineTerminator();
  size_t tl = strlen(T);
  const char* body = Find(messageBuffer, messageBuffer + messageLength, T);
  // The body starts after the first terminator, which ends the +OK line. Without a terminator,
  // from equals messageLength and the body is empty.
  long from = body ? static_cast<long>(body - messageBuffer + tl) : messageLength;
  // end drops the final "." and its terminator. For 100 bytes and a 2-byte terminator, end is 97,
  // so ".\r\n" at 97..99 is cut and the CRLF before it stays with the last line.
  long end = messageLength - static_cast<long>(tl + 1);  // before ".T"
  if (end < from) end = from;
  long w = 0;
  bool lineStart = true;
  for (long r = from; r < end; ++r) {
    char c = messageBuffer[r];
    // Only the first character of a line is tested. ".." at a line start loses one dot, while a
    // single "." there is kept.
    if (lineStart && c == '.') {
      lineStart = false;
      if (r + 1 < end && messageBuffer[r + 1] == '.') continue;
    }
    messageBuffer[w++] = c;
    // A new line starts after each '\n', whatever the terminator is.
    lineStart = c == '\n';
  }
  // w stays below messageLength, so the zero terminator lands inside the received bytes.
  messageBuffer[w] = 0;
  messageLength = w;
  return 0;
}

int VXPOP3Source::useMessage(const char* text, long length) {
  VXFree(messageBuffer);
  messageCapacity = length + 1;
  messageBuffer = static_cast<char*>(VXMalloc(static_cast<size_t>(messageCapacity), this, "ywpxpop", __LINE__,
                                              "messageBuffer"));
  // On allocation failure both counters are zeroed, so no length refers to a missing buffer.
  if (!messageBuffer) {
    messageCapacity = messageLength = 0;
    return VXX_NoMemory;
  }
  memcpy(messageBuffer, text, static_cast<size_t>(length));
  messageLength = length;
  // A schema from an earlier mail, live or kept after close, is dropped so that describeColumns
  // rebuilds it from this text.
  if (m_schemaDone || schema) dropSchema();
  return 0;
}

int VXPOP3Source::deleteMessage(int n) {
  char command[32];
  snprintf(command, sizeof command, "%s %d", "DELE", n);
  // Under POP3 the mail is only marked here; the server removes it when the session ends with
  // QUIT.
  return sendMessagePartWithNewline(command, -1, "+OK", nullptr);
}

// A part named nameText (or the next part when null) after *cursor: its body decoded.
int VXPOP3Source::decodePart(const char* nameText, const char** at, unsigned char** out, long* outLength) {
  const char* end = messageBuffer + messageLength;
  // With a null name, the next part carrying any name= parameter is taken, such as the data part
  // named after the object.
  const char* p = Find(*at, end, nameText ? nameText : "name=\"");
  if (!p) return VXX_MessageParseError;
  // The part body starts after the first blank line that follows the name.
  const char* body = Find(p, end, "\r\n\r\n");
  if (!body) return VXX_MessageParseError;
  body += 4;
  // The body ends at the next boundary, and the 4 bytes "\r\n--" before it are excluded. A body at
  // offset 100 with the boundary at 180 decodes 76 bytes.
  const char* next = Find(body, end, boundary);
  // A boundary nearer than 4 bytes to the body would give a negative length, so it is a parse
  // error.
  if (!next || next - 4 < body) return VXX_MessageParseError;
  VXFree(*out);
  *out = nullptr;
  if (base64.decode(body, static_cast<long>(next - 4 - body), out, outLength))
    return setError(VXX_NoMemory, 3, "ywpxpop", "parseMessage", __LINE__, 0, 0, "Unable to Allocate Storage", nullptr);
  *at = next;
  return 0;
}

int VXPOP3Source::parseMessage() {
  RAS1_ENTRY("VXPOP3Source::parseMessage");
  auto fail = [this](const char* what) {
    RAS1_ALWAYS("Message %d not parsed: %s", currentMessage, what);
    return setError(VXX_MessageParseError, 3, "ywpxpop", "parseMessage", __LINE__, 0, 0, what, nullptr);
  };
  if (!messageBuffer) return fail("No message");
  const char* end = messageBuffer + messageLength;
  const char* b = Find(messageBuffer, end, "boundary=\"");
  if (!b) return fail("No boundary");
  // Skips the 10 characters of boundary=". An empty quoted boundary is refused next.
  b += 10;
  const char* q = static_cast<const char*>(memchr(b, '"', static_cast<size_t>(end - b)));
  if (!q || q == b) return fail("No boundary");
  VXFree(boundary);
  boundaryLen = static_cast<int>(q - b);
  boundary = static_cast<char*>(VXMalloc(static_cast<size_t>(boundaryLen) + 1, this, "ywpxpop", __LINE__, "boundary"));
  if (!boundary) return setError(VXX_NoMemory, 3, "ywpxpop", "parseMessage", __LINE__, 0, 0, "Unable to Allocate Storage", nullptr);
  memcpy(boundary, b, static_cast<size_t>(boundaryLen));
  // The part search starts after the boundary parameter and takes Schema, then QDNCust, then the
  // data part.
  const char* at = q;
  long length = 0;
  if (decodePart("name=\"Schema\"", &at, &schemaText, &length)) return fail("No Schema part");
  // outLength counts the terminator the decoder appends, so one byte is taken off the schema
  // length.
  schemaTextLen = length - 1;
  unsigned char* customer = nullptr;
  if (decodePart("name=\"QDNCust\"", &at, &customer, &length)) {
    VXFree(customer);
    return fail("No QDNCust part");
  }
  VXFree(customerId);
  // Ownership of the decoded customer bytes passes to customerId, which becomes the origin node.
  customerId = reinterpret_cast<char*>(customer);
  setOriginnode(customerId);
  if (decodePart(nullptr, &at, &rowData, &length)) return fail("No data part");
  rowDataLen = length - 1;
  return 0;
}

// Resets everything describeColumns builds, so that its next call parses the schema text again.
void VXPOP3Source::dropSchema() {
  delete schema;
  schema = nullptr;
  delete[] sourceBuffer;
  sourceBuffer = nullptr;
  m_schemaDone = false;
}

int VXPOP3Source::describeColumns() {
  RAS1_ENTRY("VXPOP3Source::describeColumns");
  // An existing schema is reused; only dropSchema makes describeColumns rebuild it.
  if (schema) return 0;
  auto bad = [this](const char* what) {
    RAS1_ALWAYS("Schema of message %d refused: %s", currentMessage, what);
    dropSchema();
    return setError(VXX_SchemaFormatError, 3, "ywpxpop", "describeColumns", __LINE__, 0, 0, what, nullptr);
  };
  if (!schemaText) return bad("No schema text");
  std::string text(reinterpret_cast<char*>(schemaText), static_cast<size_t>(schemaTextLen));
  // Lines are parsed below as C strings, so text with a zero byte in it is refused.
  if (text.find('\0') != std::string::npos) return bad("Zero byte in the schema text");
  size_t at = text.find('\n');
  // The header line holds the object, the origin, the column count, the row length and the row
  // count, as in "CPU_Stats CUST42 2 20 3".
  std::string first = text.substr(0, at);
  char object[kNameMax + 2] = {}, origin[kNameMax + 2] = {};
  int rows = 0;
  if (sscanf(first.c_str(), "%65s %65s %d %d %d", object, origin, &numColumns, &rowLength, &rows) < 5)
    return bad("Header line incomplete");
  if (strlen(object) > kNameMax) return bad("Object name too long");
  if (numColumns < 1 || numColumns > 0x7FFF) return bad("Column count out of range");
  if (rowLength < 1 || rowLength > kRowLengthMax) return bad("Row length out of range");
  // The product is computed in 64 bits so that 2000000000 rows of 20 bytes cannot wrap. The rows
  // must fit the decoded data: 3 rows of 20 bytes need 60 bytes.
  if (rows < 0 || static_cast<int64_t>(rows) * rowLength > rowDataLen) return bad("Rows exceed the data part");
  rowCount = rows;
  VXFree(objectName);
  objectName = VXStrdup(object, this, "ywpxpop", __LINE__);
  // Holds exactly one row; columns are bound into it at their offsets and fetch fills it.
  sourceBuffer = new (std::nothrow) unsigned char[static_cast<size_t>(rowLength)]();
  schema = new (std::nothrow) ColumnSchema(format);
  if (!sourceBuffer || !schema) {
    dropSchema();
    return setError(VXX_NoMemory, 3, "ywpxpop", "describeColumns", __LINE__, 0, 0, "Unable to Allocate Storage",
                    nullptr);
  }
  int status = 0, described = 0;
  // Each non-empty line after the header is one column: name, length, ds, scale, prec and offset,
  // as in "Busy 4 496 0 0 16".
  while (at != std::string::npos && at + 1 < text.size()) {
    size_t next = text.find('\n', at + 1);
    std::string line = text.substr(at + 1, next == std::string::npos ? std::string::npos : next - at - 1);
    at = next;
    if (line.empty()) continue;
    char name[kNameMax + 2] = {};
    int length = 0, ds = 0, scale = 0, prec = 0, offset = 0;
    // An incomplete line does not count as described, so a short column line also ends up refused
    // by the count check after the loop.
    if (sscanf(line.c_str(), "%65s %d %d %d %d %d", name, &length, &ds, &scale, &prec, &offset) < 6) {
      status = VXX_SchemaFormatError;
      continue;
    }
    if (strlen(name) > kNameMax) return bad("Column name too long");
    // offset + length is computed in 64 bits and must stay within the row. In a 20-byte row,
    // offset 16 with length 4 fits, while offset 18 does not.
    if (length < 1 || offset < 0 || static_cast<int64_t>(offset) + length > rowLength || offset > 0xFFFF ||
        length > 0x7FFF)
      return bad("Column outside the row");
    // ds, scale and prec are narrowed to int16_t below, so they must fit that range.
    if (ds < -32768 || ds > 32767 || scale < -32768 || scale > 32767 || prec < -32768 || prec > 32767)
      return bad("Column type out of range");
    status = schema->describeProperty(0, static_cast<int16_t>(ds), 0, objectName, static_cast<int>(strlen(objectName)),
                                      name, static_cast<int>(strlen(name)), length, static_cast<int16_t>(scale),
                                      static_cast<int16_t>(prec), offset, nullptr);
    ++described;
  }
  if (status) return bad("Column line incomplete");
  // A header claiming 3 columns with only two complete column lines is refused here.
  if (described != numColumns) return bad("Column count differs from the column lines");
  status = schema->bindInputColumns(sourceBuffer);
  if (status) dropSchema();
  // fetch starts at the first row of the decoded data, with its row counter reset.
  cursor = rowData;
  mailRowsFetched = 0;
  return status;
}

int VXPOP3Source::open(ColumnSchema** out) {
  RAS1_ENTRY("VXPOP3Source::open");
  mailRowsFetched = 0;
  // A schema kept after the previous close is dropped only now.
  if (m_schemaDone) dropSchema();
  // The search starts after currentMessage, so a mail kept after a failed export is not picked up
  // again in the same session.
  int status = locateExporterMessage(&currentMessage);
  if (!status) status = retrieveMessage(currentMessage);
  if (!status) status = parseMessage();
  if (!status) status = describeColumns();
  if (status) return status;
  // The schema stays owned by the source and lives until the next open or dropSchema.
  if (out) *out = schema;
  cursor = rowData;
  return 0;
}

int VXPOP3Source::fetch() {
  ++mailRowsFetched;
  // The counter rises before the check. With rowCount 4, the fifth call and every later one give
  // VXX_EndOfData.
  if (mailRowsFetched > rowCount || !schema || !cursor) return VXX_EndOfData;
  // describeColumns ensured that rowCount * rowLength fits in rowDataLen, so each copied row lies
  // inside the decoded data.
  memcpy(sourceBuffer, cursor, static_cast<size_t>(rowLength));
  cursor += rowLength;
  ++rowsFetched;
  return 0;
}

int VXPOP3Source::close(int status) {
  // The exporter may still look at the schema until its session ends: it goes at the next
  // open.
  m_schemaDone = true;
  // Only status 0 deletes the mail, and DELE's status is returned; any other status keeps the mail
  // and returns 0.
  if (status == 0) return deleteMessage(currentMessage);
  return 0;
}
