/*
 * Checks the channel helpers on fixed cases: how cursor-list texts split into names, how function
 * codes and wait settings are read, the exact bytes of a built request, and which hand-made
 * records the checker refuses. Records are copied into buffers of exactly their own size, so a
 * sanitizer would catch any read past them.
 */
#include "diagnostics/pipetest/channel.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <string>
#include <vector>

#include "diagnostics/collector/collector.h"
#include "tests/support/scoped.h"

namespace {

// Collects the names next_cursor_name yields until it returns 0; each one arrives NUL-terminated
// in the 12-byte buffer.
std::vector<std::string> Names(const char* text) {
  std::vector<std::string> out;
  char name[kCursorNameSize];
  while (next_cursor_name(&text, name) > 0) out.emplace_back(name);
  return out;
}

// Spaces and commas both separate names, and runs of them yield nothing. Case is kept, and a
// longer name goes on in pieces of 8: "ABCDEFGHIJKLMNOPQ" gives ABCDEFGH, IJKLMNOP and Q.
TEST(CursorList, NamesAreSplitAsTheCollectorExpects) {
  struct Row {
    const char* text;
    std::vector<std::string> names;
  } rows[] = {
      {" ,, ABCDEFGHIJ,K", {"ABCDEFGH", "IJ", "K"}},
      {"A,B", {"A", "B"}},
      {"cpu Disk,,", {"cpu", "Disk"}},
      {"", {}},
      {" , ,", {}},
      {"ABCDEFGH", {"ABCDEFGH"}},
      {"ABCDEFGHIJKLMNOPQ", {"ABCDEFGH", "IJKLMNOP", "Q"}},
  };
  for (const Row& r : rows) EXPECT_EQ(Names(r.text), r.names) << '"' << r.text << '"';
}

TEST(FunctionCodes, MatchWithoutRegardToCase) {
  EXPECT_EQ(comm_function("init"), kCommInit);
  EXPECT_EQ(comm_function("INITC"), kCommInitc);
  EXPECT_EQ(comm_function("Get"), kCommGet);
  EXPECT_EQ(comm_function("put"), kCommPut);
  EXPECT_EQ(comm_function("term"), kCommTerm);
  EXPECT_EQ(comm_function("shut"), kCommShut);
  EXPECT_EQ(comm_function("initsm"), kCommInitsm);
  EXPECT_EQ(comm_function("fetch"), kCommUnknown);
  EXPECT_EQ(comm_function(nullptr), kCommUnknown);
}

TEST(WaitTime, SettingsAndTheFirstInitHold) {
  struct Row {
    const char* value;
    uint32_t expected;
  } rows[] = {{nullptr, 45}, {"0", 45}, {"abc", 45}, {"12", 12}, {"", 45}, {"12x", 45}, {"99999999999", 45}};
  // A value that is unset, empty, zero, not wholly digits or past the uint32 range falls back to
  // the default of 45; only "12" is taken.
  for (const Row& r : rows) {
    vxtest::ScopedEnv env("WAIT_TIMEOUT", r.value);
    EXPECT_EQ(get_wait_value("WAIT_TIMEOUT", 45), r.expected) << (r.value ? r.value : "(unset)");
  }
  vxtest::ScopedEnv env("WAIT_TIMEOUT", "12");
  vxtest::ScopedEnv coll("COLL_WAIT_TIMEOUT", "3");
  // The first init fixes the wait at 12. The initc after it keeps 12 rather than taking the 3 in
  // COLL_WAIT_TIMEOUT.
  comm_set_wait(kCommInit);
  EXPECT_EQ(comm_wait_seconds(), 12u);
  comm_set_wait(kCommInitc);
  EXPECT_EQ(comm_wait_seconds(), 12u);
}

std::string Bytes(const data_request* r) { return std::string(reinterpret_cast<const char*>(r), r->total); }

TEST(DataRequest, BuiltByteExactAndReadBack) {
  char p1[] = "p1", empty[] = "", p3[] = "p333";
  char* params[kParamSlots] = {p1, empty, p3};
  // The empty second parameter is left out, so only p1 and p333 reach the record.
  data_request* r = make_data_request("CPU", "prb_x", params);
  ASSERT_NE(r, nullptr);
  // 23 bytes: a head of total 0x17 and name length 3, then CPU, prb_x with its NUL, p1 and p333
  // each with a NUL, and the two closing zeros.
  const std::string expected("\x17\x00\x03\x00" "CPU" "prb_x\0" "p1\0" "p333\0" "\0\0", 23);
  EXPECT_EQ(Bytes(r), expected);

  RequestView view;
  ASSERT_EQ(check_data_request(r, request_total(r), view), kStatusOk);
  EXPECT_EQ(std::string(view.cursor, view.cursor_len), "CPU");
  EXPECT_STREQ(view.requester, "prb_x");
  char* got[kParamSlots];
  read_request_params(r, view, got);
  // Reading back gives the stored texts in order. The two closing zero bytes follow as two empty
  // texts, and the slots after them are null.
  EXPECT_STREQ(got[0], "p1");
  EXPECT_STREQ(got[1], "p333");
  EXPECT_STREQ(got[2], "");
  EXPECT_STREQ(got[3], "");
  EXPECT_EQ(got[4], nullptr);
  coll_free(r, __FILE__, __LINE__, "r");
}

TEST(DataRequest, LimitsOfTheBuilder) {
  EXPECT_EQ(make_data_request("ABCDEFGHI", "prb_x", nullptr), nullptr);
  std::string requester(293 - 8, 'n');  // 8 + 285 + 7 = 300
  data_request* r = make_data_request("ABCDEFGH", requester.c_str(), nullptr);
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(request_total(r), 300);
  coll_free(r, __FILE__, __LINE__, "r");
  // One more character makes 301, which is past kRequestMax, so the builder refuses the record.
  requester += 'n';
  EXPECT_EQ(make_data_request("ABCDEFGH", requester.c_str(), nullptr), nullptr);
}

constexpr int kOwnLength = INT32_MIN;
// Writes the total and then the cursor-name length t, both in host order, followed by the body.
// The total is 4 plus the body length by default, else the given value cut to int16.
std::string Record(uint16_t t, const std::string& body, int total = kOwnLength) {
  std::string r(4, '\0');
  int16_t n = static_cast<int16_t>(total == kOwnLength ? 4 + static_cast<int>(body.size()) : total);
  std::memcpy(r.data(), &n, 2);
  std::memcpy(r.data() + 2, &t, 2);
  return r + body;
}

// Status 4 is kStatusPipeRead. "total 300" is 4 + 5 + 1 + 287 + 3 bytes and passes with an empty
// cursor name, while one more p makes 301. A requester whose NUL is the first closing zero is
// refused, as are bytes after the last NUL and records that do not end in two zeros.
TEST(DataRequest, HostileRecordsAreRefused) {
  struct Row {
    const char* name;
    std::string bytes;
    int status;
  } rows[] = {
      {"good", Record(3, std::string("CPUprb_a\0\0\0", 11)), 0},
      {"good with params", Record(1, std::string("Aprb_a\0x\0yy\0\0\0", 15)), 0},
      {"head only", std::string("\x04\x00\x00\x00", 4), 4},
      {"shorter than head", std::string("\x03\x00", 2), 4},
      {"total above what arrived", Record(3, std::string("CPUprb_a\0\0\0", 11), 40), 4},
      {"total below what arrived", Record(3, std::string("CPUprb_a\0\0\0", 11), 8), 4},
      {"negative total", Record(3, std::string("CPUprb_a\0\0\0", 11), -5), 4},
      {"total 301", Record(0, "prb_x" + std::string(1, '\0') + std::string(288, 'p') + std::string(3, '\0')), 4},
      {"total 300", Record(0, "prb_x" + std::string(1, '\0') + std::string(287, 'p') + std::string(3, '\0')), 0},
      {"cursor name 9", Record(9, std::string("ABCDEFGHIprb\0\0\0", 15)), 4},
      {"cursor name past the end", Record(8, std::string("ABC", 3)), 4},
      {"requester without NUL", Record(1, std::string("Aprb_aaaa", 9)), 4},
      {"requester NUL only in closing bytes", Record(1, std::string("Aprb_a\0\0", 8)), 4},
      {"requester of 100", Record(1, "A" + std::string(100, 'r') + std::string("\0\0\0", 3)), 4},
      {"parameter without NUL", Record(1, std::string("Aprb_a\0xyz\0\0z", 13)), 4},
      {"missing closing zeros", Record(1, std::string("Aprb_a\0xy\0z\0", 12)), 4},
  };
  for (const Row& r : rows) {
    std::vector<char> exact(r.bytes.begin(), r.bytes.end());
    RequestView view;
    EXPECT_EQ(check_data_request(exact.data(), exact.size(), view), r.status) << r.name;
  }
}

// The leaf must start with prb_ and have more after it, and it must sit directly under the prefix.
// It may hold no ".." anywhere, even between letters as in prb_a..b.
TEST(RequesterName, MustBeARequesterPipeUnderThePrefix) {
  struct Row {
    const char* name;
    const char* prefix;
    bool ok;
  } rows[] = {
      {"prb_SRV1_yqb_HOSTA_14153045_0001_pipe", nullptr, true},
      {"C:\\tmp\\sys\\prb_SRV1_14153045_0001_pipe", "C:\\tmp\\sys", true},
      {"C:\\tmp\\sys\\prb_x", "C:\\other", false},
      {"C:\\tmp\\sys\\..\\prb_x", "C:\\tmp\\sys", false},
      {"C:\\tmp\\sys\\sub\\prb_x", "C:\\tmp\\sys", false},
      {"prb_../x", nullptr, false},
      {"prb_a..b", nullptr, false},
      {"col_SRV1_pipe", nullptr, false},
      {"/etc/passwd", nullptr, false},
      {"prb_", nullptr, false},
  };
  for (const Row& r : rows) EXPECT_EQ(valid_requester_name(r.name, r.prefix), r.ok) << r.name;
}

// The corpus of the request fuzz target: what the reader accepts lies inside the bytes.
TEST(RequestCorpus, NothingIsReadOutsideTheRecord) {
  std::vector<std::string> corpus = {"", std::string(1, '\0'), std::string("\x05\x00\x00\x00\x00", 5),
                                     std::string("\x07\x00\x00\x00\x00\x00\x00", 7),
                                     std::string("\x07\x00\x08\x00\x00\x00\x00", 7),
                                     std::string("\x08\x00\x01\x00" "A\0\0\0", 8),
                                     Record(2, std::string("ABprb_x\0p\0q\0\0\0", 14))};
  // Every total from 0 to 39 is paired with 24 arrived bytes, so totals below, equal to and above
  // the real size all occur, with name lengths up to 0xFFFF.
  for (int total = 0; total < 40; ++total)
    for (uint16_t t : {0, 1, 8, 9, 0xFFFF}) corpus.push_back(Record(t, std::string(20, '\0'), total));
  for (const std::string& c : corpus) {
    std::vector<char> exact(c.begin(), c.end());
    RequestView view;
    if (check_data_request(exact.data(), exact.size(), view) != kStatusOk) continue;
    const char* end = exact.data() + exact.size();
    // The comparison is strict because the terminating NUL itself must lie inside the record.
    EXPECT_LT(view.requester + std::strlen(view.requester), end);
    char* params[kParamSlots];
    read_request_params(reinterpret_cast<data_request*>(exact.data()), view, params);
    for (char* p : params) {
      if (p) {
        EXPECT_LT(p + std::strlen(p), end);
      }
    }
  }
}

}  // namespace
