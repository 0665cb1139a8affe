/*
 * Wraps one libcurl easy handle as an FTP session. Connect logs in with no transfer; every later
 * call goes through Perform, which resets the handle, sets all options again, replays CWD from the
 * login folder and each folder accepted since, then runs the caller's commands and any listing or
 * upload. Reply lines arrive through OnReplyLine, which keeps the code and text of the last
 * complete reply for m_lastCode and m_lastText. Close drops the whole Impl, so the handle, folders
 * and password go with it.
 */
#include "platform/ftp.h"

#include <curl/curl.h>

#include <cctype>
#include <mutex>

#include "platform/file.h"
#include "platform/path.h"
#include "platform/root.h"

namespace platform {

namespace {

// Seconds allowed for a connection to be set up.
constexpr long kConnectTimeoutSeconds = 30;
// A transfer that moves fewer bytes than this per second for the time below is given up.
constexpr long kLowSpeedBytes = 1;
constexpr long kLowSpeedSeconds = 60;

// curl_global_init is not thread-safe, so it runs once for the process before any handle is made.
void GlobalInit() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// Codes not listed give ERROR_INTERNET_INTERNAL_ERROR; server refusals of a command or file are
// grouped as EXTENDED_ERROR, whose detail is in the last reply.
DWORD MapCurlError(CURLcode rc) {
  switch (rc) {
    case CURLE_OK: return ERROR_SUCCESS;
    case CURLE_URL_MALFORMAT: return ERROR_INTERNET_INVALID_URL;
    case CURLE_COULDNT_RESOLVE_HOST: return ERROR_INTERNET_NAME_NOT_RESOLVED;
    case CURLE_COULDNT_CONNECT: return ERROR_INTERNET_CANNOT_CONNECT;
    case CURLE_OPERATION_TIMEDOUT: return ERROR_INTERNET_TIMEOUT;
    case CURLE_LOGIN_DENIED: return ERROR_INTERNET_LOGIN_FAILURE;
    case CURLE_USE_SSL_FAILED: return ERROR_INTERNET_TLS_NOT_OFFERED;
    case CURLE_SSL_CONNECT_ERROR: return ERROR_INTERNET_SECURITY_CHANNEL_ERROR;
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CACERT_BADFILE: return ERROR_INTERNET_INVALID_CA;
    case CURLE_QUOTE_ERROR:
    case CURLE_UPLOAD_FAILED:
    case CURLE_REMOTE_ACCESS_DENIED:
    case CURLE_REMOTE_FILE_NOT_FOUND:
    case CURLE_FTP_COULDNT_RETR_FILE:
    case CURLE_FTP_WEIRD_SERVER_REPLY:
    case CURLE_FTP_WEIRD_PASV_REPLY:
    case CURLE_FTP_ACCEPT_FAILED:
    case CURLE_FTP_PORT_FAILED:
    case CURLE_FTP_COULDNT_SET_TYPE: return ERROR_INTERNET_EXTENDED_ERROR;
    case CURLE_GOT_NOTHING:
    case CURLE_SEND_ERROR:
    case CURLE_RECV_ERROR: return ERROR_INTERNET_CONNECTION_ABORTED;
    default: return ERROR_INTERNET_INTERNAL_ERROR;
  }
}

}  // namespace

// Per-connection state; Close replaces it whole, so a new connection starts with no folders or
// entry path.
struct FtpConnection::Impl {
  CURL* curl = nullptr;
  std::string baseUrl;
  std::string user, password;
  FtpSecurity security = FtpSecurity::kTls;
  std::string entryPath;              // where the login left us (the PWD reply)
  std::vector<std::string> folders;   // the CWD arguments that led from there to here
  std::string pending;                // the lines of the reply being received
  std::string caFile;
  // code and text hold the last complete reply, while pending collects lines until one ends it.
  int code = 0;
  std::string text;

  ~Impl() {
    if (curl) curl_easy_cleanup(curl);
    // The password is not kept longer than the connection.
    std::fill(password.begin(), password.end(), '\0');
  }

