// A data provider of the universal agent, for the console's tests: UDP on 127.0.0.1, EBCDIC
// on the wire (through iconv's IBM1047), replies from a script, and a line on standard output
// for every datagram it gets ("<port> <text>"), after a first line "ready".
//
//   dpdouble SCRIPT [SECONDS]
//
// Script lines ('#' starts a comment):
//   listen PORT [REPLY]            a socket on 127.0.0.1:PORT; a probe (GETPORT) there gets
//                                  REPLY when given
//   on PORT PREFIX => D1 || D2 ... the next text received on PORT that begins with PREFIX gets
//                                  the datagrams D1, D2 ... in order; each line serves once
// A datagram (or REPLY) written "@P text" is sent from the socket of port P instead.
// Probe replies go out in script order, once every listening port with a REPLY has been
// probed (or 300 ms after the first probe), so the console learns its providers in that order.
// The double ends after SECONDS (default 60) or when stopped.
#include <arpa/inet.h>
#include <iconv.h>
#include <poll.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>

#include <fstream>
#include <map>
#include <string>
#include <vector>

namespace {

struct Rule {
  int port;
  std::string prefix;
  std::vector<std::string> datagrams;
  bool used = false;
};

std::string Convert(const std::string& in, const char* to, const char* from) {
  iconv_t cd = iconv_open(to, from);
  if (cd == (iconv_t)-1) return in;
  std::string out(in.size() * 4 + 4, '\0');
  char* src = const_cast<char*>(in.data());
  size_t srcLeft = in.size();
  char* dst = out.data();
  size_t dstLeft = out.size();
  while (srcLeft > 0) {
    if (iconv(cd, &src, &srcLeft, &dst, &dstLeft) == (size_t)-1) {
      *dst++ = '?';
      --dstLeft;
      ++src;
      --srcLeft;
    }
  }
  iconv_close(cd);
  out.resize(out.size() - dstLeft);
  return out;
}

std::string Trim(const std::string& s) {
  size_t a = s.find_first_not_of(' '), b = s.find_last_not_of(' ');
  return a == std::string::npos ? "" : s.substr(a, b - a + 1);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    fprintf(stderr, "usage: dpdouble SCRIPT [SECONDS]\n");
    return 2;
  }
  int seconds = argc > 2 ? atoi(argv[2]) : 60;
  std::map<int, int> sockets;             // port -> socket
  std::map<int, std::string> probeReply;  // port -> reply text
  std::vector<int> probeOrder;            // ports with a reply, in script order
  std::vector<Rule> rules;

  std::ifstream script(argv[1]);
  for (std::string line; std::getline(script, line);) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    line = Trim(line);
    if (line.empty() || line[0] == '#') continue;
    char word[16] = {};
    int port = 0, used = 0;
    if (sscanf(line.c_str(), "%15s %d %n", word, &port, &used) < 2) continue;
    std::string rest = line.substr(size_t(used));
    if (strcmp(word, "listen") == 0) {
      int s = socket(AF_INET, SOCK_DGRAM, 0);
      sockaddr_in a{};
      a.sin_family = AF_INET;
      a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
      a.sin_port = htons(uint16_t(port));
      if (bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
        printf("cannot bind %d\n", port);
        return 1;
      }
      sockets[port] = s;
      if (!rest.empty()) {
        probeReply[port] = rest;
        probeOrder.push_back(port);
      }
    } else if (strcmp(word, "on") == 0) {
      size_t arrow = rest.find("=>");
      if (arrow == std::string::npos) continue;
      Rule r{port, Trim(rest.substr(0, arrow)), {}};
      std::string list = rest.substr(arrow + 2);
      for (size_t start = 0;;) {
        size_t bar = list.find("||", start);
        r.datagrams.push_back(Trim(list.substr(start, bar == std::string::npos ? std::string::npos : bar - start)));
        if (bar == std::string::npos) break;
        start = bar + 2;
      }
      rules.push_back(r);
    }
  }
  printf("ready\n");
  fflush(stdout);

  auto send = [&](int port, const std::string& text, const sockaddr_in& to) {
    std::string body = text;
    int fromPort = port;
    if (!body.empty() && body[0] == '@') {
      size_t blank = body.find(' ');
      fromPort = atoi(body.substr(1, blank).c_str());
      body = blank == std::string::npos ? "" : body.substr(blank + 1);
    }
    auto it = sockets.find(fromPort);
    if (it == sockets.end()) return;
    std::string wire = Convert(body, "IBM1047", "ASCII");
    sendto(it->second, wire.data(), wire.size(), 0, reinterpret_cast<const sockaddr*>(&to), sizeof to);
  };

  std::map<int, sockaddr_in> probedBy;  // port -> where its probe came from
  timespec firstProbe{};
  auto elapsedMs = [](const timespec& since) {
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return (now.tv_sec - since.tv_sec) * 1000 + (now.tv_nsec - since.tv_nsec) / 1000000;
  };
  auto answerProbes = [&](bool force) {
    if (probedBy.empty() || (!force && probedBy.size() < probeOrder.size())) return;
    for (int port : probeOrder)
      if (probedBy.count(port)) send(port, probeReply[port], probedBy[port]);
    probedBy.clear();
  };

  time_t end = time(nullptr) + seconds;
  std::vector<pollfd> fds;
  for (auto& [port, s] : sockets) fds.push_back({s, POLLIN, 0});
  while (time(nullptr) < end) {
    int ready = poll(fds.data(), fds.size(), probedBy.empty() ? 200 : 20);
    if (!probedBy.empty() && elapsedMs(firstProbe) >= 300) answerProbes(true);
    if (ready <= 0) continue;
    for (pollfd& p : fds) {
      if (!(p.revents & POLLIN)) continue;
      int port = 0;
      for (auto& [pt, s] : sockets)
        if (s == p.fd) port = pt;
      char buf[65536];
      sockaddr_in from{};
      socklen_t len = sizeof from;
      ssize_t n = recvfrom(p.fd, buf, sizeof buf, 0, reinterpret_cast<sockaddr*>(&from), &len);
      if (n < 0) continue;
      std::string text = Convert(std::string(buf, size_t(n)), "ASCII", "IBM1047");
      printf("%d %s\n", port, text.c_str());
      fflush(stdout);
      if (text == "GETPORT") {
        if (probeReply.count(port)) {
          if (probedBy.empty()) clock_gettime(CLOCK_MONOTONIC, &firstProbe);
          probedBy[port] = from;
          answerProbes(false);
        }
        continue;
      }
      for (Rule& r : rules) {
        if (r.used || r.port != port || text.compare(0, r.prefix.size(), r.prefix) != 0) continue;
        r.used = true;
        for (const std::string& d : r.datagrams) send(port, d, from);
        break;
      }
    }
  }
  return 0;
}
