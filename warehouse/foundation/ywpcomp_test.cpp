/*
 * Exercises VXCompression end to end: round trips of repetitive data, refusals with result 3 for
 * input that would not shrink, result 4 for wrong lengths and damaged or cut streams, a fixed
 * decoder corpus fed through the same entry as the libFuzzer target, and an installed lha tool
 * reading streams wrapped in a level-0 archive. Compress and Expand wrap compressBuffer and
 * decompressBuffer, and Compress also checks that the bytes after the stream are zeroed. Random
 * and Repetitive use fixed seeds, so every run sees the same data.
 */
#include "warehouse/foundation/ywpcomp.h"

#include "runtime/yrs/ras1.h"
#include "tests/support/files.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/wait.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<unsigned char>;

// Each byte is the low 8 bits of one 32-bit draw; the same seed and n always give the same bytes.
Bytes Random(size_t n, unsigned seed) {
  std::mt19937 rng(seed);
  Bytes b(n);
  for (auto& c : b) c = static_cast<unsigned char>(rng());
  return b;
}

// Picks whole words from a set of five at random, so the data has a small alphabet and many
// repeats inside the 4096-byte dictionary; the last word is cut short at n. With the fixed seed,
// Repetitive(5000) is a prefix of Repetitive(1 << 20).
Bytes Repetitive(size_t n) {
  Bytes b(n);
  const char* words[] = {"CPUTAB ", "WRITETIME ", "1051005224307000 ", "SAMPLES ", "value=42 "};
  std::mt19937 rng(7);
  size_t i = 0;
  while (i < n) {
    const char* w = words[rng() % 5];
    for (const char* p = w; *p && i < n; ++p) b[i++] = static_cast<unsigned char>(*p);
  }
  return b;
}

// Compresses in place; the stream on success, empty when the coder refused (result 3).
Bytes Compress(const Bytes& in, int* rc) {
  // A copy is needed because compressBuffer overwrites the buffer with the stream.
  Bytes buffer = in;
  long length = 0;
  *rc = VXCompression().compressBuffer(buffer.data(), static_cast<long>(buffer.size()), &length);
  if (*rc != 0) return {};
  for (size_t i = length; i < buffer.size(); ++i) EXPECT_EQ(buffer[i], 0) << "padding at " << i;
  buffer.resize(length);
  return buffer;
}

int Expand(const Bytes& stream, size_t length, Bytes* out) {
  // Filling with 0xEE means any byte the decoder leaves unwritten differs from the expected data,
  // so the comparison in the caller catches it.
  Bytes buffer(length, 0xEE);
  std::copy(stream.begin(), stream.end(), buffer.begin());
  int rc = VXCompression().decompressBuffer(buffer.data(), static_cast<long>(length), static_cast<long>(stream.size()));
  *out = buffer;
  return rc;
}

TEST(Compression, RoundTrips) {
  struct Case {
    const char* name;
    Bytes data;
  } cases[] = {
      {"one repeated byte", Bytes(100000, 'A')},
      {"1 MB repetitive", Repetitive(1 << 20)},
      {"text with a long period", Repetitive(5000)},
  };
  for (const auto& c : cases) {
    int rc;
    Bytes stream = Compress(c.data, &rc);
    ASSERT_EQ(rc, 0) << c.name;
    // Each case must shrink to less than half its size, e.g. under 50000 bytes for the 100000-byte
    // run of 'A'.
    EXPECT_LT(stream.size(), c.data.size() / 2) << c.name;
    Bytes back;
    ASSERT_EQ(Expand(stream, c.data.size(), &back), 0) << c.name;
    EXPECT_EQ(back, c.data) << c.name;
  }
}

TEST(Compression, EmptyShortAndIncompressibleInput) {
  unsigned char none[1] = {0};
  long length = 99;
  // Empty input succeeds with a zero-length stream; the one-byte array only supplies a valid
  // pointer.
  EXPECT_EQ(VXCompression().compressBuffer(none, 0, &length), 0);
  EXPECT_EQ(length, 0);

  // The smallest stream takes 7 bytes, so anything shorter cannot shrink.
  for (Bytes in : {Bytes{'x'}, Bytes{'a', 'b', 'c', 'd', 'e', 'f'}, Random(1 << 20, 1)}) {
    Bytes buffer = in;
    // -1 is a sentinel: result 3 must leave *compressedLength as it was.
    length = -1;
    EXPECT_EQ(VXCompression().compressBuffer(buffer.data(), static_cast<long>(buffer.size()), &length), 3);
    EXPECT_EQ(buffer, in) << "an incompressible buffer stays as it was";
    EXPECT_EQ(length, -1);
  }
}

