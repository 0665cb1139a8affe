/*
 * Starts an SMTP sink (aiosmtpd with an embedded handler class) and a POP3 server (dovecot) that
 * share one Maildir in a temporary folder, and lets tests read, fill and empty that Maildir. Start
 * checks the programs, picks an unprivileged run user when running as root, builds the folders and
 * hands them to that user, and makes one self-signed key and certificate for both servers. It then
 * calls StartSink and StartPop3, each of which retries on a new port. Children are forked directly
 * and tracked by pid; Stop signals them and deletes the folder.
 */
#include "tests/peers/mail.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <pwd.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <memory>
#include <mutex>
#include <sstream>

#include "tests/peers/postgres.h"

namespace vxpeers {

namespace {

namespace fs = std::filesystem;

// When the tests run as root, both servers run as this user; otherwise they run as the current
// user.
constexpr const char* kRunUser = "vxmailtest";
constexpr const char* kPython = "/usr/bin/python3";
constexpr const char* kDovecot = "/usr/sbin/dovecot";
constexpr const char* kOpenSSL = "/usr/bin/openssl";

// The sink's handler: each message's bytes as received (dot-stuffing undone) become one
// file of the Maildir, written to tmp/ and moved to new/.
const char kSinkHandler[] = R"PY(
import os, time, itertools
_count = itertools.count()

class RawMaildir:
    def __init__(self, path):
        self.path = path
        for sub in ("tmp", "new", "cur"):
            os.makedirs(os.path.join(path, sub), exist_ok=True)

    async def handle_DATA(self, server, session, envelope):
        name = "%d.%06d.%d.sink" % (time.time(), next(_count), os.getpid())
        tmp = os.path.join(self.path, "tmp", name)
        with open(tmp, "wb") as f:
            f.write(envelope.original_content)
        envelopes = os.environ.get("VXSINK_ENVELOPES")
        if envelopes:
            with open(os.path.join(envelopes, name), "w") as f:
                f.write("\n".join([envelope.mail_from] + list(envelope.rcpt_tos)) + "\n")
        os.rename(tmp, os.path.join(self.path, "new", name))
        return "250 OK"

