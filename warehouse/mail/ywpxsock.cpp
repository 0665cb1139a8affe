/*
 * Carries the mail exporter's conversation with a mail server over one TCP socket. connectServer
 * closes any earlier connection and splits an optional port off the host. It connects within the
 * YWP_MAILTIMEOUT limit, sets that limit on later reads and writes, and learns the server's line
 * terminator from the greeting's trailing control bytes. startTLS may then wrap the socket in
 * OpenSSL, after which sendBytes and recvSome go through the SSL session. sendServer sends text
 * and, when given an expected prefix, reads and checks the reply; failures set the WSA last error
 * and go through socketError.
 */
#include "warehouse/mail/ywpxsock.h"

#include <arpa/inet.h>
#include <ctype.h>
#include <errno.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>
#include <poll.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <strings.h>
#include <sys/socket.h>
#include <unistd.h>

#include "platform/winsock.h"
#include "runtime/yrs/ras1.h"
#include "warehouse/foundation/ywpxglob.h"

RAS1_UNIT("ywpxsock");

namespace {

constexpr int kHostMax = 199;
// A greeting that ends in more than four control bytes, or in none, is refused.
constexpr int kTerminatorMax = 4;
constexpr int kWsaNoData = 11004;  // the service is not known

// 60 seconds when unset; the value bounds the connect and every later send and receive.
int MailTimeoutSeconds() { return VXGlobalParameters::getEnvInteger("YWP_MAILTIMEOUT", 60); }

void SetErrno(int err) { platform::WSASetLastError(platform::WsaErrorFromErrno(err)); }

bool EndsWith(const char* data, long length, const char* tail) {
  long n = static_cast<long>(strlen(tail));
  return n > 0 && length >= n && memcmp(data + length - n, tail, static_cast<size_t>(n)) == 0;
}

// An SMTP reply goes on while its last line is "ddd-...".
bool ContinuedReplyLine(const char* data, long length) {
  long end = length - 1;  // at the final '\n'
  long start = end;
  while (start > 0 && data[start - 1] != '\n') --start;
  return end - start >= 4 && isdigit(static_cast<unsigned char>(data[start])) &&
         isdigit(static_cast<unsigned char>(data[start + 1])) && isdigit(static_cast<unsigned char>(data[start + 2])) &&
         data[start + 3] == '-';
}

}  // namespace

VXExporterSocket::VXExporterSocket() = default;

VXExporterSocket::~VXExporterSocket() {
  disconnect();
  VXFree(receiveBuffer);
  VXFree(serverHost);
}

int VXExporterSocket::initInstance() {
  if (!receiveBuffer) {
    receiveBuffer = static_cast<char*>(VXMalloc(kReceiveBufferSize, this, "ywpxsock", __LINE__, "receiveBuffer"));
    if (!receiveBuffer)
      return reportError(VXX_NoMemory, 3, "ywpxsock", "initInstance", __LINE__, 0, 0, "Unable to Allocate Storage",
                         nullptr);
  }
  // The buffer is made once; later calls keep it and only reset the size.
  receiveBufferSize = kReceiveBufferSize;
  return 0;
}

int VXExporterSocket::reportError(int status, int severity, const char* file, const char* function, int line,
                                  int nativeError, int reason, const char* message, const char* api) {
  return setError(status, severity, file, function, line, nativeError, reason, message, api);
}

VXMailTLS VXExporterSocket::tlsPolicy() {
  // Values are matched case-insensitively; an unset or unknown value gives VXTLS_WHEN_OFFERED.
  const char* v = VXGlobalParameters::getEnvString("YWP_MAILTLS", "");
  if (!strcasecmp(v, "REQUIRED") || !strcasecmp(v, "REQUIRE") || !strcasecmp(v, "YES") || !strcasecmp(v, "Y"))
    return VXTLS_REQUIRED;
  if (!strcasecmp(v, "NO") || !strcasecmp(v, "N") || !strcasecmp(v, "NEVER")) return VXTLS_NEVER;
  return VXTLS_WHEN_OFFERED;
}

void VXExporterSocket::disconnect() {
  RAS1_ENTRY("VXExporterSocket::disconnect");
  // SSL_shutdown needs the socket still open to send its close notice, so the SSL objects are
  // released first.
  if (m_ssl) {
    SSL_shutdown(m_ssl);
    SSL_free(m_ssl);
    m_ssl = nullptr;
  }
  if (m_ctx) {
    SSL_CTX_free(m_ctx);
    m_ctx = nullptr;
  }
  if (sock > 0) {
    if (platform::closesocket(sock) == SOCKET_ERROR)
      socketError("ywpxsock", "~VXExporterSocket", __LINE__, "closesocket", nullptr);
    sock = 0;
  }
  // WSACleanup runs only to match a WSAStartup that succeeded in connectServer.
  if (m_started) {
    platform::WSACleanup();
    m_started = false;
  }
}

