// The mail servers for tests: an SMTP sink (aiosmtpd) that stores each message exactly as
// received in a Maildir, and a POP3 server (dovecot) that serves that Maildir, both run by
// an unprivileged user on 127.0.0.1 and free ports, with a private configuration and a
// self-signed certificate for 127.0.0.1 (STARTTLS and STLS are offered, not required).
// One pair per test program; stopped by their pids when the program ends.
//
//   std::string why;
//   vxpeers::MailServers* mail = vxpeers::SharedMailServers(&why);
//   if (!mail) GTEST_SKIP() << why;                 // packages missing
//   ... send to "127.0.0.1:" + std::to_string(mail->smtpPort()) ...
//   std::vector<std::string> messages = mail->Messages();   // oldest first
//
// The POP3 login is user() / password(); its mailbox is the sink's Maildir.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <string>
#include <vector>

namespace vxpeers {

class MailServers {
 public:
  MailServers() = default;
  ~MailServers();
  MailServers(const MailServers&) = delete;
  MailServers& operator=(const MailServers&) = delete;

  bool Start(std::string* why);
  void Stop();

  int smtpPort() const { return m_smtpPort; }
  int pop3Port() const { return m_pop3Port; }
  const std::string& user() const { return m_mailUser; }
  const std::string& password() const { return m_mailPassword; }
  // The certificate of both servers, which is its own authority.
  std::string caFile() const { return (m_dir / "cert.pem").string(); }
  std::filesystem::path maildir() const { return m_dir / m_mailUser / "Maildir"; }

  // Every message in the mailbox (new and cur), in delivery order.
  std::vector<std::string> Messages() const;
  // The envelope of each message the sink took: the sender, then each recipient, one a
  // line, in delivery order.
  std::vector<std::string> Envelopes() const;
  // Empties the mailbox.
  void Clear();
  // Puts a message into the mailbox as if it had been delivered.
  bool Deliver(const std::string& raw);
  // Waits until the mailbox holds count messages; false after a few seconds.
  bool WaitForMessages(size_t count) const;

 private:
  bool StartSink(std::string* why);
  bool StartPop3(std::string* why);
  bool Own(const std::filesystem::path& path);

  std::filesystem::path m_dir;
  std::string m_runUser;
  std::string m_mailUser = "Pewter";
  std::string m_mailPassword = "Pewter";
  int m_smtpPort = 0;
  int m_pop3Port = 0;
  pid_t m_sinkPid = 0;
  pid_t m_pop3Pid = 0;
  int m_sequence = 0;
};

// The program's servers, started on first use; null with *why when they cannot run.
MailServers* SharedMailServers(std::string* why);

}  // namespace vxpeers
