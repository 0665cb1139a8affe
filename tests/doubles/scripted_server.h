// A scripted server for tests of line protocols: it accepts one connection on 127.0.0.1 and
// a free port, and plays its steps: send a text, read one line (kept), or wait.
//
//   ScriptedServer server({{S::kSend, "220 hi\r\n"}, {S::kReadLine, ""}, {S::kSend, "250 ok\r\n"}});
//   client.connect(server.address());   // "127.0.0.1:<port>"
//   EXPECT_EQ(server.received()[0], "HELO me\r\n");   // waits for the script's end
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>
#include <thread>
#include <vector>

namespace vxdoubles {

class ScriptedServer {
 public:
  struct Step {
    enum Kind { kSend, kReadLine, kWait } kind;
    std::string text;
  };
  explicit ScriptedServer(std::vector<Step> steps) : m_steps(std::move(steps)) {
    m_listen = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    ::bind(m_listen, reinterpret_cast<sockaddr*>(&a), sizeof a);
    ::listen(m_listen, 1);
    getsockname(m_listen, reinterpret_cast<sockaddr*>(&a), &len);
    m_port = ntohs(a.sin_port);
    m_thread = std::thread([this] { Serve(); });
  }
  ~ScriptedServer() {
    ::shutdown(m_listen, SHUT_RDWR);
    if (m_thread.joinable()) m_thread.join();
    ::close(m_listen);
  }
  int port() const { return m_port; }
  std::string address() const { return "127.0.0.1:" + std::to_string(m_port); }
  const std::vector<std::string>& received() {
    if (m_thread.joinable()) m_thread.join();
    return m_received;
  }

 private:
  void Serve() {
    int c = ::accept(m_listen, nullptr, nullptr);
    if (c < 0) return;
    for (const Step& s : m_steps) {
      if (s.kind == Step::kSend) {
        ::send(c, s.text.data(), s.text.size(), MSG_NOSIGNAL);
      } else if (s.kind == Step::kWait) {
        usleep(static_cast<useconds_t>(std::stoi(s.text)) * 1000);
      } else {
        std::string line;
        char ch;
        while (::recv(c, &ch, 1, 0) == 1) {
          line += ch;
          if (ch == '\n') break;
        }
        m_received.push_back(line);
      }
    }
    ::close(c);
  }
  std::vector<Step> m_steps;
  std::vector<std::string> m_received;
  int m_listen = -1;
  int m_port = 0;
  std::thread m_thread;
};

}  // namespace vxdoubles