int VXExporterSocket::socketError(const char* file, const char* function, int line, const char* api,
                                  const char* message) {
  RAS1_ENTRY("VXExporterSocket::socketError");
  RAS1_LINE(RAS1_ERROR, "Error executing %s\n", api ? api : "");
  // Whatever status the caller met, the report carries VXX_SocketIOError, with the WSA last error
  // as the native code.
  int native = platform::WSAGetLastError();
  reportError(VXX_SocketIOError, 3, file, function, line, native, 0, message, api);
  return VXX_SocketIOError;
}

int VXExporterSocket::connectServer(const char* hostText, int port) {
  RAS1_ENTRY("VXExporterSocket::connectServer");
  // A second call closes the earlier connection and TLS session first, so one object can
  // reconnect.
  disconnect();
  if (receiveBuffer) memset(receiveBuffer, 0, static_cast<size_t>(receiveBufferSize));
  if (!receiveBuffer && initInstance()) return VXX_NoMemory;
  sock = 0;
  platform::WSADATA wsa;
  if (platform::WSAStartup(0x0101, &wsa) != 0)
    return reportError(VXX_SocketIOError, 3, "ywpxsock", "connectServer", __LINE__, WSASYSNOTREADY, 0,
                       "Socket start-up failed", "WSAStartup");
  m_started = true;

  // host[:port]: a port after the last colon replaces the given one.
  snprintf(m_host, sizeof m_host, "%.*s", kHostMax, hostText ? hostText : "");
  // "mail.local:2525" connects to "mail.local" on port 2525. "mail.local:0" and "mail.local:70000"
  // fail as invalid ports. A colon followed by nothing or by non-digits leaves both the text and
  // the port unchanged.
  if (char* colon = strrchr(m_host, ':'); colon && colon[1] && strspn(colon + 1, "0123456789") == strlen(colon + 1)) {
    long p = strtol(colon + 1, nullptr, 10);
    if (p < 1 || p > 65535) {
      platform::WSASetLastError(WSAEINVAL);
      return socketError("ywpxsock", "connectServer", __LINE__, "connect", "Invalid port");
    }
    port = static_cast<int>(p);
    *colon = 0;
  }
  RAS1_LINE(RAS1_DETAIL, "Connecting to \"%s\"", m_host);

  sock = platform::socket(AF_INET, SOCK_STREAM, 0);
  if (sock == INVALID_SOCKET) {
    sock = 0;
    return socketError("ywpxsock", "connectServer", __LINE__, "socket", nullptr);
  }
  // Only a failed lookup matters here; the port used stays the one worked out above.
  if (!getservbyname("smtp", "tcp")) {
    platform::WSASetLastError(kWsaNoData);
    return socketError("ywpxsock", "connectServer", __LINE__, "VXX_GetServByNameError", nullptr);
  }
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<uint16_t>(port));
  if (inet_pton(AF_INET, m_host, &address.sin_addr) == 1) {
    // A numeric address needs no look-up at all.
    RAS1_LINE(RAS1_DETAIL, "Network address detected");
  } else if (platform::ResolveHostName(m_host, &address.sin_addr) != 0) {
    platform::WSASetLastError(WSAHOST_NOT_FOUND);
    return socketError("ywpxsock", "connectServer", __LINE__, "gethostbyname", nullptr);
  }

  int timeout = MailTimeoutSeconds();
  int flags = fcntl(sock, F_GETFL, 0);
  // The connect runs non-blocking so that poll can bound it. With the 60-second default, poll
  // waits 60000 ms for the socket to become writable, and SO_ERROR then tells whether the
  // connection was made.
  fcntl(sock, F_SETFL, flags | O_NONBLOCK);
  int rc = ::connect(sock, reinterpret_cast<sockaddr*>(&address), sizeof address);
  if (rc != 0 && errno == EINPROGRESS) {
    pollfd pfd{sock, POLLOUT, 0};
    int ready;
    do ready = poll(&pfd, 1, timeout * 1000);
    while (ready < 0 && errno == EINTR);
    int err = 0;
    socklen_t len = sizeof err;
    if (ready == 0) {
      err = ETIMEDOUT;
    } else if (ready < 0) {
      err = errno;
    } else if (getsockopt(sock, SOL_SOCKET, SO_ERROR, &err, &len) != 0) {
      err = errno;
    }
    rc = err ? -1 : 0;
    errno = err;
  }
  if (rc != 0) {
    SetErrno(errno);
    return socketError("ywpxsock", "connectServer", __LINE__, "connect", nullptr);
  }
  // Blocking mode comes back for the conversation. SO_RCVTIMEO and SO_SNDTIMEO make a stuck read
  // or write fail with EAGAIN, which sendBytes and recvSome report as ETIMEDOUT.
  fcntl(sock, F_SETFL, flags);
  timeval tv{timeout, 0};
  setsockopt(sock, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
  setsockopt(sock, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv);

  int status = receiveData(receiveBuffer, receiveBufferSize - 1, 0, nullptr);
  if (status) return status;
  // The greeting's trailing control characters are the server's line terminator.
  long length = static_cast<long>(strlen(receiveBuffer));
  long text = length;
  // Bytes under 32, or 128 and above, count as terminator. For "220 ready\r\n" the length is 11
  // and text stops at 9, so the terminator is "\r\n" of 2 bytes and endOfData becomes "\r\n.\r\n".
  while (text > 0 && (static_cast<unsigned char>(receiveBuffer[text - 1]) < 32 ||
                      static_cast<unsigned char>(receiveBuffer[text - 1]) >= 128))
    --text;
  if (length - text > kTerminatorMax || length == text) {
    platform::WSASetLastError(0);
    return socketError("ywpxsock", "connectServer", __LINE__, "newline", receiveBuffer);
  }
  memcpy(terminator, receiveBuffer + text, static_cast<size_t>(length - text));
  terminator[length - text] = 0;
  terminatorLen = static_cast<int16_t>(length - text);
  snprintf(endOfData, sizeof endOfData, "%s.%s", terminator, terminator);
  return 0;
}

