// An FTP client with the Windows internet library's error numbers, on libcurl: connect and
// log in, change the host folder, the raw LIST lines, put a file in ASCII mode, and the
// server's last response.
//
//   platform::FtpConnection ftp;
//   DWORD rc = ftp.Connect("mvs1", 0, "user", password, platform::FtpSecurity::kTls);
//   if (rc == platform::ERROR_INTERNET_TLS_NOT_OFFERED) ...   // nothing sent but AUTH TLS
//   ftp.SetCurrentDirectory("'HLQ'");
//   std::vector<std::string> lines;
//   ftp.List(lines);
//   ftp.PutFile("C:\\Data\\a.atr", "Aatr", true);
//
// With kTls the control and data connections are encrypted (AUTH TLS, PROT P) and the
// server's certificate is checked against the system's authorities, or the bundle named by
// the computer root's [ftp] cafile= setting; the login goes out only after the handshake.
// kPlain sends everything, the password included, in the clear.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/wintypes.h"

namespace platform {

constexpr DWORD ERROR_INTERNET_TIMEOUT = 12002;
constexpr DWORD ERROR_INTERNET_EXTENDED_ERROR = 12003;
constexpr DWORD ERROR_INTERNET_INTERNAL_ERROR = 12004;
constexpr DWORD ERROR_INTERNET_INVALID_URL = 12005;
constexpr DWORD ERROR_INTERNET_NAME_NOT_RESOLVED = 12007;
constexpr DWORD ERROR_INTERNET_INCORRECT_HANDLE_STATE = 12019;
constexpr DWORD ERROR_INTERNET_LOGIN_FAILURE = 12015;
constexpr DWORD ERROR_INTERNET_CANNOT_CONNECT = 12029;
constexpr DWORD ERROR_INTERNET_CONNECTION_ABORTED = 12030;
constexpr DWORD ERROR_INTERNET_INVALID_CA = 12045;
constexpr DWORD ERROR_INTERNET_SECURITY_CHANNEL_ERROR = 12157;
// The server does not speak TLS (it refused AUTH TLS); nothing else was sent.
constexpr DWORD ERROR_INTERNET_TLS_NOT_OFFERED = 12158;

enum class FtpSecurity { kTls, kPlain };

class FtpConnection {
 public:
  FtpConnection();
  ~FtpConnection();
  FtpConnection(const FtpConnection&) = delete;
  FtpConnection& operator=(const FtpConnection&) = delete;

  // Port 0: 21. Logs in at once.
  DWORD Connect(std::string_view host, int port, std::string_view user, std::string_view password,
                FtpSecurity security);
  // Sends "CWD <folder>" as given.
  DWORD SetCurrentDirectory(std::string_view folder);
  // The lines of a LIST of the current folder, as the host sends them.
  DWORD List(std::vector<std::string>& lines);
  // STOR of a local file (Windows or native path) under `remoteName` in the current folder.
  DWORD PutFile(std::string_view localPath, std::string_view remoteName, bool ascii);
  void Close();

  bool IsConnected() const;
  bool IsSecure() const { return m_secure; }
  // The last reply of the server: its number and its text (all lines).
  int LastResponseCode() const { return m_lastCode; }
  const std::string& LastResponseText() const { return m_lastText; }

 private:
  struct Impl;
  DWORD Perform(const std::vector<std::string>& commands, bool list, std::string* body,
                std::string_view upload = {}, std::string_view remoteName = {}, bool ascii = false);
  std::unique_ptr<Impl> m_impl;
  bool m_secure = false;
  int m_lastCode = 0;
  std::string m_lastText;
};

// The internet library's text of an error number; "" when it has none.
std::string InternetErrorText(DWORD code);

}  // namespace platform
