// Socket addresses, their texts and the families of this host.
#include "runtime/ynw/socket.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>

#include "platform/strings.h"
#include "runtime/ynw/internal/addr.h"
#include "runtime/yrs/bss1.h"

namespace ynw::internal {

namespace {

// Pairs a family number with its text; kFamilies is also the search order for both lookups below.
struct FamilyName {
  uint16_t family;
  const char* name;
};
constexpr FamilyName kFamilies[] = {{socket__internet, "ip"}, {socket__ip_pipe, "ip.pipe"}};
// Every family has a slot in an interface's well-known port table.
static_assert([] {
  for (const auto& f : kFamilies) {
    if (f.family >= socket__num_families) return false;
  }
  return true;
}());

// Case-insensitive whole-word match, so "IP.PIPE" gives socket__ip_pipe, and "ip" never matches
// "ip.pipe". Any other name gives socket__unspec.
uint16_t FamilyOfName(std::string_view name) {
  for (const auto& f : kFamilies) {
    if (platform::EqualsNoCase(name, f.name)) return f.family;
  }
  return socket__unspec;
}

// nullptr for an unlisted family; KnownFamily relies on this.
const char* NameOfFamily(uint16_t family) {
  for (const auto& f : kFamilies) {
    if (f.family == family) return f.name;
  }
  return nullptr;
}

// Accepts digits only, with no sign and at most 10 of them, so v cannot overflow 64 bits. Leading
// zeros are allowed ("0080" gives 80), while "", "-1" and "65536" with max 65535 fail.
bool ParseUnsigned(std::string_view s, uint32_t max, uint32_t* out) {
  if (s.empty() || s.size() > 10) return false;
  uint64_t v = 0;
  for (char c : s) {
    if (c < '0' || c > '9') return false;
    v = v * 10 + static_cast<uint64_t>(c - '0');
  }
  if (v > max) return false;
  *out = static_cast<uint32_t>(v);
  return true;
}

}  // namespace

bool KnownFamily(uint16_t family) { return NameOfFamily(family) != nullptr; }

// The port sits in data bytes 0–1 and the network address in bytes 2–5, copied as stored. The port
// is in host order (ToSockaddr applies htons) and the network address is already in network order.
bool Unpack(const socket__addr_t* a, uint32_t len, Addr* out) {
  if (!a || len < kAddrLen || len > socket__addr_max) return false;
  if (!KnownFamily(a->family)) return false;
  out->family = a->family;
  memcpy(&out->port, a->data, 2);
  memcpy(&out->net, a->data + 2, 4);
  return true;
}

void Pack(const Addr& in, socket__addr_t* a, uint32_t* len) {
  // Only the first kAddrLen bytes are cleared and *len is set to kAddrLen, so any longer tail the
  // caller had is dropped from the length.
  memset(a, 0, kAddrLen);
  a->family = in.family;
  memcpy(a->data, &in.port, 2);
  memcpy(a->data + 2, &in.net, 4);
  *len = kAddrLen;
}

sockaddr_in ToSockaddr(const Addr& a) {
  sockaddr_in sin{};
  sin.sin_family = AF_INET;
  sin.sin_port = htons(a.port);
  sin.sin_addr.s_addr = a.net;
  return sin;
}

// The setting is read again on every call, so a change to YNW_FAMILIES shows at the next lookup.
// Unset or empty gives both families with port 0, which FamilyBasePort treats as no port given.
std::vector<FamilySetting> FamilySettings() {
  const char* text = BSS1_GetEnv("YNW_FAMILIES", nullptr);
  std::vector<FamilySetting> out;
  if (!text || !*text) {
    out.push_back({socket__internet, 0});
    out.push_back({socket__ip_pipe, 0});
    return out;
  }
  // "IP.PIPE PORT:1918 IP PORT:1918 SNA use:n": a family name, then its attributes.
  struct Item {
    uint16_t family;
    uint32_t port;
    bool use;
  };
  std::vector<Item> items;
  bool current = false;  // the last name was a family this runtime knows
  std::string_view rest(text);
  while (!rest.empty()) {
    size_t start = rest.find_first_not_of(" \t");
    if (start == std::string_view::npos) break;
    rest.remove_prefix(start);
    size_t end = rest.find_first_of(" \t");
    std::string_view word = rest.substr(0, end);
    // With no separator left, the word was the last one, so the rest is emptied.
    rest.remove_prefix(end == std::string_view::npos ? rest.size() : end);
    size_t colon = word.find(':');
    if (colon == std::string_view::npos) {
      uint16_t f = FamilyOfName(word);
      current = f != socket__unspec;
      // The example above gives ip.pipe with port 1918 and ip with port 1918. SNA is unknown, so
      // its use:n is skipped.
      if (current) items.push_back({f, 0, true});
      continue;
    }
    // This also guards items.back(): an attribute before any known family name, or after an
    // unknown one, is ignored.
    if (!current) continue;
    std::string_view key = word.substr(0, colon), value = word.substr(colon + 1);
    if (platform::EqualsNoCase(key, "port")) {
      uint32_t port;
      // A port that does not parse or exceeds 65535 leaves the earlier value.
      if (ParseUnsigned(value, 65535, &port)) items.back().port = port;
    } else if (platform::EqualsNoCase(key, "use")) {
      // Only a single "n" or "N" disables the family; any other value enables it.
      items.back().use = !(value.size() == 1 && (value[0] == 'n' || value[0] == 'N'));
    }
  }
  // Disabled items are dropped before the duplicate check, so "IP use:n IP" still yields ip. Among
  // enabled duplicates the first one wins. If every family is disabled the list is empty, with no
  // fallback to the defaults.
  for (const Item& it : items) {
    if (!it.use) continue;
    bool seen = false;
    for (const auto& o : out) seen = seen || o.family == it.family;
    if (!seen) out.push_back({it.family, it.port});
  }
  return out;
}

// 1918 is returned when no setting gives the family a non-zero port, including when the family is
// disabled.
uint32_t FamilyBasePort(uint16_t family) {
  for (const auto& f : FamilySettings()) {
    if (f.family == family && f.port != 0) return f.port;
  }
  return 1918;
}

uint32_t ListenNetAddr() {
  const char* text = BSS1_GetEnv("YNW_LISTEN_ADDRESS", nullptr);
  in_addr a{};
  // Text that is not a dotted IPv4 address falls back to loopback; the result is in network order.
  if (text && *text && inet_pton(AF_INET, text, &a) == 1) return a.s_addr;
  return htonl(INADDR_LOOPBACK);
}

}  // namespace ynw::internal

