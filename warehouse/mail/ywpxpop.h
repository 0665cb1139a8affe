// The POP3 source: the receiving end of the mail route. It logs in to a mailbox, finds the
// mails an e-mail exporter sent as remote packages, rebuilds the column schema from their
// "Schema" part and hands the rows of their data part to an exporter, one mail per open;
// a mail whose rows were exported without error is deleted, every other mail stays.
//
//   VXPOP3Source pop(&parameters);
//   pop.initInstance();                     // YWP_POP3SERVER (else YWP_SMTPSERVER), YWP_POP3USERID ...
//   pop.specifyConnectionParameters("mail:1110", "user", "secret", nullptr);
//   pop.startSession(&exporter, VX_FORMAT_NATIVE);        // USER, PASS (and STLS, see ywpxsock.h)
//   int count = pop.getMessageCount();
//   ColumnSchema* schema;
//   if (pop.open(&schema) == 0) { while (pop.fetch() == 0) ...; pop.close(0); }   // DELE
//   pop.endSession();                                     // QUIT
//
// Every name, count and offset of a Schema part is checked against the decoded data: a
// part that does not fit gives 45 (44 when a part is missing) and the mail stays.
#pragma once

#include <stdint.h>

#include "warehouse/foundation/ywpxdsrc.h"
#include "warehouse/mail/ywpxba64.h"
#include "warehouse/mail/ywpxsock.h"

// The POP3 port when the server name carries none.
constexpr int VX_POP3_PORT = 110;

class VXPOP3Source : public VXDataSource, public VXExporterSocket {
 public:
  explicit VXPOP3Source(VXExporterParameters* parameters);
  ~VXPOP3Source() override;

  int initInstance() override;
  int getDefaultParameters();
  int specifyConnectionParameters(const char* server, const char* userId, const char* password, const char* object);
  int startSession(VXDataExporter* exporter, int format) override;
  int endSession() override;
  int open(ColumnSchema** schema) override;
  int fetch() override;
  int close(int status) override;
  int describeColumns() override;

  int connectPOP3Server();
  int disconnectPOP3Server();
  int getMessageCount();
  int retrieveMessageHeader(int n);
  int retrieveMessage(int n);
  int deleteMessage(int n);
  int locateExporterMessage(int* number);
  int parseMessage();

  const char* getCustomerId() const { return customerId; }
  int currentMessageNumber() const { return currentMessage; }
  int32_t schemaRowCount() const { return rowCount; }
  // The current mail as received (dot-stuffing undone), for tests.
  const char* messageText() const { return messageBuffer; }
  // Takes a mail's text as if it had been retrieved (the fuzzer); 0 or 3.
  int useMessage(const char* text, long length);

 private:
  int readMultiLine(const char* command, char** buffer, long* capacity, long* length);
  int listSize(int n, long* size);
  int decodePart(const char* nameText, const char** cursor, unsigned char** out, long* outLength);
  void dropSchema();

  char* userId = nullptr;
  char* password = nullptr;
  char* messageBuffer = nullptr;
  long messageCapacity = 0;
  long messageLength = 0;
  char* boundary = nullptr;
  int boundaryLen = 0;
  unsigned char* schemaText = nullptr;
  long schemaTextLen = 0;
  char* customerId = nullptr;
  unsigned char* rowData = nullptr;
  long rowDataLen = 0;  // bytes, without the decoder's terminator
  int32_t numColumns = 0;
  int32_t rowLength = 0;
  int32_t rowCount = 0;
  int32_t mailRowsFetched = 0;
  int32_t currentMessage = 0;
  const unsigned char* cursor = nullptr;
  bool m_schemaDone = false;
  VXBase64 base64;
};