    @classmethod
    def from_cli(cls, parser, *args):
        return cls(args[0])
)PY";

// Converts milliseconds to a timespec: 1500 gives 1 second and 500000000 nanoseconds.
void Sleep(long ms) {
  struct timespec ts = {ms / 1000, (ms % 1000) * 1000000L};
  nanosleep(&ts, nullptr);
}

// Success is judged by looking the user up again rather than by useradd's exit status, so a user
// that appeared in the meantime also counts; the child exits with 127 if useradd cannot be
// executed.
bool EnsureUser(std::string* why) {
  if (getpwnam(kRunUser)) return true;
  pid_t pid = fork();
  if (pid == 0) {
    execl("/usr/sbin/useradd", "useradd", "--system", "--no-create-home", "--shell", "/usr/sbin/nologin", kRunUser,
          static_cast<char*>(nullptr));
    _exit(127);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  if (getpwnam(kRunUser)) return true;
  *why = std::string("cannot create the unprivileged user ") + kRunUser;
  return false;
}

// Starts argv (as runUser when we are root) with output to log; the child's pid.
pid_t Spawn(std::vector<std::string> argv, const std::string& runUser, const fs::path& dir, const fs::path& log,
            const std::vector<std::string>& env = {}) {
  // setpriv switches the real and effective user and group to runUser, with its supplementary
  // groups, before the program starts; only Start's root case supplies a run user.
  if (!runUser.empty()) {
    std::vector<std::string> wrap = {"/usr/bin/setpriv", "--reuid=" + runUser, "--regid=" + runUser, "--init-groups",
                                     "--"};
    argv.insert(argv.begin(), wrap.begin(), wrap.end());
  }
  pid_t pid = fork();
  if (pid == 0) {
    // Exit codes 126 and 127 mark a failure in the child before the program runs, as a shell
    // reports them.
    if (chdir(dir.c_str()) != 0) _exit(126);
    // Output is appended, so a retry keeps the text of earlier attempts in the same log; stdin is
    // /dev/null, so no server waits on the terminal.
    int out = open(log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
    if (out >= 0) {
      dup2(out, 1);
      dup2(out, 2);
      close(out);
    }
    int in = open("/dev/null", O_RDONLY);
    if (in >= 0) {
      dup2(in, 0);
      close(in);
    }
    // putenv keeps pointers to these strings; they stay valid because env lives until execv
    // replaces the process image.
    for (const std::string& e : env) putenv(const_cast<char*>(e.c_str()));
    std::vector<char*> args;
    for (std::string& a : argv) args.push_back(a.data());
    args.push_back(nullptr);
    // execv does no PATH search, so argv[0] must be a full path, as the program constants above
    // are.
    execv(args[0], args.data());
    _exit(127);
  }
  return pid;
}

bool RunQuiet(std::vector<std::string> argv, const fs::path& dir) {
  pid_t pid = Spawn(std::move(argv), "", dir, dir / "setup.log");
  int status = 0;
  return pid > 0 && waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// True once something accepts on the port (and the process still runs).
bool WaitListening(int port, pid_t pid) {
  for (int i = 0; i < 200; ++i) {
    int status = 0;
    // With WNOHANG, waitpid returns at once; a child that has already exited is reaped here and
    // the wait gives up, since nothing will ever listen.
    if (waitpid(pid, &status, WNOHANG) == pid) return false;
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<uint16_t>(port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bool up = connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
    close(fd);
    if (up) return true;
    Sleep(50);
  }
  return false;
}

// Sends SIGTERM, checks up to 100 times 50 ms apart (about 5 seconds), then sends SIGKILL and
// waits without limit. Zeroing the pid makes later calls do nothing.
void StopPid(pid_t* pid) {
  if (*pid <= 0) return;
  kill(*pid, SIGTERM);
  int status = 0;
  for (int i = 0; i < 100; ++i) {
    if (waitpid(*pid, &status, WNOHANG) == *pid) {
      *pid = 0;
      return;
    }
    Sleep(50);
  }
  kill(*pid, SIGKILL);
  waitpid(*pid, &status, 0);
  *pid = 0;
}

// A missing file reads as an empty string, so error messages still come out when a log was never
// written.
std::string ReadAll(const fs::path& p) {
  std::ifstream f(p, std::ios::binary);
  std::stringstream ss;
  ss << f.rdbuf();
  return ss.str();
}

}  // namespace

MailServers::~MailServers() { Stop(); }

// With no run user, everything already belongs to the current user; with one, chown hands the path
// over so the servers, running as that user, can write it.
bool MailServers::Own(const fs::path& path) {
  if (m_runUser.empty()) return true;
  struct passwd* pw = getpwnam(m_runUser.c_str());
  return pw && chown(path.c_str(), pw->pw_uid, pw->pw_gid) == 0;
}

bool MailServers::Start(std::string* why) {
  if (access(kDovecot, X_OK) != 0 || access(kPython, X_OK) != 0 ||
      !RunQuiet({kPython, "-c", "import aiosmtpd"}, "/tmp")) {
    *why = "the mail peers are not installed (python3-aiosmtpd, dovecot-pop3d)";
    return false;
  }
  m_runUser = getuid() == 0 ? kRunUser : "";
  if (getuid() == 0 && !EnsureUser(why)) return false;
  char tmpl[] = "/tmp/vxmail.XXXXXX";
  if (!mkdtemp(tmpl)) {
    *why = "cannot make a temporary folder";
    return false;
  }
  m_dir = tmpl;
  // mkdtemp creates the folder with mode 0700; 0755 lets the run user enter it.
  chmod(m_dir.c_str(), 0755);
  // The Maildir with its tmp, new and cur folders serves both servers; run and state become
  // dovecot's base_dir and state_dir, and envelopes receives the sink's envelope files.
  for (const fs::path& p : {m_dir / m_mailUser, m_dir / m_mailUser / "Maildir", maildir() / "tmp", maildir() / "new",
                            maildir() / "cur", m_dir / "run", m_dir / "state", m_dir / "envelopes"}) {
    fs::create_directories(p);
    if (!Own(p)) {
      *why = "cannot hand the mail folders to " + m_runUser;
      return false;
    }
  }
  Own(m_dir);
  if (!RunQuiet({kOpenSSL, "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", (m_dir / "key.pem").string(),
                 "-out", caFile(), "-days", "2", "-subj", "/CN=127.0.0.1", "-addext",
                 "subjectAltName=IP:127.0.0.1,DNS:localhost"},
                m_dir)) {
    *why = "openssl could not make the test certificate: " + ReadAll(m_dir / "setup.log");
    return false;
  }
  Own(m_dir / "key.pem");
  Own(caFile());
  chmod((m_dir / "key.pem").c_str(), 0600);
  // If either server fails, Stop ends the one already running and deletes the folder.
  if (!StartSink(why) || !StartPop3(why)) {
    Stop();
    return false;
  }
  return true;
}

bool MailServers::StartSink(std::string* why) {
  // The handler module is written into m_dir, which the PYTHONPATH below puts on the import path
  // so that -c vxsink.RawMaildir can load it; the maildir path that follows is the argument its
  // from_cli takes.
  std::ofstream(m_dir / "vxsink.py") << kSinkHandler;
  // The port from FreeLoopbackPort can be taken before the sink binds it, so up to three ports are
  // tried.
  for (int attempt = 0; attempt < 3; ++attempt) {
    m_smtpPort = FreeLoopbackPort();
    // -n keeps aiosmtpd from trying to switch user on its own, and --no-requiretls offers STARTTLS
    // without demanding it. VXSINK_ENVELOPES tells the handler where to write each message's
    // sender and recipients.
    m_sinkPid = Spawn({kPython, "-m", "aiosmtpd", "-n", "-l", "127.0.0.1:" + std::to_string(m_smtpPort), "--tlscert",
                       caFile(), "--tlskey", (m_dir / "key.pem").string(), "--no-requiretls", "-c",
                       "vxsink.RawMaildir", maildir().string()},
                      m_runUser, m_dir, m_dir / "sink.log",
                      {"PYTHONPATH=" + m_dir.string(), "VXSINK_ENVELOPES=" + (m_dir / "envelopes").string()});
    if (WaitListening(m_smtpPort, m_sinkPid)) return true;
    StopPid(&m_sinkPid);
  }
  *why = "the SMTP sink did not start: " + ReadAll(m_dir / "sink.log");
  return false;
}

bool MailServers::StartPop3(std::string* why) {
  {
    // dovecot's passwd-file line: the user, then the password behind a {PLAIN} scheme prefix.
    std::ofstream(m_dir / "users") << m_mailUser << ":{PLAIN}" << m_mailPassword << "\n";
  }
  Own(m_dir / "users");
  // dovecot's internal and login processes need an existing account: the run user under root,
  // otherwise the current user.
  std::string user = m_runUser.empty() ? std::string(getpwuid(getuid())->pw_name) : m_runUser;
  for (int attempt = 0; attempt < 3; ++attempt) {
    m_pop3Port = FreeLoopbackPort();
    // The configuration is rewritten on each attempt because it carries the port. mail_location
    // resolves to maildir() for the mail user; disable_plaintext_auth = no allows login without
    // STLS; port 0 turns off the pop3s listener; the empty chroot settings keep the login services
    // from calling chroot, which needs root.
    std::ofstream conf(m_dir / "dovecot.conf");
    conf << "protocols = pop3\n"
         << "listen = 127.0.0.1\n"
         << "base_dir = " << (m_dir / "run").string() << "\n"
         << "state_dir = " << (m_dir / "state").string() << "\n"
         << "log_path = " << (m_dir / "dovecot.log").string() << "\n"
         << "ssl = yes\n"
         << "ssl_cert = <" << caFile() << "\n"
         << "ssl_key = <" << (m_dir / "key.pem").string() << "\n"
         << "disable_plaintext_auth = no\n"
         << "auth_failure_delay = 0\n"
         << "auth_username_format = %u\n"
         << "default_internal_user = " << user << "\n"
         << "default_internal_group = " << user << "\n"
         << "default_login_user = " << user << "\n"
         << "mail_location = maildir:" << m_dir.string() << "/%n/Maildir\n"
         << "pop3_uidl_format = %08Xu%08Xv\n"
         << "passdb {\n  driver = passwd-file\n  args = scheme=PLAIN username_format=%n " << (m_dir / "users").string()
         << "\n}\n"
         << "userdb {\n  driver = static\n  args = uid=" << user << " gid=" << user << " home=" << m_dir.string()
         << "/%n\n}\n"
         << "service pop3-login {\n  chroot =\n  inet_listener pop3 {\n    port = " << m_pop3Port
         << "\n  }\n  inet_listener pop3s {\n    port = 0\n  }\n}\n"
         << "service anvil {\n  chroot =\n}\n"
         << "service imap-login {\n  chroot =\n}\n"
         << "service submission-login {\n  chroot =\n}\n";
    // Closed before the spawn, so dovecot reads the complete file.
    conf.close();
    Own(m_dir / "dovecot.conf");
    // -F keeps dovecot in the foreground, so the pid is the master's own and StopPid can stop it.
    m_pop3Pid = Spawn({kDovecot, "-F", "-c", (m_dir / "dovecot.conf").string()}, m_runUser, m_dir, m_dir / "pop3.log");
    if (WaitListening(m_pop3Port, m_pop3Pid)) return true;
    StopPid(&m_pop3Pid);
  }
  *why = "dovecot did not start: " + ReadAll(m_dir / "pop3.log") + ReadAll(m_dir / "dovecot.log");
  return false;
}

void MailServers::Stop() {
  StopPid(&m_sinkPid);
  StopPid(&m_pop3Pid);
  if (!m_dir.empty()) {
    std::error_code ec;
    fs::remove_all(m_dir, ec);
    m_dir.clear();
  }
}

std::vector<std::string> MailServers::Messages() const {
  std::vector<fs::path> files;
  // Both new and cur are read, so a message still counts after it has been moved out of new; a
  // missing folder is skipped through ec.
  for (const char* sub : {"new", "cur"}) {
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(maildir() / sub, ec)) files.push_back(e.path());
  }
  // Names begin with the delivery time and a counter.
  std::sort(files.begin(), files.end(), [](const fs::path& a, const fs::path& b) {
    return a.filename().string() < b.filename().string();
  });
  std::vector<std::string> out;
  for (const fs::path& f : files) out.push_back(ReadAll(f));
  return out;
}

std::vector<std::string> MailServers::Envelopes() const {
  std::vector<fs::path> files;
  std::error_code ec;
  for (const auto& e : fs::directory_iterator(m_dir / "envelopes", ec)) files.push_back(e.path());
  // Sorting by full path gives file-name order within the one folder.
  std::sort(files.begin(), files.end());
  std::vector<std::string> out;
  for (const fs::path& f : files) out.push_back(ReadAll(f));
  return out;
}

// Envelope files are removed along with the messages, so Messages and Envelopes both start out
// empty; files in tmp are left in place.
void MailServers::Clear() {
  {
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(m_dir / "envelopes", ec)) fs::remove(e.path(), ec);
  }
  for (const char* sub : {"new", "cur"}) {
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(maildir() / sub, ec)) fs::remove(e.path(), ec);
  }
}

bool MailServers::Deliver(const std::string& raw) {
  char name[96];
  // Name format: seconds, this object's sequence and the pid, e.g. 1700000000.000003.4242.local on
  // the third call; the sequence keeps names apart when several deliveries fall in the same
  // second.
  snprintf(name, sizeof name, "%ld.%06d.%d.local", static_cast<long>(time(nullptr)), ++m_sequence,
           static_cast<int>(getpid()));
  // The message is written in tmp and then renamed into new, so a reader of new never sees a
  // partial message.
  fs::path tmp = maildir() / "tmp" / name;
  {
    std::ofstream f(tmp, std::ios::binary);
    f << raw;
    if (!f) return false;
  }
  // Handed to the run user so that dovecot, running as that user, can move or delete it.
  Own(tmp);
  std::error_code ec;
  fs::rename(tmp, maildir() / "new" / name, ec);
  return !ec;
}

bool MailServers::WaitForMessages(size_t count) const {
  // About 5 seconds in all: 100 polls 50 ms apart, and each poll rereads every message.
  for (int i = 0; i < 100; ++i) {
    if (Messages().size() >= count) return true;
    Sleep(50);
  }
  return false;
}

// call_once starts the servers only once, even when first calls come concurrently; a failure is
// kept and reported on every later call without a retry. The atexit handler is registered after
// the statics are built, so it runs before their destructors and stops the servers at exit through
// reset. why may be null here.
MailServers* SharedMailServers(std::string* why) {
  static std::once_flag once;
  static std::unique_ptr<MailServers> servers;
  static std::string failure;
  std::call_once(once, [] {
    auto s = std::make_unique<MailServers>();
    if (s->Start(&failure)) {
      servers = std::move(s);
      atexit([] { servers.reset(); });
    }
  });
  if (!servers && why) *why = failure;
  return servers.get();
}

}  // namespace vxpeers
