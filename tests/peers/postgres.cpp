/*
 * Runs a private PostgreSQL cluster for tests from the installed server programs, and also holds
 * the process and port helpers that the other peers use. Start picks the newest installed version,
 * runs initdb on a data folder in a temporary folder, starts the server with pg_ctl on a free
 * loopback port with a private socket folder, and creates the test database. Every later command
 * is psql over that Unix socket as the admin role, which initdb made trusted there. SharedPostgres
 * starts one server per program; SharedPostgresAs adds a login and a root ODBC data source for it.
 */
#include "tests/peers/postgres.h"

#include "platform/odbc_config.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <pwd.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <fstream>
#include <memory>
#include <mutex>
#include <sstream>

namespace vxpeers {

namespace {

// When the tests run as root, the cluster runs as this user, since initdb and postgres refuse to
// run as root.
constexpr const char* kServerUser = "vxpgtest";
constexpr const char* kAdmin = "vxadmin";

// Wraps s in q and doubles every q inside it, as SQL quoting requires: Quote("a'b", '\'') gives
// 'a''b'.
std::string Quote(const std::string& s, char q) {
  std::string out(1, q);
  for (char c : s) {
    if (c == q) out += q;
    out += c;
  }
  return out + q;
}

bool EnsureUser(std::string* why) {
  if (getpwnam(kServerUser)) return true;
  pid_t pid = fork();
  if (pid == 0) {
    execl("/usr/sbin/useradd", "useradd", "--system", "--no-create-home", "--shell", "/usr/sbin/nologin", kServerUser,
          static_cast<char*>(nullptr));
    _exit(127);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  if (getpwnam(kServerUser)) return true;
  *why = "cannot create the unprivileged user " + std::string(kServerUser);
  return false;
}

void Sleep(long ms) {
  struct timespec ts = {ms / 1000, (ms % 1000) * 1000000L};
  nanosleep(&ts, nullptr);
}

}  // namespace

// Checks versions 17 down to 13 and returns the first bin folder holding both initdb and postgres
// as executables, so the newest installed version wins; returns empty when none is found.
std::string PostgresBinDir() {
  for (const char* v : {"17", "16", "15", "14", "13"}) {
    std::string dir = std::string("/usr/lib/postgresql/") + v + "/bin";
    if (access((dir + "/initdb").c_str(), X_OK) == 0 && access((dir + "/postgres").c_str(), X_OK) == 0) return dir;
  }
  return "";
}

// Binding to port 0 lets the kernel pick a free port, which getsockname reports; closing the
// socket releases it, so the port is only likely to stay free. Returns 0 on failure.
int FreeLoopbackPort() {
  int fd = socket(AF_INET, SOCK_STREAM, 0);
  if (fd < 0) return 0;
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof a;
  int port = 0;
  if (bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 &&
      getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len) == 0)
    port = ntohs(a.sin_port);
  close(fd);
  return port;
}

PostgresServer::~PostgresServer() { Stop(); }

// Every call truncates the same run.out, so output holds only this command's text; it is read even
// on failure so that callers can report the error.
bool PostgresServer::Run(const std::vector<std::string>& argv, bool asServerUser, std::string* output,
                         const std::string& stdinFile) {
  std::vector<std::string> args;
  if (asServerUser && getuid() == 0) args = {"/usr/sbin/runuser", "-u", m_user, "--"};
  args.insert(args.end(), argv.begin(), argv.end());
  std::string outPath = (m_dir / "run.out").string();
  pid_t pid = fork();
  if (pid == 0) {
    if (chdir(m_dir.c_str()) != 0) _exit(126);
    int out = open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (out >= 0) {
      dup2(out, 1);
      dup2(out, 2);
      close(out);
    }
    int in = open(stdinFile.empty() ? "/dev/null" : stdinFile.c_str(), O_RDONLY);
    if (in >= 0) {
      dup2(in, 0);
      close(in);
    }
    std::vector<char*> cargs;
    for (std::string& a : args) cargs.push_back(a.data());
    cargs.push_back(nullptr);
    execv(cargs[0], cargs.data());
    _exit(127);
  }
  int status = 0;
  if (pid < 0 || waitpid(pid, &status, 0) < 0) return false;
  if (output) {
    std::ifstream f(outPath);
    std::stringstream ss;
    ss << f.rdbuf();
    *output = ss.str();
  }
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

bool PostgresServer::Start(std::string* why) {
  std::string bin = PostgresBinDir();
  if (bin.empty()) {
    *why = "PostgreSQL server programs are not installed (/usr/lib/postgresql/*/bin)";
    return false;
  }
  m_user = getuid() == 0 ? kServerUser : "";
  if (getuid() == 0 && !EnsureUser(why)) return false;
  char tmpl[] = "/tmp/vxpg.XXXXXX";
  if (!mkdtemp(tmpl)) {
    *why = "cannot make a temporary folder";
    return false;
  }
  m_dir = tmpl;
  // mkdtemp creates the folder with mode 0700; 0755 and, under root, ownership by the server user
  // let initdb and postgres work inside it.
  chmod(m_dir.c_str(), 0755);
  if (getuid() == 0) {
    struct passwd* pw = getpwnam(m_user.c_str());
    if (chown(m_dir.c_str(), pw->pw_uid, pw->pw_gid) != 0) {
      *why = "cannot hand the folder to " + m_user;
      return false;
    }
  }
  std::string pwfile = (m_dir / "pw").string();
  {
    std::ofstream(pwfile) << kAdmin << "\n";
  }
  if (getuid() == 0) {
    struct passwd* pw = getpwnam(m_user.c_str());
    if (chown(pwfile.c_str(), pw->pw_uid, pw->pw_gid) != 0) return false;
  }
  std::string out;
  // Connections over the local socket are trusted and TCP connections need a SCRAM password;
  // --no-sync skips flushing to disk.
  if (!Run({bin + "/initdb", "-D", (m_dir / "data").string(), "-U", kAdmin, "--pwfile=" + pwfile, "--auth-local=trust",
            "--auth-host=scram-sha-256", "-E", "UTF8", "--locale=C.UTF-8", "--no-sync"},
           true, &out)) {
    *why = "initdb failed: " + out;
    return false;
  }
  std::filesystem::create_directories(m_dir / "sock");
  if (getuid() == 0) {
    struct passwd* pw = getpwnam(m_user.c_str());
    if (chown((m_dir / "sock").c_str(), pw->pw_uid, pw->pw_gid) != 0) return false;
  }
  // Up to three ports are tried, since the port can be taken before postgres binds it; -w makes
  // pg_ctl wait until the server accepts connections. A failed attempt resets m_port to 0, which
  // signals total failure below.
  for (int attempt = 0; attempt < 3; ++attempt) {
    m_port = FreeLoopbackPort();
    std::string options = "-c listen_addresses=127.0.0.1 -p " + std::to_string(m_port) + " -k " +
                          (m_dir / "sock").string() + " -c fsync=off -c synchronous_commit=off";
    if (Run({bin + "/pg_ctl", "-D", (m_dir / "data").string(), "-l", (m_dir / "log").string(), "-w", "-o", options,
             "start"},
            true, &out))
      break;
    m_port = 0;
  }
  if (!m_port) {
    *why = "pg_ctl start failed: " + out;
    return false;
  }
  // The first field of postmaster.pid is the postmaster's pid, which Stop signals.
  std::ifstream pidFile(m_dir / "data" / "postmaster.pid");
  pidFile >> m_pid;
  std::string wanted = m_database;
  // Psql connects to m_database, which does not exist yet, so the command runs in the postgres
  // database and the wanted name is restored afterwards.
  m_database = "postgres";
  bool made = Psql("CREATE DATABASE " + wanted, &out);
  m_database = wanted;
  if (!made) {
    *why = "CREATE DATABASE failed: " + out;
    return false;
  }
  return true;
}

void PostgresServer::Stop() {
  if (m_pid > 0) {
    kill(m_pid, SIGINT);  // fast shutdown
    // The postmaster was started through pg_ctl rather than by this process, so it cannot be
    // reaped with waitpid; signal 0 only checks whether it still exists, for up to 10 seconds
    // before SIGKILL.
    for (int i = 0; i < 200 && kill(m_pid, 0) == 0; ++i) Sleep(50);
    if (kill(m_pid, 0) == 0) kill(m_pid, SIGKILL);
    m_pid = 0;
  }
  if (!m_dir.empty()) {
    std::error_code ec;
    std::filesystem::remove_all(m_dir, ec);
    m_dir.clear();
  }
}

bool PostgresServer::Psql(const std::string& sql, std::string* output, const std::string& stdinFile) {
  std::string bin = PostgresBinDir();
  // ON_ERROR_STOP makes a failing statement give a non-zero exit, -At prints bare values one row
  // per line, and -h with a folder connects through the Unix socket, where the admin needs no
  // password.
  return Run({bin + "/psql", "-X", "-q", "-v", "ON_ERROR_STOP=1", "-h", (m_dir / "sock").string(), "-p",
              std::to_string(m_port), "-U", kAdmin, "-d", m_database, "-At", "-c", sql},
             true, output, stdinFile);
}

bool PostgresServer::CreateLogin(const std::string& user, const std::string& password, std::string* why) {
  std::string role = Quote(user, '"');
  // The DO block creates the role only when it is absent, so a repeated call succeeds and leaves
  // the existing password unchanged; the schema named after the role is created and owned by it.
  std::string sql = "DO $$BEGIN IF NOT EXISTS (SELECT 1 FROM pg_roles WHERE rolname = " + Quote(user, '\'') +
                    ") THEN CREATE ROLE " + role + " LOGIN PASSWORD " + Quote(password, '\'') +
                    "; END IF; END$$; CREATE SCHEMA IF NOT EXISTS " + role + " AUTHORIZATION " + role + ";";
  std::string out;
  if (Psql(sql, &out)) return true;
  if (why) *why = out;
  return false;
}

std::vector<std::pair<std::string, std::string>> PostgresServer::DataSourceAttributes() const {
  return {{"Servername", "127.0.0.1"}, {"Port", std::to_string(m_port)}, {"Database", m_database}};
}

PostgresServer* SharedPostgres(std::string* why) {
  static std::once_flag once;
  static std::unique_ptr<PostgresServer> server;
  static std::string failure;
  std::call_once(once, [] {
    auto s = std::make_unique<PostgresServer>();
    if (s->Start(&failure)) {
      server = std::move(s);
      atexit([] { server.reset(); });
    }
  });
  if (!server && why) *why = failure;
  return server.get();
}

PostgresServer* SharedPostgresAs(const std::string& driverName, const std::string& dsn, const std::string& user,
                                 const std::string& password, std::string* why) {
  // why must be non-null here. The server and the login must exist before the root ODBC
  // configuration is written with their port and database; every call returns the same shared
  // server.
  const char* driver = "/usr/lib/x86_64-linux-gnu/odbc/psqlodbcw.so";
  if (access(driver, R_OK) != 0) {
    *why = "psqlODBC is not installed";
    return nullptr;
  }
  PostgresServer* pg = SharedPostgres(why);
  if (!pg || !pg->CreateLogin(user, password, why)) return nullptr;
  platform::UseRootOdbcConfiguration();
  if (platform::RegisterOdbcDriver(driverName, driver) != 0 ||
      platform::WriteOdbcDataSource(dsn, driverName, pg->DataSourceAttributes()) != 0) {
    *why = "cannot write the root's ODBC configuration";
    return nullptr;
  }
  return pg;
}

}  // namespace vxpeers
