/*
 * Runs a pyftpdlib server as a child Python process, with an embedded handler script that imitates
 * mainframe data-set naming and listings. Start checks that Python and the needed modules import,
 * makes a temporary folder, writes the script there, makes a self-signed certificate for TLS, then
 * launches the script on a port from FreeLoopbackPort and waits until it accepts connections. Stop
 * ends the process and deletes the folder along with everything the server stored. SharedFtpServer
 * keeps one server per kind, plain or TLS, for the whole program and remembers a failed start so
 * that it is not retried.
 */
#include "tests/peers/ftp.h"

#include <unistd.h>

#include <fstream>
#include <memory>
#include <mutex>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include "tests/peers/postgres.h"

namespace vxpeers {

namespace {

namespace fs = std::filesystem;

constexpr const char* kPython = "/usr/bin/python3";
constexpr const char* kOpenSSL = "/usr/bin/openssl";

// The mainframe-like handler: quoted CWD names are absolute qualifiers, others data sets
// below; LIST in the data-set or member form; STOR of a member named in the refuse file
// is answered 550.
const char kHandler[] = R"PY(
import os, sys
from pyftpdlib.authorizers import DummyAuthorizer
from pyftpdlib.handlers import FTPHandler, TLS_FTPHandler
from pyftpdlib.servers import FTPServer

def mvs(base):
    class Mvs(base):
        member_level = False
        @property
        def refused(self):
            try:
                with open(os.path.join(os.path.dirname(self.authorizer.get_home_dir(self.username)), "refuse")) as f:
                    return set(filter(None, f.read().strip().split(",")))
            except OSError:
                return set()

        def pre_process_command(self, line, cmd, arg):
            if cmd == "CWD" and arg:
                if len(arg) >= 2 and arg[0] == "'" and arg[-1] == "'":
                    # A quoted name is absolute: a high-level qualifier below the root.
                    inner = arg[1:-1]
                    self.member_level = False
                    arg = "/" + inner if inner else "/"
                elif arg != "/":
                    self.member_level = True
                else:
                    self.member_level = False
                line = "CWD " + arg
            return super().pre_process_command(line, cmd, arg)

        def ftp_LIST(self, path):
            names = sorted(os.listdir(path))
            if self.member_level:
                out = [" Name     VV.MM   Created       Changed      Size  Init   Mod   Id"]
                for n in names:
                    out.append("%-8s  01.00 2024/01/01 2024/01/01 12:00     1     1     0 VXTEST" % n)
            else:
                out = ["Volume Unit    Referred Ext Used Recfm Lrecl BlkSz Dsorg Dsname"]
                for n in names:
                    org = "PO" if os.path.isdir(os.path.join(path, n)) else "PS"
                    out.append("VXT001 3390   2024/01/01  1    1  FB      80 27920  %s  %s" % (org, n))
            self.push_dtp_data(("\r\n".join(out) + "\r\n").encode("ascii"), isproducer=False, cmd="LIST")
            return path

