// Data representation: every packet carries its sender's label (integer format in the low
// 4 bits, characters in the next 4, floating point in bits 8-15); only the receiver
// converts. NdrWriter writes in the local label's form, NdrReader reads a sender's packet
// into native values, checking every length against the body.
//
//   NdrWriter w(buf, sizeof buf);
//   w.PutU32(7); w.PutString("node", 127);       // raises ynw_s_string_too_long above 127
//   NdrReader r(call->in, call->in_len, call->drep);
//   uint32_t v = r.GetU32(); std::string s = r.GetString(127);
#pragma once

#include <cstdint>
#include <string>

#include "runtime/ynw/types.h"

constexpr uint32_t ynw_drep_int_big = 0x0;
constexpr uint32_t ynw_drep_int_little = 0x1;
constexpr uint32_t ynw_drep_char_ascii = 0x00;
constexpr uint32_t ynw_drep_char_ebcdic = 0x10;
constexpr uint32_t ynw_drep_float_ieee = 0x000;
inline uint32_t ynw_drep_int(uint32_t d) { return d & 0xF; }
inline uint32_t ynw_drep_char(uint32_t d) { return d & 0xF0; }
inline uint32_t ynw_drep_float(uint32_t d) { return d & 0xFF00; }

// The local data representation and the two character tables.
struct YNWR1_StaticData_t {
  uint32_t local_drep;         // the label this process writes
  uint8_t ascii_to_ebcdic[256];
  uint8_t ebcdic_to_ascii[256];
};
extern YNWR1_StaticData_t YNWR1_StaticData;

// Once per process (later calls do nothing); every entry point calls it.
void YNWR1_InitData();
// The label of this machine.
uint32_t YNWR1_NativeDrep();
// Makes this process write another label (a sender of another kind, for tests).
void YNWR1_SetLocalDrep(uint32_t drep);

// Element classes of YNWR1_ConvertArray.
constexpr int ynw_conv_byte = 1;     // copied
constexpr int ynw_conv_char = 2;     // character set
constexpr int ynw_conv_int16 = 5;    // byte order
constexpr int ynw_conv_int32 = 7;
constexpr int ynw_conv_float32 = 12;
constexpr int ynw_conv_cstring = 13; // one NUL-terminated text of size bytes: characters up to the NUL
constexpr int ynw_conv_float64 = 14;

// Converts count elements of a class (size bytes each; only cstring and byte/char use
// size, the others have their own) from the sender's representation to the native one.
// Returns the destination position after the last element.
uint8_t* YNWR1_ConvertArray(uint32_t sender_drep, int kind, uint32_t count, uint32_t size,
                            const uint8_t* src, uint8_t* dst);

// Character translation of a buffer from one label's character set to another's.
void YNWR1_TranslateChars(uint32_t from_drep, uint32_t to_drep, const uint8_t* src, uint8_t* dst, size_t n);

class NdrWriter {
 public:
  NdrWriter(void* buf, uint32_t capacity, uint32_t drep = 0xFFFFFFFFu);
  void PutU8(uint8_t v);
  void PutU16(uint16_t v);
  void PutU32(uint32_t v);
  void PutU64(uint64_t v);
  void PutF32(float v);
  void PutF64(double v);
  // Characters in the writer's character set, no alignment.
  void PutChars(const char* s, uint32_t n);
  void PutBytes(const void* p, uint32_t n);
  // 16-bit length, the characters, a NUL; refuses a text longer than max.
  void PutString(const std::string& s, uint32_t max);
  // 16-bit maximum, 16-bit count, the bytes; refuses count above max.
  void PutCounted(const void* p, uint32_t count, uint32_t max);
  void Align(uint32_t n);
  uint32_t Size() const { return m_pos; }
  uint32_t Drep() const { return m_drep; }

 private:
  uint8_t* Room(uint32_t n);
  uint8_t* m_buf;
  uint32_t m_cap;
  uint32_t m_pos = 0;
  uint32_t m_drep;
};

class NdrReader {
 public:
  NdrReader(const void* body, uint32_t len, uint32_t sender_drep);
  uint8_t GetU8();
  uint16_t GetU16();
  uint32_t GetU32();
  uint64_t GetU64();
  float GetF32();
  double GetF64();
  // n characters translated to the native character set.
  std::string GetChars(uint32_t n);
  void GetBytes(void* p, uint32_t n);
  std::string GetString(uint32_t max);
  // Returns the count; the bytes go to p (capacity cap). Count above the transmitted
  // maximum, max or cap raises ynw_s_invalid_bound.
  uint32_t GetCounted(void* p, uint32_t cap, uint32_t max);
  void Align(uint32_t n);
  uint32_t Pos() const { return m_pos; }
  uint32_t Remaining() const { return m_len - m_pos; }
  bool Swap() const { return m_swap; }

 private:
  const uint8_t* Take(uint32_t n);
  const uint8_t* m_body;
  uint32_t m_len;
  uint32_t m_pos = 0;
  uint32_t m_drep;
  bool m_swap;
};
