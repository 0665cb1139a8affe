// UUID texts.
#include "runtime/ynw/uuid.h"

#include <cstdio>
#include <cstring>

const uuid__t uuid__nil = {};

namespace {

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Reads exactly digits characters and stops at the first non-hex one without writing out. Eight
// digits fill 32 bits.
bool Hex(const char* p, int digits, uint32_t* out) {
  uint32_t v = 0;
  for (int i = 0; i < digits; ++i) {
    int d = HexDigit(p[i]);
    if (d < 0) return false;
    v = v << 4 | static_cast<uint32_t>(d);
  }
  *out = v;
  return true;
}

}  // namespace

// The status is set to failure first, so every early return reports ynw_s_bad_uuid. The result is
// built in a local, so *uuid changes only on success. reserved is always 0 because the text has no
// field for it.
void uuid__decode(const char* text, uuid__t* uuid, uint32_t* status) {
  *status = ynw_s_bad_uuid;
  // 12 hex digits, then eight ".hh": 36 characters.
  if (!text || !uuid || strnlen(text, 37) != 36) return;
  uuid__t u{};
  uint32_t v;
  if (!Hex(text, 8, &v)) return;
  u.time_high = v;
  if (!Hex(text + 8, 4, &v)) return;
  u.time_low = static_cast<uint16_t>(v);
  uint8_t bytes[8];
  for (int i = 0; i < 8; ++i) {
    // Byte i's dot sits at 12 + 3i. For i = 7 that is 33, and its digits are the final characters,
    // 34 and 35.
    const char* p = text + 12 + i * 3;
    if (p[0] != '.' || !Hex(p + 1, 2, &v)) return;
    bytes[i] = static_cast<uint8_t>(v);
  }
  u.family = bytes[0];
  memcpy(u.host, bytes + 1, 7);
  *uuid = u;
  *status = ynw_s_ok;
}

// Writes 36 lower-case characters plus the terminator. reserved is not written, so a nonzero value
// is lost through decode.
void uuid__encode(const uuid__t* u, uuid__string_t text) {
  snprintf(text, sizeof(uuid__string_t), "%08x%04x.%02x.%02x.%02x.%02x.%02x.%02x.%02x.%02x", u->time_high,
           u->time_low, u->family, u->host[0], u->host[1], u->host[2], u->host[3], u->host[4], u->host[5],
           u->host[6]);
}

bool uuid__equal(const uuid__t* a, const uuid__t* b) {
  return a->time_high == b->time_high && a->time_low == b->time_low && a->reserved == b->reserved &&
         a->family == b->family && memcmp(a->host, b->host, 7) == 0;
}

bool uuid__is_nil(const uuid__t* u) { return uuid__equal(u, &uuid__nil); }
