// Data representation labels, the character tables and the array conversion.
#include <bit>
#include <cstring>

#include <iconv.h>

#include "runtime/ynw/fault.h"
#include "runtime/ynw/ndr.h"
#include "runtime/yrs/bss1.h"

YNWR1_StaticData_t YNWR1_StaticData;

namespace {

BSS1_OnceGate g_init = BSS1_ONCE_INIT;

// The tables come from the system's converter for code page 037, which maps all 256
// byte values one to one with Latin-1.
void BuildTables(void*) {
  YNWR1_StaticData_t& d = YNWR1_StaticData;
  // Every byte first maps to itself in both directions. A byte the converter refuses, or every
  // byte when the converter cannot be opened, passes through unchanged.
  for (int i = 0; i < 256; ++i) d.ascii_to_ebcdic[i] = d.ebcdic_to_ascii[i] = static_cast<uint8_t>(i);
  iconv_t cd = iconv_open("IBM037", "ISO-8859-1");
  if (cd != reinterpret_cast<iconv_t>(-1)) {
    for (int i = 0; i < 256; ++i) {
      // Each byte value is converted alone with one-byte input and output buffers. It counts only
      // when iconv returns 0 and has filled the output byte (ol reaches 0).
      char in = static_cast<char>(i), out = 0;
      char* ip = &in;
      char* op = &out;
      size_t il = 1, ol = 1;
      if (iconv(cd, &ip, &il, &op, &ol) == 0 && ol == 0) {
        d.ascii_to_ebcdic[i] = static_cast<uint8_t>(out);
        // The reverse table is filled from the forward result, so it is the inverse of the forward
        // table wherever the mapping is one to one.
        d.ebcdic_to_ascii[static_cast<uint8_t>(out)] = static_cast<uint8_t>(i);
      }
    }
    iconv_close(cd);
  }
  // The local label starts as the native one; YNWR1_SetLocalDrep can replace it later.
  d.local_drep = YNWR1_NativeDrep();
}

inline uint16_t Swap16(uint16_t v) { return static_cast<uint16_t>(v << 8 | v >> 8); }
inline uint32_t Swap32(uint32_t v) { return __builtin_bswap32(v); }
inline uint64_t Swap64(uint64_t v) { return __builtin_bswap64(v); }

// Only the integer byte-order field of the two labels is compared. Floats take the same decision,
// because PutF32/GetF32 and the float array kinds go through the 32- and 64-bit integer paths.
bool NeedSwap(uint32_t sender) { return ynw_drep_int(sender) != ynw_drep_int(YNWR1_NativeDrep()); }

}  // namespace

// Every public entry point below calls this before it reads the tables or the local label.
void YNWR1_InitData() { BSS1_INITIALIZE_ONCE(g_init, BuildTables, nullptr); }

// On a little-endian host this is ynw_drep_int_little | ynw_drep_char_ascii | ynw_drep_float_ieee.
uint32_t YNWR1_NativeDrep() {
  return (std::endian::native == std::endian::little ? ynw_drep_int_little : ynw_drep_int_big) | ynw_drep_char_ascii |
         ynw_drep_float_ieee;
}

void YNWR1_SetLocalDrep(uint32_t drep) {
  YNWR1_InitData();
  // Only the low 16 bits are kept. A writer built with drep 0xFFFFFFFF picks this value up.
  YNWR1_StaticData.local_drep = drep & 0xFFFF;
}

void YNWR1_TranslateChars(uint32_t from, uint32_t to, const uint8_t* src, uint8_t* dst, size_t n) {
  YNWR1_InitData();
  // Same character set: a plain copy. memmove allows overlapping buffers, and an in-place call
  // (src == dst) does nothing.
  if (ynw_drep_char(from) == ynw_drep_char(to)) {
    if (src != dst) memmove(dst, src, n);
    return;
  }
  // Two character sets are handled: any source label that is not EBCDIC is read as ASCII and goes
  // through ascii_to_ebcdic. Per-byte lookup also works in place.
  const uint8_t* table = ynw_drep_char(from) == ynw_drep_char_ebcdic ? YNWR1_StaticData.ebcdic_to_ascii
                                                                      : YNWR1_StaticData.ascii_to_ebcdic;
  for (size_t i = 0; i < n; ++i) dst[i] = table[src[i]];
}