  // Each line of the server's replies; the last line of a reply ends it ("NNN text").
  static size_t OnReplyLine(char* data, size_t size, size_t n, void* self) {
    auto* impl = static_cast<Impl*>(self);
    std::string line(data, size * n);
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
    impl->pending += impl->pending.empty() ? line : "\n" + line;
    // A reply ends on a line of three digits followed by a space or nothing, so "230-Hi" then "230
    // OK" give code 230 and text "230-Hi\n230 OK".
    if (line.size() >= 3 && std::isdigit(static_cast<unsigned char>(line[0])) &&
        std::isdigit(static_cast<unsigned char>(line[1])) && std::isdigit(static_cast<unsigned char>(line[2])) &&
        (line.size() == 3 || line[3] == ' ')) {
      impl->code = std::stoi(line.substr(0, 3));
      impl->text = impl->pending;
      impl->pending.clear();
      // Only the first 257 reply sets entryPath, from the text between the first and last quote:
      // 257 "/home/u" is current gives /home/u.
      if (impl->code == 257 && impl->entryPath.empty()) {
        size_t first = line.find('"'), last = line.rfind('"');
        if (first != std::string::npos && last > first) impl->entryPath = line.substr(first + 1, last - first - 1);
      }
    }
    return size * n;
  }
  static size_t OnBody(char* data, size_t size, size_t n, void* out) {
    static_cast<std::string*>(out)->append(data, size * n);
    return size * n;
  }
  struct Upload {
    std::string_view data;
    size_t at = 0;
  };
  static size_t OnRead(char* buffer, size_t size, size_t n, void* in) {
    auto* up = static_cast<Upload*>(in);
    // Returning 0 once all data is handed over ends the upload; an empty upload ends at once.
    size_t take = std::min(size * n, up->data.size() - up->at);
    std::copy_n(up->data.data() + up->at, take, buffer);
    up->at += take;
    return take;
  }
};

FtpConnection::FtpConnection() : m_impl(std::make_unique<Impl>()) {}
FtpConnection::~FtpConnection() = default;

bool FtpConnection::IsConnected() const { return m_impl->curl != nullptr; }

void FtpConnection::Close() {
  // Replacing Impl runs its destructor, which frees the handle and zeroes the password.
  m_impl = std::make_unique<Impl>();
  m_secure = false;
}

DWORD FtpConnection::Connect(std::string_view host, int port, std::string_view user, std::string_view password,
                             FtpSecurity security) {
  Close();
  GlobalInit();
  m_impl->curl = curl_easy_init();
  if (!m_impl->curl) return ERROR_INTERNET_INTERNAL_ERROR;
  std::string h(host);
  if (h.find(':') != std::string::npos && h.front() != '[') h = "[" + h + "]";  // an IPv6 address
  m_impl->baseUrl = "ftp://" + h + ":" + std::to_string(port > 0 ? port : 21) + "/";
  m_impl->user = user;
  m_impl->password = password;
  m_impl->security = security;
  // No commands and no transfer: this only logs in, so a login failure shows here.
  DWORD rc = Perform({}, false, nullptr);
  if (rc != ERROR_SUCCESS) {
    int code = m_lastCode;
    std::string text = m_lastText;
    // Close on failure leaves no half-open handle, so IsConnected is false.
    Close();
    m_lastCode = code, m_lastText = text;
    return rc;
  }
  // m_secure is set only after a successful TLS login.
  m_secure = security == FtpSecurity::kTls;
  return ERROR_SUCCESS;
}

DWORD FtpConnection::Perform(const std::vector<std::string>& commands, bool list, std::string* body,
                             std::string_view upload, std::string_view remoteName, bool ascii) {
  Impl& m = *m_impl;
  if (!m.curl) return ERROR_INTERNET_INCORRECT_HANDLE_STATE;
  CURL* c = m.curl;
  // A reset keeps the open connection; every option is set again.
  curl_easy_reset(c);
  std::string url = m.baseUrl;
  if (!remoteName.empty()) {
    // The remote name is percent-escaped and appended; an empty name leaves the URL at the base
    // folder.
    char* escaped = curl_easy_escape(c, remoteName.data(), int(remoteName.size()));
    url += escaped ? escaped : "";
    curl_free(escaped);
  }
  curl_easy_setopt(c, CURLOPT_URL, url.c_str());
  curl_easy_setopt(c, CURLOPT_USERNAME, m.user.c_str());
  curl_easy_setopt(c, CURLOPT_PASSWORD, m.password.c_str());
  // NOSIGNAL keeps libcurl from using signals for its timeouts.
  curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT, kConnectTimeoutSeconds);
  curl_easy_setopt(c, CURLOPT_LOW_SPEED_LIMIT, kLowSpeedBytes);
  curl_easy_setopt(c, CURLOPT_LOW_SPEED_TIME, kLowSpeedSeconds);
  // Folders are changed by this class's own commands, never by curl's path handling.
  curl_easy_setopt(c, CURLOPT_FTP_FILEMETHOD, long(CURLFTPMETHOD_NOCWD));
  curl_easy_setopt(c, CURLOPT_HEADERFUNCTION, &Impl::OnReplyLine);
  curl_easy_setopt(c, CURLOPT_HEADERDATA, &m);
  if (m.security == FtpSecurity::kTls) {
    curl_easy_setopt(c, CURLOPT_USE_SSL, long(CURLUSESSL_ALL));
    curl_easy_setopt(c, CURLOPT_FTPSSLAUTH, long(CURLFTPAUTH_TLS));
    // The CA file is read from the ftp/cafile root setting on each call; when unset, no CAINFO is
    // given and libcurl's default applies.
    std::string ca = RootSetting(LocalRoot(), "ftp", "cafile", "");
    if (!ca.empty()) {
      m.caFile = ResolvePath(ca).string();
      curl_easy_setopt(c, CURLOPT_CAINFO, m.caFile.c_str());
    }
  } else {
    curl_easy_setopt(c, CURLOPT_USE_SSL, long(CURLUSESSL_NONE));
  }
  // The way back to the current folder: from the login folder, the same changes again.
  std::vector<std::string> way;
  // Example: entry /home/u and folders a, b give CWD /home/u, CWD a, CWD b, then the caller's
  // commands.
  if (!m.entryPath.empty()) way.push_back("CWD " + m.entryPath);
  for (const std::string& f : m.folders) way.push_back("CWD " + f);
  for (const std::string& cmd : commands) way.push_back(cmd);
  curl_slist* quote = nullptr;
  for (const std::string& cmd : way) quote = curl_slist_append(quote, cmd.c_str());
  Impl::Upload up{upload};
  std::string sink;
  // Nothing to transfer: NOBODY skips the data step and the commands go as QUOTE; with a transfer
  // they go as PREQUOTE, sent just before it.
  if (!list && upload.empty() && remoteName.empty()) {
    curl_easy_setopt(c, CURLOPT_NOBODY, 1L);
    if (quote) curl_easy_setopt(c, CURLOPT_QUOTE, quote);
  } else {
    if (quote) curl_easy_setopt(c, CURLOPT_PREQUOTE, quote);
    curl_easy_setopt(c, CURLOPT_TRANSFERTEXT, ascii ? 1L : 0L);
    if (list) {
      curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, &Impl::OnBody);
      // A listing with no body pointer is read into sink and dropped.
      curl_easy_setopt(c, CURLOPT_WRITEDATA, body ? body : &sink);
    } else {
      curl_easy_setopt(c, CURLOPT_UPLOAD, 1L);
      curl_easy_setopt(c, CURLOPT_READFUNCTION, &Impl::OnRead);
      curl_easy_setopt(c, CURLOPT_READDATA, &up);
      curl_easy_setopt(c, CURLOPT_INFILESIZE_LARGE, curl_off_t(upload.size()));
    }
  }
  CURLcode rc = curl_easy_perform(c);
  // The list is freed only after the perform, since libcurl uses it until then.
  curl_slist_free_all(quote);
  // Copied after every perform, failed or not, so the last reply survives a failure.
  m_lastCode = m.code;
  m_lastText = m.text;
  return MapCurlError(rc);
}

