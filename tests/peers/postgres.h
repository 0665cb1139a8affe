// A PostgreSQL server for tests: one cluster per test program, in a temporary folder, run by
// an unprivileged user, listening on 127.0.0.1 and a free port only, stopped by its pid when
// the program ends.
//
//   std::string why;
//   vxpeers::PostgresServer* pg = vxpeers::SharedPostgres(&why);
//   if (!pg) GTEST_SKIP() << why;                       // binaries missing
//   pg->CreateLogin("Pewter", "Pewter", &why);          // role and a schema of that name
//   platform::WriteOdbcDataSource("dw", platform::kPostgresOdbcDriver, pg->DataSourceAttributes());
//
// TCP logins need their password (scram-sha-256); the administrator reaches the server over
// its private socket.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

namespace vxpeers {

class PostgresServer {
 public:
  PostgresServer() = default;
  ~PostgresServer();
  PostgresServer(const PostgresServer&) = delete;
  PostgresServer& operator=(const PostgresServer&) = delete;

  // Makes and starts the cluster; false with *why set.
  bool Start(std::string* why);
  // Stops the server by its pid and removes its folder.
  void Stop();

  int port() const { return m_port; }
  const std::string& database() const { return m_database; }
  pid_t pid() const { return m_pid; }

  // Runs SQL through psql as the administrator (stdinFile feeds COPY ... FROM STDIN).
  bool Psql(const std::string& sql, std::string* output, const std::string& stdinFile = "");
  // A login role with that password and a schema of the same name that it owns.
  bool CreateLogin(const std::string& user, const std::string& password, std::string* why);
  // Attributes of an ODBC data source for this server (no login: that comes at connect).
  std::vector<std::pair<std::string, std::string>> DataSourceAttributes() const;

 private:
  bool Run(const std::vector<std::string>& argv, bool asServerUser, std::string* output,
           const std::string& stdinFile = "");

  std::filesystem::path m_dir;
  std::string m_user;
  std::string m_database = "warehouse";
  int m_port = 0;
  pid_t m_pid = 0;
};

// The program's server, started on first use; null with *why when it cannot run.
PostgresServer* SharedPostgres(std::string* why);

// The program's server standing in for another database server behind ODBC: psqlODBC is
// registered as the driver `driverName` of the computer root, the system data source `dsn`
// points at the server, and the login `user` exists with `password`. Null with *why when
// PostgreSQL or psqlODBC is not installed (a test skips then).
PostgresServer* SharedPostgresAs(const std::string& driverName, const std::string& dsn, const std::string& user,
                                 const std::string& password, std::string* why);
// The folder of the server's programs, "" when PostgreSQL is not installed.
std::string PostgresBinDir();
// A TCP port on 127.0.0.1 that nothing listens on right now.
int FreeLoopbackPort();

}  // namespace vxpeers