TEST(Compression, OneByteAndRandomRoundTripBetweenBuffers) {
  VXCompression coder;
  for (Bytes in : {Bytes{'q'}, Random(1 << 20, 2)}) {
    // The destination is larger than the input, so a plain copy of the input fits in it.
    Bytes stream(in.size() + 64 + in.size() / 8);
    long written = 0;
    // Between buffers the coder still refuses to grow the data; the destination then holds a copy.
    int rc = coder.cxBuf2BufCompress(in.data(), stream.data(), static_cast<long>(in.size()), &written);
    ASSERT_EQ(rc, 3);
    EXPECT_TRUE(std::equal(in.begin(), in.end(), stream.begin()));
  }
}

TEST(Compression, CorruptedStreamsAreRefused) {
  yrs::TraceCapture quiet;
  Bytes data = Repetitive(20000);
  int rc;
  Bytes stream = Compress(data, &rc);
  ASSERT_EQ(rc, 0);
  Bytes out;
  // A wrong length, a stream longer than its buffer, damaged tables and a cut stream.
  EXPECT_EQ(Expand(stream, data.size() + 1, &out), 4);
  Bytes tooLong = stream;
  // The stream claims one byte more than its buffer holds.
  EXPECT_EQ(VXCompression().decompressBuffer(tooLong.data(), static_cast<long>(tooLong.size()) - 1,
                                             static_cast<long>(tooLong.size())), 4);
  std::mt19937 rng(3);
  int refused = 0;
  for (int trial = 0; trial < 200; ++trial) {
    Bytes bad = stream;
    // Flips four random bits among bytes 2 to 41, near the start of the stream; the same bit may
    // be flipped twice and so restored.
    for (int k = 0; k < 4; ++k) bad[2 + rng() % 40] ^= static_cast<unsigned char>(1u << (rng() % 8));
    Bytes buffer(data.size(), 0);
    std::copy(bad.begin(), bad.end(), buffer.begin());
    // The snapshot lets the test check that a refusal writes nothing.
    Bytes before = buffer;
    int r = VXCompression().decompressBuffer(buffer.data(), static_cast<long>(data.size()), static_cast<long>(bad.size()));
    EXPECT_TRUE(r == 0 || r == 4);
    if (r == 4) {
      ++refused;
      EXPECT_EQ(buffer, before) << "a refused stream leaves the buffer untouched";
    }
  }
  // More than half of the 200 damaged streams must be refused, not merely decoded into something
  // else.
  EXPECT_GT(refused, 100);
  Bytes zeros(64, 0);
  // 64 zero bytes as a stream that claims to expand to 1000 bytes.
  EXPECT_EQ(Expand(zeros, 1000, &out), 4) << "a block of 0 codes";
}

// Fixed corpus for the decoder: hand-made and mutated streams, each refused or decoded
// within bounds (the libFuzzer target feeds the same entry with random streams).
int FuzzOne(const unsigned char* data, size_t size);
TEST(Compression, DecoderFixedCorpus) {
  yrs::TraceCapture quiet;
  std::mt19937 rng(11);
  Bytes seed;
  {
    int rc;
    seed = Compress(Repetitive(3000), &rc);
    ASSERT_EQ(rc, 0);
  }
  for (int i = 0; i < 3000; ++i) {
    // Every third input is random with fewer than 300 bytes; the others are the real stream with 1
    // to 7 bytes overwritten and then cut to a random length, possibly 0.
    Bytes b = i % 3 == 0 ? Random(rng() % 300, rng()) : seed;
    if (i % 3) {
      for (int k = 0; k < 1 + i % 7; ++k) b[rng() % b.size()] = static_cast<unsigned char>(rng());
      b.resize(rng() % (b.size() + 1));
    }
    FuzzOne(b.data(), b.size());
  }
}

int FuzzOne(const unsigned char* data, size_t size) {
  if (size < 2) return 0;
  // The first two bytes, low byte first, plus one give the expected length of 1 to 65536; e.g.
  // 0x10, 0x00 gives 17.
  long length = (data[0] | (data[1] << 8)) + 1;
  // The buffer holds at least size bytes so the copy of data[2..size) fits, and at least length
  // bytes for the output.
  Bytes buffer(static_cast<size_t>(length) > size ? length : size, 0);
  std::copy(data + 2, data + size, buffer.begin());
  // The stream length is capped at the expected length; e.g. size 302 and length 17 give clen 17,
  // so the decoder is never told the stream is longer than its buffer.
  long clen = std::min<long>(static_cast<long>(size) - 2, length);
  int rc = VXCompression().decompressBuffer(buffer.data(), length, clen);
  EXPECT_TRUE(rc == 0 || rc == 4);
  return 0;
}

// --- the real LHA-style tool ---