using namespace ynw::internal;

namespace {

bool FamilyIsValid(uint16_t family) {
  for (const auto& f : FamilySettings()) {
    if (f.family == family) return true;
  }
  return false;
}

// Writes text into name (capacity *namelen with the terminator).
void PutText(const std::string& text, char* name, uint32_t* namelen, uint32_t* status) {
  // The buffer needs room for the terminator: "ip" needs *namelen of at least 3 and comes back as
  // 2. A null buffer also reports ynw_s_buffer_small.
  if (!name || !namelen || *namelen < text.size() + 1) {
    *status = ynw_s_buffer_small;
    return;
  }
  memcpy(name, text.c_str(), text.size() + 1);
  *namelen = static_cast<uint32_t>(text.size());
  *status = ynw_s_ok;
}

std::string NumericHost(uint32_t net) {
  char buf[INET_ADDRSTRLEN] = {};
  in_addr a{};
  a.s_addr = net;
  inet_ntop(AF_INET, &a, buf, sizeof buf);
  return std::string("#") + buf;
}

}  // namespace

void socket__valid_families(uint32_t* count, uint16_t* families, uint32_t* status) {
  // families may be null only when *count is 0; that call then reports the needed count with
  // ynw_s_buffer_small, unless no family is enabled.
  if (!count || (!families && *count)) {
    *status = ynw_s_bad_parameter;
    return;
  }
  auto settings = FamilySettings();
  if (settings.size() > *count) {
    *count = static_cast<uint32_t>(settings.size());
    *status = ynw_s_buffer_small;
    return;
  }
  for (size_t i = 0; i < settings.size(); ++i) families[i] = settings[i].family;
  *count = static_cast<uint32_t>(settings.size());
  *status = ynw_s_ok;
}