int VXExporterSocket::sendBytes(const char* data, size_t length) {
  while (length > 0) {
    long n;
    if (m_ssl) {
      // Each write is capped at 2^30 bytes so the length fits SSL_write's int; the loop sends the
      // rest.
      n = SSL_write(m_ssl, data, static_cast<int>(length > 0x40000000 ? 0x40000000 : length));
      if (n <= 0) {
        // An SSL failure that left errno at 0 is reported as a reset connection.
        if (errno == 0) errno = ECONNRESET;
        SetErrno(errno == EAGAIN ? ETIMEDOUT : errno);
        return -1;
      }
    } else {
      // With MSG_NOSIGNAL, a write to a closed peer fails with EPIPE instead of raising SIGPIPE.
      // EINTR retries the send, and EAGAIN from the send timeout becomes ETIMEDOUT.
      n = ::send(sock, data, length, MSG_NOSIGNAL);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) {
        SetErrno(errno == EAGAIN ? ETIMEDOUT : errno);
        return -1;
      }
    }
    data += n;
    length -= static_cast<size_t>(n);
  }
  return 0;
}

long VXExporterSocket::recvSome(char* buffer, size_t length) {
  if (sock <= 0) {
    platform::WSASetLastError(WSAENOTCONN);
    return -1;
  }
  for (;;) {
    // errno is cleared so that a failure which sets none maps to ECONNRESET rather than to a stale
    // value.
    errno = 0;
    long n;
    if (m_ssl) {
      n = SSL_read(m_ssl, buffer, static_cast<int>(length > 0x40000000 ? 0x40000000 : length));
    } else {
      n = ::recv(sock, buffer, length, 0);
      if (n < 0 && errno == EINTR) continue;
    }
    if (n < 0) SetErrno(errno == EAGAIN || errno == EWOULDBLOCK ? ETIMEDOUT : errno ? errno : ECONNRESET);
    if (n == 0) platform::WSASetLastError(WSAECONNRESET);
    return n;
  }
}

// With exact above 0, it reads exactly that many bytes. Otherwise it reads until the data so far
// ends in endText, or, without endText, until it ends in '\n' and its last line is not continued.
// buffer must hold size + 1 bytes, since a NUL follows the data. Filling size bytes without
// reaching the end gives VXX_SocketBufferOverflow.
int VXExporterSocket::receiveData(char* buffer, int size, int exact, const char* endText) {
  RAS1_ENTRY("VXExporterSocket::receiveData");
  if (exact > size)
    return reportError(VXX_InvalidSocketBufferLength, 3, "ywpxsock", "receiveData", __LINE__, 0, 0,
                       "Exact read larger than the buffer", "recv");
  if (exact > 0) size = exact;
  long got = 0;
  while (got < size) {
    long n = recvSome(buffer + got, static_cast<size_t>(size - got));
    if (n <= 0) {
      buffer[got] = 0;
      return socketError("ywpxsock", "receiveData", __LINE__, "recv", nullptr);
    }
    got += n;
    buffer[got] = 0;
    RAS1_DUMP_IF(RAS1_DUMP, buffer + got - n, static_cast<size_t>(n), "Received:");
    RAS1_LINE(RAS1_DETAIL, "Received: \"%s\"", buffer);
    if (exact > 0) continue;
    if (endText ? EndsWith(buffer, got, endText) : buffer[got - 1] == '\n' && !ContinuedReplyLine(buffer, got))
      return 0;
  }
  if (exact > 0) return 0;
  return reportError(VXX_SocketBufferOverflow, 3, "ywpxsock", "receiveData", __LINE__, 0, 0,
                     "Reply larger than the buffer", "recv");
}

