// The FTP server for tests (pyftpdlib) on 127.0.0.1 and a free port, in a temporary folder,
// answering as a mainframe's does: CWD 'HLQ' goes to a high-level qualifier, CWD NAME into
// a data set below it; LIST gives the data-set form (a header line, then "... PO NAME"
// for each partitioned data set, "PS" for a plain one) or, inside a data set, its member
// lines; STOR stores a member. With TLS it requires AUTH TLS with a key made for 127.0.0.1.
// One server of each kind per test program; stopped by its pid when the program ends.
//
//   std::string why;
//   vxpeers::FtpServer* ftp = vxpeers::SharedFtpServer(false, &why);
//   if (!ftp) GTEST_SKIP() << why;                     // packages missing
//   std::filesystem::create_directories(ftp->root() / "HILEV" / "MIDLEV.TQZXDATV");
//   ... connect to 127.0.0.1:ftp->port() as ftp->user() / ftp->password() ...
#pragma once

#include <filesystem>
#include <memory>
#include <string>

#include "platform/process.h"

namespace vxpeers {

class FtpServer {
 public:
  FtpServer() = default;
  ~FtpServer();
  FtpServer(const FtpServer&) = delete;
  FtpServer& operator=(const FtpServer&) = delete;

  bool Start(bool tls, std::string* why);
  void Stop();

  int port() const { return m_port; }
  const std::string& user() const { return m_user; }
  const std::string& password() const { return m_password; }
  // The folder the login sees as "/": one folder per high-level qualifier.
  std::filesystem::path root() const { return m_dir / "data"; }
  // The certificate of the TLS server, its own authority.
  std::string caFile() const { return (m_dir / "cert.pem").string(); }
  // Members whose STOR the server refuses (550), comma-separated; takes effect for the
  // next login.
  void RefuseMembers(const std::string& names);

 private:
  std::filesystem::path m_dir;
  std::string m_user = "vxftp";
  std::string m_password = "Pewter9";
  int m_port = 0;
  platform::ProcessHandle m_process;
};

FtpServer* SharedFtpServer(bool tls, std::string* why);

}  // namespace vxpeers