// Converts count elements from the sender's label to native and returns dst just past the output.
// For the numeric kinds the element width comes from the kind and size is not used; char, cstring
// and byte use size.
uint8_t* YNWR1_ConvertArray(uint32_t sender, int kind, uint32_t count, uint32_t size, const uint8_t* src,
                            uint8_t* dst) {
  YNWR1_InitData();
  const uint32_t native = YNWR1_NativeDrep();
  // The swap decision is made once and applies to every numeric element of the array.
  const bool swap = NeedSwap(sender);
  switch (kind) {
    case ynw_conv_char:
      YNWR1_TranslateChars(sender, native, src, dst, static_cast<size_t>(count) * size);
      // Returning the end pointer lets a caller convert a row column by column, with each call
      // continuing where the previous one stopped.
      return dst + static_cast<size_t>(count) * size;
    case ynw_conv_cstring:
      // Each element is a fixed slot of size bytes. Only the text up to and including its
      // terminator is translated; the rest of the slot is copied raw. Example with size 6 and
      // "hi", NUL, 3 more bytes: strnlen gives 2, n becomes 3, 3 bytes are translated and 3
      // copied.
      for (uint32_t e = 0; e < count; ++e, src += size, dst += size) {
        size_t n = strnlen(reinterpret_cast<const char*>(src), size);
        // With no NUL inside the slot, n stays equal to size and the whole slot is translated.
        if (n < size) ++n;  // the terminator travels too
        YNWR1_TranslateChars(sender, native, src, dst, n);
        if (n < size) memmove(dst + n, src + n, size - n);
      }
      return dst;
    case ynw_conv_int16:
      for (uint32_t e = 0; e < count; ++e, src += 2, dst += 2) {
        uint16_t v;
        // memcpy through a local keeps unaligned source and destination bytes legal to access.
        memcpy(&v, src, 2);
        if (swap) v = Swap16(v);
        memcpy(dst, &v, 2);
      }
      return dst;
    case ynw_conv_int32:
    // float32 shares the int32 path: an IEEE float only needs its 4 bytes reversed.
    case ynw_conv_float32:
      for (uint32_t e = 0; e < count; ++e, src += 4, dst += 4) {
        uint32_t v;
        memcpy(&v, src, 4);
        if (swap) v = Swap32(v);
        memcpy(dst, &v, 4);
      }
      return dst;
    case ynw_conv_float64:
      for (uint32_t e = 0; e < count; ++e, src += 8, dst += 8) {
        uint64_t v;
        memcpy(&v, src, 8);
        if (swap) v = Swap64(v);
        memcpy(dst, &v, 8);
      }
      return dst;
    // Unknown kinds fall through to a raw copy of count * size bytes.
    case ynw_conv_byte:
    default:
      memmove(dst, src, static_cast<size_t>(count) * size);
      return dst + static_cast<size_t>(count) * size;
  }
}

// Writer: values go out in the writer's label.

NdrWriter::NdrWriter(void* buf, uint32_t capacity, uint32_t drep)
    : m_buf(static_cast<uint8_t*>(buf)), m_cap(capacity) {
  YNWR1_InitData();
  // 0xFFFFFFFF means "use the process's local label" as set by YNWR1_SetLocalDrep.
  m_drep = drep == 0xFFFFFFFFu ? YNWR1_StaticData.local_drep : drep;
}

uint8_t* NdrWriter::Room(uint32_t n) {
  // Comparing with m_cap - m_pos cannot overflow the way m_pos + n could. m_pos never passes
  // m_cap, because the status is raised before the position moves.
  if (n > m_cap - m_pos) ynw_raise(ynw_s_invalid_bound);
  uint8_t* p = m_buf + m_pos;
  m_pos += n;
  return p;
}

void NdrWriter::Align(uint32_t n) {
  // Alignment is measured from the start of the buffer, not from memory addresses. Example: at
  // m_pos 1 with n 4 the pad is 3; at m_pos 4 it is 0. Pad bytes are zeroed.
  uint32_t pad = (n - m_pos % n) % n;
  memset(Room(pad), 0, pad);
}

void NdrWriter::PutU8(uint8_t v) { *Room(1) = v; }

void NdrWriter::PutU16(uint16_t v) {
  Align(2);
  // The value is swapped only when the writer's label and the host differ in integer byte order.
  if (NeedSwap(m_drep)) v = Swap16(v);
  memcpy(Room(2), &v, 2);
}

void NdrWriter::PutU32(uint32_t v) {
  Align(4);
  if (NeedSwap(m_drep)) v = Swap32(v);
  memcpy(Room(4), &v, 4);
}

void NdrWriter::PutU64(uint64_t v) {
  Align(8);
  if (NeedSwap(m_drep)) v = Swap64(v);
  memcpy(Room(8), &v, 8);
}