// The buffer starts at 4096 bytes and doubles whenever only the byte for the NUL is left, going
// 4096, 8192, 16384; the old block is copied and freed with VXFree. Reading goes on until the data
// ends in endText, which is "\n" when none is given. On failure, the data read so far stays
// NUL-terminated in *buffer.
int VXExporterSocket::receiveGrowing(char** buffer, long* capacity, long* length, const char* endText) {
  RAS1_ENTRY("VXExporterSocket::receiveGrowing");
  if (!endText || !*endText) endText = "\n";
  for (;;) {
    if (!*buffer || *length + 1 >= *capacity) {
      long grown = *capacity < 4096 ? 4096 : *capacity * 2;
      char* bigger = static_cast<char*>(VXMalloc(static_cast<size_t>(grown), this, "ywpxsock", __LINE__, "messageBuffer"));
      if (!bigger)
        return reportError(VXX_NoMemory, 3, "ywpxsock", "receiveGrowing", __LINE__, 0, 0,
                           "Unable to Allocate Storage", nullptr);
      if (*buffer) memcpy(bigger, *buffer, static_cast<size_t>(*length));
      VXFree(*buffer);
      *buffer = bigger;
      *capacity = grown;
    }
    long n = recvSome(*buffer + *length, static_cast<size_t>(*capacity - *length - 1));
    if (n <= 0) {
      (*buffer)[*length] = 0;
      return socketError("ywpxsock", "receiveGrowing", __LINE__, "recv", nullptr);
    }
    *length += n;
    (*buffer)[*length] = 0;
    if (EndsWith(*buffer, *length, endText)) return 0;
  }
}

int VXExporterSocket::sendServer(const char* text, int length, char* reply, int size, int exact,
                                 const char* expected, const char* endText) {
  RAS1_ENTRY("VXExporterSocket::sendServer");
  // Null or empty text sends nothing and reads no reply; a negative length means the text is
  // NUL-terminated.
  if (!text || length == 0) return 0;
  if (length < 0) length = static_cast<int>(strlen(text));
  bool secret = m_secretNext;
  // The secret flag covers one send only and is cleared even when that send fails.
  m_secretNext = false;
  if (!secret) RAS1_DUMP_IF(RAS1_DUMP, text, static_cast<size_t>(length), "Sending:");
  if (sock <= 0) {
    platform::WSASetLastError(WSAENOTCONN);
    return socketError("ywpxsock", "sendServer", __LINE__, "send", nullptr);
  }
  if (sendBytes(text, static_cast<size_t>(length)) != 0)
    return socketError("ywpxsock", "sendServer", __LINE__, "send", nullptr);
  // A null expected prefix means send only. An empty one, as the sendAndReceive overloads with
  // exact or endText pass, reads the reply but accepts any text.
  if (!expected) return 0;
  if (!reply) {
    reply = receiveBuffer;
    size = receiveBufferSize - 1;
  }
  // The reply buffer is blanked and NUL-ended at size, so it must hold size + 1 bytes.
  memset(reply, ' ', static_cast<size_t>(size));
  reply[size] = 0;
  int status = receiveData(reply, size, exact, endText);
  // A buffer-length error passes through unchanged; other receive failures are reported again,
  // with the reply text as the message.
  if (status == VXX_InvalidSocketBufferLength) return status;
  if (status) return socketError("ywpxsock", "sendServer", __LINE__, "recv", reply);
  size_t prefix = strlen(expected);
  // With expected "250" and reply "550 no\r\n", the report's message is "550 no", cut at the first
  // line end.
  if (prefix && strncmp(reply, expected, prefix) != 0) {
    // Trailing line ends make a poor message.
    char message[256];
    snprintf(message, sizeof message, "%s", reply);
    message[strcspn(message, "\r\n")] = 0;
    platform::WSASetLastError(0);
    return socketError("ywpxsock", "sendServer", __LINE__, "recv", message);
  }
  return 0;
}