int socket__valid_family(uint16_t family, uint32_t* status) {
  *status = ynw_s_ok;
  // The status is always ok; a disabled or unknown family just returns 0.
  return FamilyIsValid(family) ? 1 : 0;
}

uint16_t socket__family_from_name(const char* text, uint32_t len, uint32_t* status) {
  if (!text) {
    *status = ynw_s_bad_name;
    return socket__unspec;
  }
  // Reads at most len characters and stops early at a NUL.
  std::string_view name(text, strnlen(text, len));
  uint16_t f = FamilyOfName(name);
  *status = f == socket__unspec ? ynw_s_bad_family : ynw_s_ok;
  return f;
}

void socket__family_to_name(uint16_t family, char* name, uint32_t* len, uint32_t* status) {
  const char* n = NameOfFamily(family);
  if (!n) {
    *status = ynw_s_bad_family;
    return;
  }
  PutText(n, name, len, status);
}

void socket__from_name(uint16_t family, const char* name, uint32_t namelen, uint32_t port,
                       socket__addr_t* addr, uint32_t* len, uint32_t* status) {
  *status = ynw_s_bad_name;
  if (!name || !addr || !len) return;
  if (*len < kAddrLen) {
    *status = ynw_s_buffer_small;
    return;
  }
  std::string_view text(name, strnlen(name, namelen));
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r' || text.back() == '\n'))
    text.remove_suffix(1);

  Addr a;
  size_t colon = text.find(':');
  if (colon != std::string_view::npos) {
    a.family = FamilyOfName(text.substr(0, colon));
    // A family prefix in the text must agree with a non-zero family argument.
    if (a.family == socket__unspec || (family != socket__unspec && family != a.family)) {
      *status = ynw_s_bad_family;
      return;
    }
    text.remove_prefix(colon + 1);
  } else {
    if (family == socket__unspec) return;  // the text must name the family
    a.family = family;
  }
  // The family must also be enabled by YNW_FAMILIES, not just known.
  if (!KnownFamily(a.family) || !FamilyIsValid(a.family)) {
    *status = ynw_s_bad_family;
    return;
  }

  std::string_view host = text;
  uint32_t textPort = 0;
  size_t open = text.find('[');
  if (open != std::string_view::npos) {
    if (text.back() != ']') return;
    host = text.substr(0, open);
    std::string_view digits = text.substr(open + 1, text.size() - open - 2);
    if (!digits.empty() && !ParseUnsigned(digits, 65535, &textPort)) return;
  }
  if (host.empty() || host.find_first_of(" \t[]") != std::string_view::npos) return;

  // '#' marks a dotted numeric host; any other host is resolved, taking the first IPv4 result.
  if (host.front() == '#') {
    std::string numeric(host.substr(1));
    in_addr ia{};
    if (inet_pton(AF_INET, numeric.c_str(), &ia) != 1) return;
    a.net = ia.s_addr;
  } else {
    std::string hostname(host);
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* res = nullptr;
    if (getaddrinfo(hostname.c_str(), nullptr, &hints, &res) != 0 || !res) {
      *status = ynw_s_unknown_host;
      return;
    }
    a.net = reinterpret_cast<sockaddr_in*>(res->ai_addr)->sin_addr.s_addr;
    freeaddrinfo(res);
  }
  if (port > 65535) return;
  // A non-zero port argument wins: port 7000 with text "[5000]" gives 7000.
  a.port = static_cast<uint16_t>(port != 0 ? port : textPort);
  Pack(a, addr, len);
  *status = ynw_s_ok;
}

void socket__to_numeric_name(const socket__addr_t* addr, uint32_t len, char* name, uint32_t* namelen,
                             uint32_t* port, uint32_t* status) {
  Addr a;
  if (!Unpack(addr, len, &a)) {
    *status = ynw_s_bad_addr;
    return;
  }
  // NameOfFamily cannot be null here because Unpack accepted only known families. The port is
  // written only on success.
  PutText(std::string(NameOfFamily(a.family)) + ":" + NumericHost(a.net), name, namelen, status);
  if (*status == ynw_s_ok && port) *port = a.port;
}