DWORD FtpConnection::SetCurrentDirectory(std::string_view folder) {
  DWORD rc = Perform({"CWD " + std::string(folder)}, false, nullptr);
  // Recorded only when the server accepted it, so the replay in Perform holds only accepted
  // changes; the CWD is sent after the replay, so folder may be relative to the current one.
  if (rc == ERROR_SUCCESS) m_impl->folders.emplace_back(folder);
  return rc;
}

DWORD FtpConnection::List(std::vector<std::string>& lines) {
  lines.clear();
  std::string body;
  // ASCII listing with no remote name, so the URL names the current folder.
  DWORD rc = Perform({}, true, &body, {}, {}, true);
  if (rc != ERROR_SUCCESS) return rc;
  size_t start = 0;
  // Split on LF with a trailing CR dropped; a final LF adds no empty line, so "a\r\nb\r\n" gives a
  // and b.
  while (start < body.size()) {
    size_t end = body.find('\n', start);
    std::string line = body.substr(start, end == std::string::npos ? std::string::npos : end - start);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(line);
    if (end == std::string::npos) break;
    start = end + 1;
  }
  return ERROR_SUCCESS;
}

DWORD FtpConnection::PutFile(std::string_view localPath, std::string_view remoteName, bool ascii) {
  // Rejected so the upload URL always names a file.
  if (remoteName.empty()) return ERROR_INVALID_PARAMETER;
  File in;
  if (DWORD rc = in.OpenRead(localPath)) return rc;
  std::string data;
  // The whole local file is read into memory; an empty file still uploads, since a non-empty
  // remoteName takes the transfer branch in Perform.
  if (DWORD rc = in.ReadAll(data)) return rc;
  return Perform({}, false, nullptr, data, remoteName, ascii);
}

std::string InternetErrorText(DWORD code) {
  switch (code) {
    case ERROR_INTERNET_TIMEOUT: return "The operation timed out";
    case ERROR_INTERNET_INTERNAL_ERROR: return "An internal error occurred in the Microsoft Internet extensions";
    case ERROR_INTERNET_INVALID_URL: return "The URL is invalid";
    case ERROR_INTERNET_NAME_NOT_RESOLVED: return "The server name or address could not be resolved";
    case ERROR_INTERNET_LOGIN_FAILURE: return "The login request was denied";
    case ERROR_INTERNET_INCORRECT_HANDLE_STATE: return "The requested operation cannot be carried out because the handle supplied is not in the correct state";
    case ERROR_INTERNET_CANNOT_CONNECT: return "A connection with the server could not be established";
    case ERROR_INTERNET_CONNECTION_ABORTED: return "The connection with the server was terminated abnormally";
    case ERROR_INTERNET_INVALID_CA: return "The certificate authority is invalid or incorrect";
    case ERROR_INTERNET_SECURITY_CHANNEL_ERROR: return "An error occurred in the secure channel support";
    case ERROR_INTERNET_TLS_NOT_OFFERED: return "The server does not offer a secure connection";
    // Codes without a text give an empty string.
    default: return std::string();
  }
}

}  // namespace platform
