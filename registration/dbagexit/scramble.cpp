// The method: a 50-byte block of 7-bit characters (password, separator, key text, end mark,
// random filler) goes through a substitution table, is packed eight characters into seven
// bytes (44 bytes), and is chained with a key stream derived from the key text.
#include "registration/dbagexit/scramble.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "diagnostics/collector/collector.h"

namespace {

constexpr size_t kBlock = 50;
constexpr size_t kRoom = kBlock - 1;  // the last character checks the others
constexpr size_t kPacked = 44;
constexpr size_t kMaxParts = 10;
constexpr size_t kResultSize = 100;
constexpr char kPartSeparator = '\x1F';
constexpr char kKeyEnd = '\x1E';
constexpr const char* kMarkers = "*#!-=";

char g_scrambled[kResultSize];
char g_unscrambled[kResultSize];

// A permutation of the 128 seven-bit values, built once from a fixed seed.
const std::array<uint8_t, 128>& Forward() {
  static const std::array<uint8_t, 128> table = [] {
    std::array<uint8_t, 128> t{};
    for (int i = 0; i < 128; ++i) t[size_t(i)] = uint8_t(i);
    uint32_t s = 0x2545F491u;
    for (int i = 127; i > 0; --i) {
      s = s * 1103515245u + 12345u;
      int j = int((s >> 8) % uint32_t(i + 1));
      std::swap(t[size_t(i)], t[size_t(j)]);
    }
    return t;
  }();
  return table;
}

const std::array<uint8_t, 128>& Backward() {
  static const std::array<uint8_t, 128> table = [] {
    std::array<uint8_t, 128> t{};
    for (int i = 0; i < 128; ++i) t[Forward()[size_t(i)]] = uint8_t(i);
    return t;
  }();
  return table;
}

// The number of the key stream comes from the key's first part (the login id), so a block
// read with another server name still opens and the parts held in it can be compared.
uint32_t KeyNumber(const std::string& key) {
  uint32_t h = 2166136261u;
  for (unsigned char c : key) h = (h ^ c) * 16777619u;
  return h ? h : 1;
}

// xorshift stream of the key.
uint8_t Next(uint32_t& s) {
  s ^= s << 13;
  s ^= s >> 17;
  s ^= s << 5;
  return uint8_t(s >> 24);
}

std::vector<std::string> Parts(va_list args) {
  std::vector<std::string> parts;
  for (size_t i = 0; i < kMaxParts; ++i) {
    const char* p = va_arg(args, const char*);
    if (!p) break;
    parts.emplace_back(p);
  }
  return parts;
}

// The key text; the collector settings' logon and server id when no part has text.
std::string KeyText(const std::vector<std::string>& parts) {
  bool any = false;
  for (const auto& p : parts) any = any || !p.empty();
  if (!any) {
    static CollSettings settings{};
    coll_load_settings(&settings);
    return std::string(settings.logon ? settings.logon : "") + kPartSeparator +
           (settings.server_id ? settings.server_id : "");
  }
  std::string key;
  for (size_t i = 0; i < parts.size(); ++i) {
    if (i) key += kPartSeparator;
    key += parts[i];
  }
  return key;
}

bool SevenBit(const std::string& s) {
  for (unsigned char c : s) {
    if (c >= 0x80 || c == uint8_t(kPartSeparator) || c == uint8_t(kKeyEnd)) return false;
  }
  return true;
}

uint8_t Check(const std::string& s) {
  unsigned sum = 0x5A;
  for (size_t i = 0; i < kRoom && i < s.size(); ++i) sum = (sum * 31 + uint8_t(s[i])) & 0x7F;
  return uint8_t(sum);
}

std::vector<std::string> Split(const std::string& s, char sep) {
  std::vector<std::string> out(1);
  for (char c : s) {
    if (c == sep) out.emplace_back();
    else out.back() += c;
  }
  return out;
}

}  // namespace