        def ftp_STOR(self, file, mode="w"):
            if os.path.basename(file) in self.refused:
                self.respond("550 Member %s refused." % os.path.basename(file))
                return
            return super().ftp_STOR(file, mode)
    return Mvs

def main():
    root, port, user, password, cert = sys.argv[1], int(sys.argv[2]), sys.argv[3], sys.argv[4], sys.argv[5]
    auth = DummyAuthorizer()
    auth.add_user(user, password, root, perm="elradfmw")
    if cert:
        handler = mvs(TLS_FTPHandler)
        handler.certfile = cert
        # Clients resume the control connection's TLS session on the data connections.
        handler.get_ssl_context().set_session_id(b"vxftp")
        handler.tls_control_required = True
        handler.tls_data_required = True
    else:
        handler = mvs(FTPHandler)
    handler.authorizer = auth
    handler.passive_ports = None
    server = FTPServer(("127.0.0.1", port), handler)
    server.serve_forever()

main()
)PY";

// Runs a setup command in dir and waits with no limit; its output and errors are appended to
// dir/setup.log, so repeated calls keep earlier text. True only when the process started and
// exited with code 0.
bool Run(const std::vector<std::string>& argv, const fs::path& dir) {
  platform::ProcessOptions options;
  options.workingDirectory = dir.string();
  options.stdoutFile = (dir / "setup.log").string();
  options.appendOutput = true;
  options.stderrToStdout = true;
  platform::ProcessHandle p;
  if (platform::CreateProcessArgv(argv, options, p) != 0) return false;
  DWORD code = 1;
  p.Wait(INFINITE);
  return p.GetExitCode(code) && code == 0;
}

// True once the server accepts on the port.
bool WaitListening(int port, platform::ProcessHandle& p) {
  // Up to 200 probes 50 ms apart, about 10 seconds; a server that exits early ends the wait at
  // once instead of using up the tries.
  for (int i = 0; i < 200; ++i) {
    if (!p.IsRunning()) return false;
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<uint16_t>(port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bool up = ::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
    ::close(fd);
    if (up) return true;
    usleep(50000);
  }
  return false;
}

}  // namespace

FtpServer::~FtpServer() { Stop(); }

bool FtpServer::Start(bool tls, std::string* why) {
  // The module import doubles as the check that the packages are there; TLS_FTPHandler also needs
  // pyOpenSSL, so the TLS check imports both. It runs in /tmp because the test folder does not
  // exist yet.
  if (access(kPython, X_OK) != 0 || !Run({kPython, "-c", tls ? "import pyftpdlib, OpenSSL" : "import pyftpdlib"}, "/tmp")) {
    *why = "the FTP peer is not installed (python3-pyftpdlib, python3-openssl)";
    return false;
  }
  char tmpl[] = "/tmp/vxftp.XXXXXX";
  if (!mkdtemp(tmpl)) {
    *why = "cannot make a temporary folder";
    return false;
  }
  m_dir = tmpl;
  // root() is m_dir/data and is the login's home; the script looks for the refuse file in the
  // parent of that home, which is m_dir, where RefuseMembers writes it.
  fs::create_directories(root());
  std::ofstream(m_dir / "mvs_ftpd.py") << kHandler;
  std::string cert;
  if (tls) {
    if (!Run({kOpenSSL, "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", (m_dir / "cert.pem").string(),
              "-out", caFile(), "-days", "2", "-subj", "/CN=127.0.0.1", "-addext",
              "subjectAltName=IP:127.0.0.1,DNS:localhost"},
             m_dir)) {
      *why = "openssl could not make the test certificate";
      return false;
    }
    // A non-empty fifth script argument turns TLS on; for plain FTP cert stays empty, which the
    // script's if cert test treats as false.
    cert = caFile();
  }
  // The port is only known to be free at this moment; the script binds it a little later.
  m_port = FreeLoopbackPort();
  platform::ProcessOptions options;
  options.workingDirectory = m_dir.string();
  options.stdoutFile = (m_dir / "server.log").string();
  options.stderrToStdout = true;
  if (platform::CreateProcessArgv({kPython, (m_dir / "mvs_ftpd.py").string(), root().string(), std::to_string(m_port),
                                   m_user, m_password, cert},
                                  options, m_process) != 0 ||
      !WaitListening(m_port, m_process)) {
    *why = "the FTP server did not start";
    Stop();
    return false;
  }
  return true;
}

// Overwrites any earlier list; an empty string refuses nothing, since the script drops empty
// names. The script rereads the file whenever it handles a STOR.
void FtpServer::RefuseMembers(const std::string& names) { std::ofstream(m_dir / "refuse") << names; }

void FtpServer::Stop() {
  if (m_process.Valid()) {
    m_process.RequestClose();
    if (m_process.Wait(5000) != WAIT_OBJECT_0) m_process.Terminate(1);
    m_process.Close();
  }
  // Clearing m_dir lets a second Stop, such as the destructor's after an explicit call, skip the
  // removal; errors while deleting are ignored.
  if (!m_dir.empty()) {
    std::error_code ec;
    fs::remove_all(m_dir, ec);
    m_dir.clear();
  }
}

// Index 0 holds the plain server and index 1 the TLS one. The mutex makes concurrent first calls
// start only one server of each kind. A non-empty failure text means a start was already tried and
// failed, so later calls return null with the same reason at once. The servers sit in function
// statics, so their destructors stop them when the program ends. why is written only on failure,
// and must then be non-null.
FtpServer* SharedFtpServer(bool tls, std::string* why) {
  static std::mutex lock;
  static std::unique_ptr<FtpServer> servers[2];
  static std::string failures[2];
  std::lock_guard guard(lock);
  std::unique_ptr<FtpServer>& s = servers[tls ? 1 : 0];
  if (!s && failures[tls ? 1 : 0].empty()) {
    auto server = std::make_unique<FtpServer>();
    if (server->Start(tls, &failures[tls ? 1 : 0])) s = std::move(server);
  }
  if (!s) *why = failures[tls ? 1 : 0];
  return s.get();
}

}  // namespace vxpeers