int VXExporterSocket::sendMessagePart(const char* text, int length) {
  return sendServer(text, length, nullptr, 0, 0, nullptr, nullptr);
}

int VXExporterSocket::sendMessagePart(const char* text, int length, const char* expected, const char* endText) {
  return sendServer(text, length, nullptr, 0, 0, expected, endText);
}

int VXExporterSocket::sendMessagePartWithNewline(const char* text, int length) {
  bool secret = m_secretNext;
  // Text and terminator go as two sends, and only the terminator's send reads a reply.
  int status = sendMessagePart(text, length);
  if (secret) m_secretNext = false;
  if (!status) status = sendMessagePart(terminator, terminatorLen);
  return status;
}

int VXExporterSocket::sendMessagePartWithNewline(const char* text, int length, const char* expected,
                                                 const char* endText) {
  bool secret = m_secretNext;
  int status = sendMessagePart(text, length);
  if (secret) m_secretNext = false;
  if (!status) status = sendMessagePart(terminator, terminatorLen, expected, endText);
  return status;
}

int VXExporterSocket::sendAndReceive(const char* text, int length, char* reply, int size) {
  return sendServer(text, length, reply, size, 0, nullptr, nullptr);
}

int VXExporterSocket::sendAndReceive(const char* text, int length, char* reply, int size, int exact) {
  return sendServer(text, length, reply, size, exact, "", nullptr);
}

int VXExporterSocket::sendAndReceive(const char* text, int length, char* reply, int size, const char* endText) {
  return sendServer(text, length, reply, size, 0, "", endText);
}

int VXExporterSocket::startTLS() {
  RAS1_ENTRY("VXExporterSocket::startTLS");
  if (sock <= 0) {
    platform::WSASetLastError(WSAENOTCONN);
    return socketError("ywpxsock", "startTLS", __LINE__, "SSL_connect", "Not connected");
  }
  m_ctx = SSL_CTX_new(TLS_client_method());
  if (!m_ctx) return socketError("ywpxsock", "startTLS", __LINE__, "SSL_CTX_new", nullptr);
  // Requires TLS 1.2 at least. The server's certificate must verify against YWP_MAILCAFILE or,
  // when that is unset, the default authorities.
  SSL_CTX_set_min_proto_version(m_ctx, TLS1_2_VERSION);
  SSL_CTX_set_verify(m_ctx, SSL_VERIFY_PEER, nullptr);
  const char* caFile = VXGlobalParameters::getEnvString("YWP_MAILCAFILE", nullptr);
  int loaded = caFile && *caFile ? SSL_CTX_load_verify_locations(m_ctx, caFile, nullptr)
                                 : SSL_CTX_set_default_verify_paths(m_ctx);
  if (loaded != 1) {
    platform::WSASetLastError(0);
    return socketError("ywpxsock", "startTLS", __LINE__, "SSL_CTX_load_verify_locations",
                       "The certificate authorities could not be loaded");
  }
  m_ssl = SSL_new(m_ctx);
  if (!m_ssl) return socketError("ywpxsock", "startTLS", __LINE__, "SSL_new", nullptr);
  SSL_set_fd(m_ssl, sock);
  in_addr numeric{};
  // A numeric host is checked against the certificate's IP addresses. A name is sent as SNI and
  // must match the certificate's host names.
  if (inet_pton(AF_INET, m_host, &numeric) == 1) {
    X509_VERIFY_PARAM_set1_ip_asc(SSL_get0_param(m_ssl), m_host);
  } else {
    SSL_set_tlsext_host_name(m_ssl, m_host);
    SSL_set1_host(m_ssl, m_host);
  }
  if (SSL_connect(m_ssl) != 1) {
    char message[256];
    // The message tells a refused certificate apart from other handshake failures; m_ctx stays
    // until disconnect.
    long verify = SSL_get_verify_result(m_ssl);
    if (verify != X509_V_OK)
      snprintf(message, sizeof message, "Certificate of \"%s\" refused: %s", m_host,
               X509_verify_cert_error_string(verify));
    else
      snprintf(message, sizeof message, "TLS handshake with \"%s\" failed: %s", m_host,
               ERR_error_string(ERR_get_error(), nullptr));
    SSL_free(m_ssl);
    m_ssl = nullptr;
    platform::WSASetLastError(WSAECONNRESET);
    return socketError("ywpxsock", "startTLS", __LINE__, "SSL_connect", message);
  }
  RAS1_LINE(RAS1_DETAIL, "TLS session with \"%s\" (%s)", m_host, SSL_get_version(m_ssl));
  return 0;
}