void socket__to_name(const socket__addr_t* addr, uint32_t len, char* name, uint32_t* namelen, uint32_t* port,
                     uint32_t* status) {
  Addr a;
  if (!Unpack(addr, len, &a)) {
    *status = ynw_s_bad_addr;
    return;
  }
  sockaddr_in sin = ToSockaddr(a);
  char host[NI_MAXHOST] = {};
  std::string text = std::string(NameOfFamily(a.family)) + ":";
  // NI_NAMEREQD makes the lookup fail instead of formatting digits, so the fallback keeps the "#"
  // form used by socket__from_name.
  if (getnameinfo(reinterpret_cast<sockaddr*>(&sin), sizeof sin, host, sizeof host, nullptr, 0, NI_NAMEREQD) == 0)
    text += host;
  else
    text += NumericHost(a.net);
  PutText(text, name, namelen, status);
  if (*status == ynw_s_ok && port) *port = a.port;
}

uint32_t socket__inq_port(const socket__addr_t* addr, uint32_t len, uint32_t* status) {
  Addr a;
  if (!Unpack(addr, len, &a)) {
    *status = ynw_s_bad_addr;
    return 0;
  }
  *status = ynw_s_ok;
  return a.port;
}

void socket__set_port(socket__addr_t* addr, uint32_t* len, uint32_t port, uint32_t* status) {
  Addr a;
  if (!len || !Unpack(addr, *len, &a) || port > 65535) {
    *status = ynw_s_bad_addr;
    return;
  }
  a.port = static_cast<uint16_t>(port);
  Pack(a, addr, len);
  *status = ynw_s_ok;
}

void socket__set_wk_port(socket__addr_t* addr, uint32_t* len, uint32_t index, uint32_t* status) {
  Addr a;
  if (!len || !Unpack(addr, *len, &a)) {
    *status = ynw_s_bad_addr;
    return;
  }
  // Only slot 1 exists; its port comes from FamilyBasePort.
  if (index != 1) {
    *status = ynw_s_no_wk_port;
    return;
  }
  a.port = static_cast<uint16_t>(FamilyBasePort(a.family));
  Pack(a, addr, len);
  *status = ynw_s_ok;
}

bool socket__equal(const socket__addr_t* x, uint32_t xlen, const socket__addr_t* y, uint32_t ylen,
                   uint32_t* status) {
  Addr a, b;
  if (!Unpack(x, xlen, &a) || !Unpack(y, ylen, &b)) {
    *status = ynw_s_bad_addr;
    return false;
  }
  *status = ynw_s_ok;
  // Fields are compared after unpacking, so bytes beyond kAddrLen do not matter.
  return a.family == b.family && a.port == b.port && a.net == b.net;
}

void socket__inq_my_netaddr(uint16_t family, socket__net_addr_t* net, uint32_t* status) {
  if (!KnownFamily(family) || !FamilyIsValid(family)) {
    *status = ynw_s_bad_family;
    return;
  }
  *net = ListenNetAddr();
  *status = ynw_s_ok;
}

void socket__inq_netaddr(const socket__addr_t* addr, uint32_t len, socket__net_addr_t* net, uint32_t* status) {
  Addr a;
  if (!Unpack(addr, len, &a)) {
    *status = ynw_s_bad_addr;
    return;
  }
  *net = a.net;
  *status = ynw_s_ok;
}

void socket__set_netaddr(socket__addr_t* addr, uint32_t* len, socket__net_addr_t net, uint32_t* status) {
  Addr a;
  if (!len || !Unpack(addr, *len, &a)) {
    // A fresh block: only the family is set.
    if (!addr || !len || *len < kAddrLen || !KnownFamily(addr->family)) {
      *status = ynw_s_bad_addr;
      return;
    }
    // The port starts at 0 in this case, and only the network address is then filled in.
    a = Addr{addr->family, 0, 0};
  }
  a.net = net;
  Pack(a, addr, len);
  *status = ynw_s_ok;
}