void NdrWriter::PutF32(float v) { PutU32(std::bit_cast<uint32_t>(v)); }
void NdrWriter::PutF64(double v) { PutU64(std::bit_cast<uint64_t>(v)); }

void NdrWriter::PutChars(const char* s, uint32_t n) {
  // Room reserves the space first, then the characters are translated from native into the
  // writer's character set directly into it.
  YNWR1_TranslateChars(YNWR1_NativeDrep(), m_drep, reinterpret_cast<const uint8_t*>(s), Room(n), n);
}

void NdrWriter::PutBytes(const void* p, uint32_t n) { memcpy(Room(n), p, n); }

void NdrWriter::PutString(const std::string& s, uint32_t max) {
  // The length travels as a u16, so 0xFFFF is a hard cap. Both checks raise before any byte is
  // written.
  if (s.size() > max || s.size() > 0xFFFF) ynw_raise(ynw_s_string_too_long);
  // Layout: an aligned u16 length, the characters, then a NUL byte that the length does not count.
  PutU16(static_cast<uint16_t>(s.size()));
  PutChars(s.data(), static_cast<uint32_t>(s.size()));
  PutU8(0);
}

void NdrWriter::PutCounted(const void* p, uint32_t count, uint32_t max) {
  // Layout: u16 maximum, u16 count, then count raw bytes. A maximum above 0xFFFF cannot travel in
  // its u16.
  if (count > max || max > 0xFFFF) ynw_raise(ynw_s_invalid_bound);
  PutU16(static_cast<uint16_t>(max));
  PutU16(static_cast<uint16_t>(count));
  PutBytes(p, count);
}

// Reader: every length is checked against the body before use.

NdrReader::NdrReader(const void* body, uint32_t len, uint32_t sender_drep)
    : m_body(static_cast<const uint8_t*>(body)), m_len(len), m_drep(sender_drep) {
  YNWR1_InitData();
  // The swap decision is made once from the sender's label and applies to every Get.
  m_swap = NeedSwap(sender_drep);
}

const uint8_t* NdrReader::Take(uint32_t n) {
  // Same overflow-free form as Room; m_pos never passes m_len.
  if (n > m_len - m_pos) ynw_raise(ynw_s_invalid_bound);
  const uint8_t* p = m_body + m_pos;
  m_pos += n;
  return p;
}

// Padding is skipped without checking that it is zero, but it must lie inside the body.
void NdrReader::Align(uint32_t n) { Take((n - m_pos % n) % n); }

uint8_t NdrReader::GetU8() { return *Take(1); }

uint16_t NdrReader::GetU16() {
  Align(2);
  uint16_t v;
  memcpy(&v, Take(2), 2);
  return m_swap ? Swap16(v) : v;
}

uint32_t NdrReader::GetU32() {
  Align(4);
  uint32_t v;
  memcpy(&v, Take(4), 4);
  return m_swap ? Swap32(v) : v;
}

uint64_t NdrReader::GetU64() {
  Align(8);
  uint64_t v;
  memcpy(&v, Take(8), 8);
  return m_swap ? Swap64(v) : v;
}

float NdrReader::GetF32() { return std::bit_cast<float>(GetU32()); }
double NdrReader::GetF64() { return std::bit_cast<double>(GetU64()); }

std::string NdrReader::GetChars(uint32_t n) {
  const uint8_t* p = Take(n);
  std::string s(n, '\0');
  // The characters are translated from the sender's character set into the native one.
  YNWR1_TranslateChars(m_drep, YNWR1_NativeDrep(), p, reinterpret_cast<uint8_t*>(s.data()), n);
  return s;
}

void NdrReader::GetBytes(void* p, uint32_t n) { memcpy(p, Take(n), n); }

std::string NdrReader::GetString(uint32_t max) {
  // The length is checked against max before anything is taken. Take still checks it against what
  // is left of the body.
  uint16_t n = GetU16();
  if (n > max) ynw_raise(ynw_s_invalid_bound);
  std::string s = GetChars(n);
  if (GetU8() != 0) ynw_raise(ynw_s_invalid_bound);  // the terminator must be where the length says
  return s;
}

uint32_t NdrReader::GetCounted(void* p, uint32_t cap, uint32_t max) {
  uint16_t sentMax = GetU16();
  uint16_t count = GetU16();
  // The count must fit the transmitted maximum, the receiver's maximum and the caller's buffer
  // capacity. The transmitted maximum itself is not compared with max.
  if (count > sentMax || count > max || count > cap) ynw_raise(ynw_s_invalid_bound);
  GetBytes(p, count);
  return count;
}
