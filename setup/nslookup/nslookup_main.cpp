// nslookup: asks the resolver for a name's records of one type and prints them in the layout
// the product's installer library reads:
//
//   Server:  127.0.0.1
//   Address:  127.0.0.1#5353
//
//   example.test	text =
//
//   	"the text"
//
// Usage: nslookup [-querytype=TXT] NAME [SERVER]. The server is the argument, else
// [network] dnsserver= (address, optionally ":port") of the computer root, else the
// system's resolver. Exit status 0 when the name has records of that type, 1 otherwise.
#include <arpa/inet.h>
#include <arpa/nameser.h>
#include <netinet/in.h>
#include <resolv.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "platform/root.h"
#include "platform/strings.h"

namespace {

struct Server {
  std::string address;
  int port = NS_DEFAULTPORT;
};

bool ParseServer(const std::string& text, Server& out) {
  std::string host = text;
  int port = NS_DEFAULTPORT;
  size_t colon = text.rfind(':');
  if (colon != std::string::npos) {
    host = text.substr(0, colon);
    port = std::atoi(text.c_str() + colon + 1);
  }
  in_addr a{};
  if (port <= 0 || port > 65535 || inet_pton(AF_INET, host.c_str(), &a) != 1) return false;
  out.address = host;
  out.port = port;
  return true;
}

// The character strings of a TXT record, each printed quoted.
std::vector<std::string> TxtStrings(const unsigned char* rdata, size_t len) {
  std::vector<std::string> out;
  size_t at = 0;
  while (at < len) {
    size_t n = rdata[at++];
    if (at + n > len) break;
    out.emplace_back(reinterpret_cast<const char*>(rdata + at), n);
    at += n;
  }
  return out;
}

int Usage() {
  std::fprintf(stderr, "usage: nslookup [-querytype=TXT] NAME [SERVER]\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  std::string type = "A", name, serverText;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    if (a.rfind("-querytype=", 0) == 0 || a.rfind("-type=", 0) == 0 || a.rfind("-q=", 0) == 0) {
      type = platform::ToUpper(a.substr(a.find('=') + 1));
    } else if (!a.empty() && a[0] == '-') {
      return Usage();
    } else if (name.empty()) {
      name = a;
    } else if (serverText.empty()) {
      serverText = a;
    } else {
      return Usage();
    }
  }
  if (name.empty() || type != "TXT") return Usage();
  if (serverText.empty()) serverText = platform::RootSetting(platform::LocalRoot(), "network", "dnsserver", "");

  struct __res_state state;
  std::memset(&state, 0, sizeof state);
  if (res_ninit(&state) != 0) {
    std::printf("*** Can't initialise the resolver\n");
    return 1;
  }
  Server server;
  if (!serverText.empty()) {
    if (!ParseServer(serverText, server)) {
      std::printf("*** Can't find server address for '%s'\n", serverText.c_str());
      res_nclose(&state);
      return 1;
    }
    state.nscount = 1;
    state.nsaddr_list[0].sin_family = AF_INET;
    state.nsaddr_list[0].sin_port = htons(uint16_t(server.port));
    inet_pton(AF_INET, server.address.c_str(), &state.nsaddr_list[0].sin_addr);
  } else if (state.nscount > 0) {
    char buf[INET_ADDRSTRLEN] = "";
    inet_ntop(AF_INET, &state.nsaddr_list[0].sin_addr, buf, sizeof buf);
    server.address = buf;
    server.port = ntohs(state.nsaddr_list[0].sin_port);
  }
  state.retry = 2;
  state.retrans = 2;
  std::printf("Server:  %s\nAddress:  %s#%d\n\n", server.address.c_str(), server.address.c_str(), server.port);

  unsigned char answer[NS_PACKETSZ * 16];
  int len = res_nquery(&state, name.c_str(), ns_c_in, ns_t_txt, answer, sizeof answer);
  res_nclose(&state);
  ns_msg msg;
  if (len < 0 || ns_initparse(answer, len, &msg) != 0) {
    std::printf("*** %s: no TXT record found\n", name.c_str());
    return 1;
  }
  int printed = 0;
  for (int i = 0; i < ns_msg_count(msg, ns_s_an); ++i) {
    ns_rr rr;
    if (ns_parserr(&msg, ns_s_an, i, &rr) != 0 || ns_rr_type(rr) != ns_t_txt) continue;
    std::printf("%s\ttext =\n\n", ns_rr_name(rr));
    for (const std::string& s : TxtStrings(ns_rr_rdata(rr), ns_rr_rdlen(rr))) std::printf("\t\"%s\"\n", s.c_str());
    std::printf("\n");
    ++printed;
  }
  if (!printed) std::printf("*** %s: no TXT record found\n", name.c_str());
  return printed ? 0 : 1;
}
