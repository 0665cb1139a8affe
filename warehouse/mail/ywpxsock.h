// A blocking TCP client for line-oriented mail protocols (SMTP, POP3): it connects, learns
// the server's line terminator from the greeting, sends command parts and reads replies up
// to a line end, a given terminator or an exact byte count, checking the reply's code.
// It is a base part of the exporter or source that owns it and records its failures on
// their shared error record (status 32 with the WinSock error and the API name).
//
//   class Client : public VXExporterSocket { ... };
//   Client c;
//   c.initInstance();
//   if (c.connectServer("mail.example.net:2525", 25) == 0)          // host[:port]
//     c.sendMessagePartWithNewline("HELO me", -1, "250", nullptr);   // 0, or 32
//
// Connect and every receive wait at most YWP_MAILTIMEOUT seconds (60). startTLS wraps the
// connection in TLS once the protocol has agreed to it; the server's certificate is
// checked against YWP_MAILCAFILE, or the system's store, and against the host name.
// YWP_MAILTLS says when the dialogues use it: "REQUIRED" (a server without it is refused),
// "NO" (never), anything else when the server offers it.
#pragma once

#include <stdint.h>

#include "warehouse/foundation/ywpxbase.h"

typedef struct ssl_st SSL;
typedef struct ssl_ctx_st SSL_CTX;

enum VXMailTLS { VXTLS_NEVER = 0, VXTLS_WHEN_OFFERED = 1, VXTLS_REQUIRED = 2 };

class VXExporterSocket : public virtual VXExporterBase {
 public:
  VXExporterSocket();
  ~VXExporterSocket() override;

  // The 4096-byte receive buffer; 0, or 3 ("Unable to Allocate Storage").
  virtual int initInstance();
  // Records an error on the owner's shared record; returns status.
  virtual int reportError(int status, int severity, const char* sourceFile, const char* functionName, int line,
                          int nativeError, int reason, const char* message, const char* apiName);

  // host is a name or a dotted address, optionally followed by ":port", which then replaces
  // port. Reads the greeting into the receive buffer. 0 or 32.
  int connectServer(const char* host, int port);
  int sendMessagePart(const char* text, int length);
  int sendMessagePart(const char* text, int length, const char* expected, const char* terminator);
  int sendMessagePartWithNewline(const char* text, int length);
  int sendMessagePartWithNewline(const char* text, int length, const char* expected, const char* terminator);
  int sendAndReceive(const char* text, int length, char* reply, int size);
  int sendAndReceive(const char* text, int length, char* reply, int size, int exact);
  int sendAndReceive(const char* text, int length, char* reply, int size, const char* terminator);
  // The common step: sends, and with expected set reads a reply into reply (size + 1 bytes)
  // and checks that it begins with expected. Replies of the short forms go to the receive
  // buffer.
  int sendServer(const char* text, int length, char* reply, int size, int exact, const char* expected,
                 const char* terminator);
  // 0, 32, 42 (an exact count above the size) or 43 (the buffer filled without the end).
  int receiveData(char* buffer, int size, int exact, const char* terminator);
  // Reads until the data ends with terminator into a buffer that grows as needed (tracked
  // allocation, *buffer may be null at first). 0, 3 or 32.
  int receiveGrowing(char** buffer, long* capacity, long* length, const char* terminator);
  int socketError(const char* sourceFile, const char* functionName, int line, const char* apiName,
                  const char* message);

  // TLS on the open connection (after STARTTLS or STLS was accepted). 0 or 32.
  int startTLS();
  bool tlsActive() const { return m_ssl != nullptr; }
  static VXMailTLS tlsPolicy();
  // Closes the connection (and its TLS session); the object can connect again.
  void disconnect();

  // The next part sent carries a secret: it is never dumped nor traced.
  void markSecret() { m_secretNext = true; }
  const char* lineTerminator() const { return terminator; }
  int16_t lineTerminatorLength() const { return terminatorLen; }
  const char* endOfDataMarker() const { return endOfData; }
  char* replyBuffer() const { return receiveBuffer; }
  int replyBufferSize() const { return receiveBufferSize; }
  const char* connectedHost() const { return m_host; }
  bool connected() const { return sock > 0; }

  static constexpr int kReceiveBufferSize = 4096;

 protected:
  char* serverHost = nullptr;  // the POP3 source keeps its server here
  int sock = 0;
  char terminator[5] = {};
  int16_t terminatorLen = 0;
  char endOfData[11] = {};
  char* receiveBuffer = nullptr;
  int receiveBufferSize = 0;

 private:
  int sendBytes(const char* data, size_t length);
  long recvSome(char* buffer, size_t length);

  char m_host[200] = {};
  bool m_secretNext = false;
  bool m_started = false;
  SSL* m_ssl = nullptr;
  SSL_CTX* m_ctx = nullptr;
};
