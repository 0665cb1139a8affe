// The fuzz target's checks over a small corpus: well-formed requests of every operation and
// registration files, cut at every few bytes and in both byte orders, as the fuzzer starts.
#include <gtest/gtest.h>

#include <functional>

#include <string>
#include <vector>

#include "runtime/ynw/ndr.h"
#include "tests/support/scoped.h"
#include "tests/support/temp_dir.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

namespace {

// Prefixes the mode byte and the order byte that the fuzz target reads. Bit 0 of order picks the
// writer's integer order and bit 1 the character set, so order 3 is little-endian EBCDIC.
std::string Body(uint8_t mode, uint8_t order, const std::function<void(NdrWriter&)>& fill) {
  std::vector<uint8_t> b(4096);
  NdrWriter w(b.data(), uint32_t(b.size()), order & 1 ? ynw_drep_int_little : ynw_drep_int_big);
  fill(w);
  return std::string(1, char(mode)) + std::string(1, char(order)) +
         std::string(reinterpret_cast<char*>(b.data()), w.Size());
}

TEST(ProxyInterfaceCorpus, StubsConversionAndRegistrationFileSurvive) {
  vxtest::TempDir root;
  // Points the registration-file seed at a temporary directory instead of /tmp.
  vxtest::ScopedEnv fuzzRoot("VX_FUZZ_ROOT", root.path().c_str());
  std::vector<std::string> seeds;
  for (uint8_t order : {0, 1, 3}) {
    // Mode 0 is a registration: node and affinity under maxima 127 and 45, then port, version and
    // capabilities.
    seeds.push_back(Body(0, order, [](NdrWriter& w) {
      w.PutString("node", 127);
      w.PutString("aff", 45);
      w.PutU32(5000);
      w.PutU32(2);
      w.PutU32(4);
    }));
    seeds.push_back(Body(1, order, [](NdrWriter& w) {
      w.PutU32(1);
      w.PutU32(2);
      w.PutU32(0);
    }));
    seeds.push_back(Body(2, order, [](NdrWriter& w) {
      w.PutU32(1);
      w.PutU32(2);
      w.PutU16(2);
      for (uint32_t v : {0u, 1u, 100u, 5u, 0u}) w.PutU32(v);
      w.PutU16(1);
      std::vector<uint8_t> block(512, 'r');
      w.PutBytes(block.data(), 512);
    }));
    // Mode 3 has fixed fields of 33, 45, 9, 11 and 2 characters, as kThruNodeSize, kAffinitySize,
    // kProductSize, kVersionTextSize and kRegFlagSize, around a counted list.
    seeds.push_back(Body(3, order, [](NdrWriter& w) {
      char fixed[45] = "thru";
      w.PutChars(fixed, 33);
      w.PutU16(5);
      w.PutCounted("a,b,c", 6, 6);
      w.PutChars(fixed, 45);
      w.PutChars(fixed, 9);
      w.PutChars(fixed, 11);
      w.PutChars("Y", 2);
    }));
    // A maximum of 60000 exercises the cap at kNodeLookupMax.
    seeds.push_back(Body(4, order, [](NdrWriter& w) {
      w.PutU32(0);
      w.PutString("", 127);
      w.PutString("", 127);
      char aff[45] = {};
      w.PutChars(aff, 45);
      w.PutU32(0);
      w.PutU16(60000);
    }));
  }
  // Mode 5, little-endian: sourceLength is 0x02 % 64 + 1 = 3. The triplet 05 08 04 gives types[5]
  // = 480, length 8, offset 4, and the 'x' bytes fill the rest of the ten columns.
  seeds.push_back(std::string("\5\1") + std::string("\x02\x04\x00\x05\x08\x04\x07\x02\x0a") + std::string(64, 'x'));
  seeds.push_back(std::string("\6\0") + "*\r\n1\r\nnode\r\naff\r\n2\r\n5\r\nip:#127.0.0.1[5000]\r\n*\r\n2\r\ns\r\n\r\n0\r\n0\r\nnode\r\nP\r\nV\r\n");
  std::vector<std::string> corpus;
  // Cuts at 2, 5, 8, ... always keep the two selector bytes; the whole seed appears only when its
  // body length is a multiple of three.
  for (const std::string& s : seeds)
    for (size_t cut = 2; cut <= s.size(); cut += 3) corpus.push_back(s.substr(0, cut));
  for (const std::string& input : corpus)
    EXPECT_EQ(LLVMFuzzerTestOneInput(reinterpret_cast<const uint8_t*>(input.data()), input.size()), 0);
}

}  // namespace
