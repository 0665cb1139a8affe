// Test helpers of the mail route: a source of fixed rows, and the parts of a mail.
#pragma once

#include <string.h>

#include <string>
#include <vector>

#include <stdlib.h>

#include "tests/peers/mail.h"
#include "warehouse/foundation/ywpxcol.h"
#include "warehouse/foundation/ywpxdsrc.h"
#include "warehouse/mail/ywpxba64.h"

namespace mailtest {

// Rows of object "CPU_Stats": Server_Name (character, 16 bytes) and Busy (32-bit integer).
constexpr int kRowLength = 20;

// Lays out one row: up to 16 bytes of the name at offset 0, zero-filled after it and unterminated
// when the name has 16 characters, then busy in host byte order at offset 16, matching the offsets
// describeColumns gives.
inline std::string Row(const char* server, int32_t busy) {
  std::string r(kRowLength, '\0');
  memcpy(r.data(), server, strnlen(server, 16));
  memcpy(r.data() + 16, &busy, 4);
  return r;
}

// Serves the given rows in order through the data-source interface. fetch copies each row into
// sourceBuffer, which describeColumns bound to the schema's input columns, so the exporter reads
// it through the schema.
class RowSource : public VXDataSource {
 public:
  RowSource(VXExporterParameters* p, std::vector<std::string> rows, const char* object = "CPU_Stats")
      : VXDataSource(p), m_rows(std::move(rows)), m_object(object) {}
  int initInstance() override { return 0; }
  int startSession(VXDataExporter*, int fmt) override {
    format = fmt;
    return describeColumns();
  }
  int describeColumns() override {
    // A second session reuses the schema and buffer built by the first.
    if (schema) return 0;
    schema = new ColumnSchema(format);
    int n = static_cast<int>(m_object.size());
    schema->describeProperty(0, 452, 0, m_object.c_str(), n, "Server_Name", 11, 16, 0, 0, 0, nullptr);
    schema->describeProperty(0, 496, 0, m_object.c_str(), n, "Busy", 4, 4, 0, 0, 16, nullptr);
    sourceBuffer = new unsigned char[kRowLength]();
    return schema->bindInputColumns(sourceBuffer);
  }
  int open(ColumnSchema** out) override {
    // Rewinds, so each open fetches all rows again.
    m_next = 0;
    *out = schema;
    return 0;
  }
  int fetch() override {
    // Every row must be kRowLength bytes long, as Row makes them.
    if (m_next >= m_rows.size()) return VXX_EndOfData;
    memcpy(sourceBuffer, m_rows[m_next++].data(), kRowLength);
    ++rowsFetched;
    return 0;
  }
  int close(int status) override {
    // Lets tests check the status the source was closed with; it stays -1 until close is called.
    closedWith = status;
    return 0;
  }
  int endSession() override { return 0; }
  int closedWith = -1;

 private:
  std::vector<std::string> m_rows;
  std::string m_object;
  size_t m_next = 0;
};

// Splits on CR LF. A final CR LF adds no empty line, and a last piece without one is kept, so
// "a\r\nb" and "a\r\nb\r\n" both give {"a", "b"}.
inline std::vector<std::string> SplitLines(const std::string& text) {
  std::vector<std::string> lines;
  size_t at = 0;
  while (at <= text.size()) {
    size_t e = text.find("\r\n", at);
    if (e == std::string::npos) {
      if (at < text.size()) lines.push_back(text.substr(at));
      break;
    }
    lines.push_back(text.substr(at, e - at));
    at = e + 2;
  }
  return lines;
}

inline std::string DecodeBase64(const std::string& text) {
  VXBase64 b;
  unsigned char* out = nullptr;
  long n = 0;
  b.decode(text.data(), static_cast<long>(text.size()), &out, &n);
  // The decoder's length counts its trailing zero byte, which is left out here.
  std::string s(reinterpret_cast<char*>(out), static_cast<size_t>(n - 1));
  VXFree(out);
  return s;
}

inline std::string EncodeBase64(const std::string& data) {
  VXBase64 b;
  char* out = nullptr;
  long n = 0;
  // The encoded text carries no terminator, so the string is built from the returned length.
  b.encode(reinterpret_cast<const unsigned char*>(data.data()), static_cast<long>(data.size()), &out, &n, "\r\n");
  std::string s(out ? out : "", static_cast<size_t>(n));
  VXFree(out);
  return s;
}

// Settings for the program's mail servers: both server names with their ports, the mailbox
// login, their certificate, and customer CUST42 whose rows go to dataSource.
inline void UseMailServers(const vxpeers::MailServers& mail, const std::string& dataSource) {
  // The third argument of setenv replaces values left by an earlier test.
  setenv("YWP_SMTPSERVER", ("127.0.0.1:" + std::to_string(mail.smtpPort())).c_str(), 1);
  setenv("YWP_POP3SERVER", ("127.0.0.1:" + std::to_string(mail.pop3Port())).c_str(), 1);
  setenv("YWP_POP3USERID", mail.user().c_str(), 1);
  setenv("YWP_POP3PASSWORD", mail.password().c_str(), 1);
  setenv("YWP_QDNCUSTOMERID", "CUST42", 1);
  setenv("YWP_QDNEMAILADDRESS", "Pewter@localhost", 1);
  setenv("YWP_MAILCAFILE", mail.caFile().c_str(), 1);
  setenv("YWP_POP3DATASOURCES", ("CUST42=" + dataSource + ";OTHER=nowhere").c_str(), 1);
}

}  // namespace mailtest
