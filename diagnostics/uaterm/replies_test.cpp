// The readers of provider replies on a fixed corpus: well-formed replies, the edge cases that
// matter, and mutations of them; every one read without harm and within the block's bounds.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <stdio.h>
#include <string.h>

#include <random>
#include <string>
#include <vector>

#include "diagnostics/uaterm/internal/replies.h"
#include "diagnostics/uaterm/uaterm.h"
#include "platform/root.h"
#include "tests/support/test_root.h"

namespace {

// Builds an IPv4 sender address with its port in network order.
sockaddr_in From(const char* address, int port) {
  sockaddr_in a{};
  a.sin_family = AF_INET;
  inet_pton(AF_INET, address, &a.sin_addr);
  a.sin_port = htons(uint16_t(port));
  return a;
}

// Copies the text first because TakeDiscoveryReply splits its buffer in place.
bool Take(DPSB* dpsb, std::string text, const sockaddr_in& from) {
  return uaterm_internal::TakeDiscoveryReply(dpsb, text.data(), from);
}

// With the resolver off, the sender's dotted address becomes the host name. Slots are numbered
// from 1. A nonzero status, a missing or non-numeric DP type and a type of 12 make no slot.
TEST(DiscoveryReply, SlotsFromReplies) {
  vxtest::TestRoot root;
  platform::SetRootSetting(root.path(), "network", "resolver", "none");
  DPSB dpsb{};
  EXPECT_TRUE(Take(&dpsb, "0 6 7757 inst1", From("127.0.0.5", 7701)));
  EXPECT_EQ(dpsb.numDP, 1);
  EXPECT_EQ(dpsb.slot[1].DPtype, DP_ODBC);
  EXPECT_EQ(ntohs(dpsb.slot[1].address.sin_port), 7757);
  EXPECT_STREQ(dpsb.instanceName, "inst1");
  EXPECT_STREQ(dpsb.slot[1].hostName, "127.0.0.5");  // no name for it here: the dotted address
  EXPECT_FALSE(Take(&dpsb, "8 6", From("127.0.0.5", 7701)));
  EXPECT_FALSE(Take(&dpsb, "0", From("127.0.0.5", 7701)));
  EXPECT_FALSE(Take(&dpsb, "0 x", From("127.0.0.5", 7701)));
  EXPECT_FALSE(Take(&dpsb, "0 12", From("127.0.0.5", 7701)));
  // A port of 0 in the reply falls back to the sender's port, 7702 here, and a 40-character
  // instance name is cut to 23 characters.
  EXPECT_TRUE(Take(&dpsb, "0 8 0 " + std::string(40, 'i'), From("127.0.0.5", 7702)));
  EXPECT_EQ(ntohs(dpsb.slot[2].address.sin_port), 7702);  // port 0 is no port
  EXPECT_EQ(std::string(dpsb.instanceName), std::string(23, 'i'));
  EXPECT_EQ(dpsb.numDP, 2);
}

// 100 replies from distinct ports fill at most DPSB_SLOTS - 1 slots, since numbering starts at
// slot 1.
TEST(DiscoveryReply, AtMostSixtyThreeProviders) {
  vxtest::TestRoot root;
  platform::SetRootSetting(root.path(), "network", "resolver", "none");
  DPSB dpsb{};
  int taken = 0;
  for (int i = 0; i < 100; ++i) taken += Take(&dpsb, "0 9", From("127.0.0.1", 7700 + i));
  EXPECT_EQ(taken, DPSB_SLOTS - 1);
  EXPECT_EQ(dpsb.numDP, DPSB_SLOTS - 1);
}

// Captures PrintDefinition's output in memory.
std::string Listing(const char* reply) {
  char* buf = nullptr;
  size_t len = 0;
  FILE* out = open_memstream(&buf, &len);
  uaterm_internal::PrintDefinition(out, reply);
  fclose(out);
  std::string text(buf, len);
  free(buf);
  return text;
}

// After status and segment marker, kind 0 prints MetaFile, 1 Application, 2 a blank line and
// Group, 3 SOURCE, 4 an indented value, and 9 is skipped. A missing second value leaves a trailing
// space, and a bare status or an empty reply prints nothing.
TEST(DefinitionListing, KindsAndMissingValues) {
  EXPECT_EQ(Listing("0 1 0 MF1;1 App1;2 G1 K;3 FILE /x;4 Used N;9 skipped;1 App2"),
            "   MetaFile: MF1\n      Application: App1\n\n            Group: G1 K\n           SOURCE: FILE /x\n"
            "                            Used N\n      Application: App2\n");
  EXPECT_EQ(Listing("0 1 2 G1"), "\n            Group: G1 \n");
  EXPECT_EQ(Listing("0"), "");
  EXPECT_EQ(Listing(""), "");
}

// Mutations of good replies: flipped, dropped and repeated bytes, cut ends, long runs.
std::vector<std::string> Corpus() {
  const std::vector<std::string> seeds = {"0 6 7757 inst1", "0 1 0 MF1;1 App1;2 G1 K;3 FILE /x;4 Used N",
                                          "0 2 x", "7 3", "99", "0 1 a;", "3 c", std::string(1500, '9')};
  std::vector<std::string> corpus = seeds;
  // The fixed seed makes the corpus the same on every run.
  std::mt19937 rng(1047);
  // 3000 mutants of 1 to 6 edits each are added after the 8 seeds.
  for (int i = 0; i < 3000; ++i) {
    std::string s = seeds[rng() % seeds.size()];
    int edits = 1 + int(rng() % 6);
    // Editing stops once a string is empty, since positions are taken modulo its size.
    for (int e = 0; e < edits && !s.empty(); ++e) {
      size_t at = rng() % s.size();
      switch (rng() % 5) {
        case 0: s[at] = char(rng()); break;
        case 1: s.erase(at, 1 + rng() % 4); break;
        case 2: s.insert(at, std::string(1 + rng() % 300, char(rng()))); break;
        case 3: s.resize(at); break;
        default: s.insert(at, rng() % 2 ? ";" : " "); break;
      }
    }
    corpus.push_back(s);
  }
  return corpus;
}

TEST(RepliesCorpus, EveryMutationIsReadSafely) {
  vxtest::TestRoot root;
  platform::SetRootSetting(root.path(), "network", "resolver", "none");
  DPSB dpsb{};
  FILE* sink = fopen("/dev/null", "w");
  for (std::string text : Corpus()) {
    // Each text is treated as EBCDIC wire bytes and converted first, as replies arriving from the
    // network are.
    std::vector<unsigned char> wire(text.begin(), text.end());
    EbcdicToAscii(wire.data(), int(wire.size()), 0);
    std::string converted(wire.begin(), wire.end());
    uaterm_internal::PrintDefinition(sink, converted.c_str());
    // The block is reset once full, so later replies still exercise slot creation.
    if (dpsb.numDP >= DPSB_SLOTS - 1) dpsb = DPSB{};
    Take(&dpsb, converted, From("127.0.0.1", 7700));
    ASSERT_LE(dpsb.numDP, DPSB_SLOTS - 1);
    // Names must stay terminated within their fields whatever the input.
    ASSERT_LT(strnlen(dpsb.instanceName, DP_INSTANCE_NAME_SIZE), size_t(DP_INSTANCE_NAME_SIZE));
    for (int i = 1; i <= dpsb.numDP; ++i)
      ASSERT_LT(strnlen(dpsb.slot[i].hostName, DP_HOST_NAME_SIZE), size_t(DP_HOST_NAME_SIZE));
  }
  fclose(sink);
}

}  // namespace