uint16_t Crc16(const unsigned char* p, size_t n) {
  // CRC-16 with the reflected polynomial 0xA001, starting from 0, processed bit by bit, low bit
  // first.
  uint16_t crc = 0;
  for (size_t i = 0; i < n; ++i) {
    crc ^= p[i];
    for (int k = 0; k < 8; ++k) crc = (crc & 1) ? static_cast<uint16_t>((crc >> 1) ^ 0xA001) : static_cast<uint16_t>(crc >> 1);
  }
  return crc;
}

void Put32(Bytes& b, uint32_t v) {
  // Little-endian: the low byte goes first.
  for (int i = 0; i < 4; ++i) b.push_back(static_cast<unsigned char>(v >> (8 * i)));
}

// A level-0 archive of one member packed with the 4096-byte-dictionary method.
Bytes Archive(const std::string& name, const Bytes& original, const Bytes& stream) {
  // Header fields in level-0 order: method, packed size, original size, time stamp, attribute
  // 0x20, level, name length, name, then the CRC of the original data, low byte first.
  Bytes h;
  const char method[] = "-lh4-";
  h.insert(h.end(), method, method + 5);
  Put32(h, static_cast<uint32_t>(stream.size()));
  Put32(h, static_cast<uint32_t>(original.size()));
  Put32(h, 0x5A8C6000u);  // a DOS date and time
  h.push_back(0x20);
  h.push_back(0);  // level
  h.push_back(static_cast<unsigned char>(name.size()));
  h.insert(h.end(), name.begin(), name.end());
  uint16_t crc = Crc16(original.data(), original.size());
  h.push_back(static_cast<unsigned char>(crc));
  h.push_back(static_cast<unsigned char>(crc >> 8));
  // The header checksum is the byte sum of the header truncated to 8 bits; it goes in out[1] after
  // the header length in out[0].
  unsigned sum = 0;
  for (unsigned char c : h) sum += c;
  // One extra byte beyond header and stream stays 0 and marks the end of the archive.
  Bytes out(2 + h.size() + stream.size() + 1, 0);
  out[0] = static_cast<unsigned char>(h.size());
  out[1] = static_cast<unsigned char>(sum);
  std::copy(h.begin(), h.end(), out.begin() + 2);
  std::copy(stream.begin(), stream.end(), out.begin() + 2 + static_cast<long>(h.size()));
  return out;
}

std::string LhaPath() {
  for (const char* p : {"/usr/bin/lha", "/usr/local/bin/lha"})
    if (std::filesystem::exists(p)) return p;
  return {};
}

TEST(Compression, RealToolReadsWhatWeWrite) {
  std::string lha = LhaPath();
  // Without the tool the test is skipped rather than failed.
  if (lha.empty()) GTEST_SKIP() << "lha (package lhasa) is not installed";
  vxtest::TempDir tmp("ywpcomp");
  const std::filesystem::path& dir = tmp.path();
  // Real data: this test's own source and the system's word list or a library file.
  std::vector<std::pair<std::string, Bytes>> inputs;
  for (const char* path : {__FILE__, "/usr/include/stdio.h", "/etc/services"}) {
    // Files missing on this system are skipped; the assertion below still needs at least one of
    // them besides the two generated inputs.
    if (!std::filesystem::exists(path)) continue;
    std::string bytes = vxtest::ReadFile(path);
    inputs.emplace_back(std::filesystem::path(path).filename().string(), Bytes(bytes.begin(), bytes.end()));
  }
  inputs.emplace_back("repetitive.bin", Repetitive(1 << 20));
  inputs.emplace_back("run.bin", Bytes(70000, 'Z'));
  ASSERT_GE(inputs.size(), 3u);
  for (const auto& [name, data] : inputs) {
    int rc;
    Bytes stream = Compress(data, &rc);
    ASSERT_EQ(rc, 0) << name;
    std::filesystem::path archive = dir / (name + ".lzh");
    Bytes a = Archive(name, data, stream);
    vxtest::WriteFile(archive, std::string(a.begin(), a.end()));
    // "pq" extracts the member to standard output; output and errors go to files in the temporary
    // directory.
    std::string cmd = lha + " pq " + archive.string() + " > " + (dir / "out").string() + " 2> " + (dir / "err").string();
    int status = system(cmd.c_str());
    std::string outText = vxtest::ReadFile(dir / "out");
    Bytes got(outText.begin(), outText.end());
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << name;
    EXPECT_EQ(got.size(), data.size()) << name;
    EXPECT_TRUE(got == data) << name << ": the tool decoded something else";
    // The tool checks the member's CRC as well.
    std::string test = lha + " tq " + archive.string() + " > /dev/null 2>&1";
    EXPECT_EQ(system(test.c_str()), 0) << name;
  }
}

}  // namespace