const char* ScramblePassword(const char* password, ...) {
  if (!password || !*password) return nullptr;
  if (std::strchr(kMarkers, *password)) {
    std::snprintf(g_scrambled, sizeof g_scrambled, "%s", password + 1);
    return g_scrambled;
  }
  va_list args;
  va_start(args, password);
  std::vector<std::string> parts = Parts(args);
  va_end(args);
  std::string pw = password;
  std::string key = KeyText(parts);
  // The password, its separator and the key's end mark must fit; the key is cut to the rest.
  if (pw.size() + 2 > kRoom || !SevenBit(pw)) {
    coll_log_message(nullptr, __FILE__, __LINE__, "e", "ixs0001",
                     "A password of %d characters cannot be scrambled: at most %d characters of 7-bit text\n",
                     int(pw.size()), int(kRoom - 2));
    return nullptr;
  }
  key = key.substr(0, kRoom - 2 - pw.size());
  for (char& c : key) c = char(c & 0x7F);

  // Seeded from the time at every call, finely enough that two calls in one second differ.
  std::srand(unsigned(std::chrono::system_clock::now().time_since_epoch().count()));
  std::string block = pw + kPartSeparator + key + kKeyEnd;
  while (block.size() < kRoom) block += char(0x20 + std::rand() % 0x5F);
  block += char(Check(block));

  uint8_t bits[kPacked] = {};
  for (size_t i = 0; i < kBlock; ++i) {
    uint32_t v = Forward()[uint8_t(block[i]) & 0x7F];
    for (int b = 0; b < 7; ++b) {
      size_t bit = i * 7 + size_t(b);
      if (v & (1u << (6 - b))) bits[bit / 8] |= uint8_t(0x80 >> (bit % 8));
    }
  }
  uint32_t s = KeyNumber(Split(key, kPartSeparator)[0]);
  uint8_t prev = 0;
  char* out = g_scrambled;
  for (size_t i = 0; i < kPacked; ++i) {
    uint8_t c = uint8_t(bits[i] ^ Next(s) ^ prev);
    prev = c;
    std::snprintf(out + 2 * i, 3, "%.2X", c);
  }
  return g_scrambled;
}

const char* UnscramblePassword(const char* stored, ...) {
  if (!stored || !*stored) return nullptr;
  bool hex = true;
  for (const char* p = stored; *p; ++p) hex = hex && ((*p >= '0' && *p <= '9') || (*p >= 'A' && *p <= 'F'));
  if (!hex) {
    const char* p = std::strchr(kMarkers, *stored) ? stored + 1 : stored;
    if (std::strcmp(p, "NONE") == 0) return nullptr;
    std::snprintf(g_unscrambled, sizeof g_unscrambled, "%s", p);
    return g_unscrambled;
  }
  if (std::strlen(stored) != kScrambledDigits) {
    std::snprintf(g_unscrambled, sizeof g_unscrambled, "Error incorrect password length");
    return g_unscrambled;
  }
  va_list args;
  va_start(args, stored);
  std::vector<std::string> parts = Parts(args);
  va_end(args);
  std::string given = KeyText(parts);

  uint8_t bytes[kPacked];
  for (size_t i = 0; i < kPacked; ++i) {
    unsigned v = 0;
    std::sscanf(stored + 2 * i, "%2X", &v);
    bytes[i] = uint8_t(v);
  }
  // The key stream comes from the login part; a long password may have cut even that part.
  std::string login = Split(given, kPartSeparator)[0];
  for (size_t k = std::min(login.size(), kRoom - 3);; --k) {
    std::string first = login.substr(0, k);
    for (char& c : first) c = char(c & 0x7F);
    uint32_t s = KeyNumber(first);
    uint8_t prev = 0, bits[kPacked];
    for (size_t i = 0; i < kPacked; ++i) {
      bits[i] = uint8_t(bytes[i] ^ Next(s) ^ prev);
      prev = bytes[i];
    }
    std::string block;
    for (size_t i = 0; i < kBlock; ++i) {
      uint32_t v = 0;
      for (int b = 0; b < 7; ++b) {
        size_t bit = i * 7 + size_t(b);
        if (bits[bit / 8] & (0x80 >> (bit % 8))) v |= 1u << (6 - b);
      }
      block += char(Backward()[v]);
    }
    size_t sep = block.find(kPartSeparator);
    size_t end = sep == std::string::npos ? sep : block.find(kKeyEnd, sep + 1);
    if (end != std::string::npos && end < kRoom && uint8_t(block[kRoom]) == Check(block)) {
      std::string held = block.substr(sep + 1, end - sep - 1);
      // A key cut to fit fills the room to its end.
      std::string mine = given;
      for (char& c : mine) c = char(c & 0x7F);
      if (held.size() < mine.size() && end + 1 == kRoom) mine = mine.substr(0, held.size());
      std::vector<std::string> heldParts = Split(held, kPartSeparator), myParts = Split(mine, kPartSeparator);
      for (size_t i = 0; i < std::max(heldParts.size(), myParts.size()); ++i) {
        std::string g = i < myParts.size() ? myParts[i] : std::string();
        std::string h = i < heldParts.size() ? heldParts[i] : std::string();
        const char* error = g.empty() && !h.empty() ? "Error invalid password 2"
                            : g != h                 ? "Error invalid password 3"
                                                     : nullptr;
        if (error) {
          std::snprintf(g_unscrambled, sizeof g_unscrambled, "%s", error);
          return g_unscrambled;
        }
      }
      std::string pw = block.substr(0, sep);
      if (pw == "NONE") return nullptr;
      std::snprintf(g_unscrambled, sizeof g_unscrambled, "%s", pw.c_str());
      return g_unscrambled;
    }
    if (k == 0) break;
  }
  std::snprintf(g_unscrambled, sizeof g_unscrambled, "Error invalid password 3");
  return g_unscrambled;
}
