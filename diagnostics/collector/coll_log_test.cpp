// The message log: headers and texts byte for byte, the short form, where messages go.
#include <gtest/gtest.h>

#include "diagnostics/collector/internal/coll_test_fixture.h"

namespace {

// OpenFile sets COLL_NUMOUTBAK to 0, so each open starts msg.out empty without leaving backups.
class CollLog : public CollTest {
 protected:
  void OpenFile() {
    Set("COLL_NUMOUTBAK", "0");
    std::filesystem::create_directories(m_root.Drive('C') / "log");
    // ASSERT here stops only this helper, not the calling test.
    ASSERT_NE(coll_open_outfile("C:\\log\\msg.out"), nullptr);
  }
  std::string Written() { return FileText("C:\\log\\msg.out"); }
};

// One long-form call. slot6 drives the context debug switch, and result is the expected return
// when nothing is written.
struct LongCase {
  const char* name;
  const char* context;
  const char* source;
  int line;
  const char* options;
  const char* id;
  bool slot6;
  int result;
  const char* expected;
};

// The expected times assume that the fixture's clock reads 22:13:20. The cases cover these rules:
// "tTP" turns off time and position, "i-" drops the message with 0, "H3" with slot 3 off returns
// 1, and 'A' shows as 'I'.
TEST_F(CollLog, LongFormHeadersAndTexts) {
  const LongCase cases[] = {
      {"example uen0021", nullptr, "D:\\src\\yqbutil.c", 1690, "t", "uen0021", false, 0,
       "UEN0021T (221320) YQBUTIL(1690) 'MAXREADSZ_ERRORLOG' not set, using default of 20480000\r\n"},
      {"level letter alone", nullptr, "yqbutil.c", 3, "tTP", "uen0021", false, 0, "UEN0021T 'MAXREADSZ_ERRORLOG' not set, using default of 20480000\r\n"},
      {"dropped", nullptr, "a.c", 1, "i-", "abc0001", false, 0, ""},
      {"leading dot", nullptr, nullptr, 0, "i", ".abc", false, 0, "ABCI 'MAXREADSZ_ERRORLOG' not set, using default of 20480000\r\n"},
      {"case kept", nullptr, "src/Mod.cpp", 8, "iu", "abc0003", false, 0,
       "abc0003I Mod(8) 'MAXREADSZ_ERRORLOG' not set, using default of 20480000\r\n"},
      {"context with slot 6", "ctx", "m.c", 7, "wP", "xyz0002", true, 0,
       "XYZ0002W ctx 'MAXREADSZ_ERRORLOG' not set, using default of 20480000\r\n"},
      {"context without slot 6", "ctx", "m.c", 7, "wP", "xyz0002", false, 0,
       "XYZ0002W 'MAXREADSZ_ERRORLOG' not set, using default of 20480000\r\n"},
      {"no options is T", nullptr, nullptr, 0, nullptr, "abc0004", false, 0,
       "ABC0004T (221320) 'MAXREADSZ_ERRORLOG' not set, using default of 20480000\r\n"},
      {"no id, no header", nullptr, "m.c", 1, "e", nullptr, false, 0, "'MAXREADSZ_ERRORLOG' not set, using default of 20480000\r\n"},
      {"blank id, no header", nullptr, "m.c", 1, "i", " abc", false, 0, "'MAXREADSZ_ERRORLOG' not set, using default of 20480000\r\n"},
      {"dash level, no header", nullptr, "m.c", 1, "-", "abc0005", false, 0, "'MAXREADSZ_ERRORLOG' not set, using default of 20480000\r\n"},
      {"H3 off", nullptr, nullptr, 0, "H3", "abc0006", false, 1, ""},
      {"A shows I", nullptr, nullptr, 0, "aP", "abc0007", false, 0, "ABC0007I 'MAXREADSZ_ERRORLOG' not set, using default of 20480000\r\n"},
  };
  for (const LongCase& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case starts with fresh state, so the file, the wrap counters and the debug switches
    // from the previous case cannot carry over.
    coll_internal::ResetState();
    OpenFile();
    coll_debug().debug_levels[kCollDebugContext] = c.slot6 ? 1 : 0;
    int n = coll_log_message(c.context, c.source, c.line, c.options, c.id, "'%s' not set, using default of %d\n",
                             "MAXREADSZ_ERRORLOG", 20480000);
    std::string expected = c.expected;
    EXPECT_EQ(Written(), expected);
    // When nothing is written, the expected return comes from the case's result field.
    int chars = expected.empty() ? c.result : int(expected.size()) - 1;  // CR added on disk
    EXPECT_EQ(n, chars);
  }
}

// 'H' checks the general slot and "H3" checks slot 3, so turning on slot 3 lets only the "H3"
// message through.
TEST_F(CollLog, DebugSlotsGateHMessages) {
  OpenFile();
  EXPECT_EQ(coll_log_message(nullptr, nullptr, 0, "H", "abc0001", "general"), 1);
  EXPECT_EQ(coll_log_message(nullptr, nullptr, 0, "H3", "abc0002", "env"), 1);
  coll_debug().debug_levels[3] = 1;
  coll_log_message(nullptr, nullptr, 0, "H3", "abc0002", "env");
  EXPECT_EQ(coll_log_message(nullptr, nullptr, 0, "H", "abc0001", "general"), 1);
  EXPECT_EQ(Written(), "ABC0002T (221320) env\r\n");
}

// The "%s" with "" case writes a double space, because vsnprintf returns 0 and the mark itself
// begins with a space after "ABC0002I ". The '-' level has no header, and its 8000 characters are
// cut to 7000.
TEST_F(CollLog, TextsGetANewlineAndAFormattingFailureItsMark) {
  OpenFile();
  coll_log_message(nullptr, nullptr, 0, "iP", "abc0001", "no newline");
  coll_log_message(nullptr, nullptr, 0, "iP", "abc0002", "%s", "");
  std::string big(8000, 'x');
  coll_log_message(nullptr, nullptr, 0, "-", "abc0003", "%s", big.c_str());
  std::string w = Written();
  const std::string head = "ABC0001I no newline\r\nABC0002I  *** vsprintf error **** \r\n";
  EXPECT_EQ(w.substr(0, head.size()), head);
  EXPECT_TRUE(w.substr(head.size()) == std::string(7000, 'x') + "\r\n") << w.size();
}

// Short-form headers always carry the time. The ".abc" id is written bare and runs straight into
// the text. 'h' is gated by the general slot, and 5000 characters are cut to 4000.
TEST_F(CollLog, ShortForm) {
  OpenFile();
  coll_log_short('i', "abc0001", "hello %d\n", 5);
  coll_log_short('i', ".abc", "plain\n");
  EXPECT_EQ(coll_log_short('h', "abc0002", "gated\n"), 1);
  coll_log_short('w', "ssm0001", "%s", std::string(5000, 'y').c_str());
  std::string w = Written();
  const std::string head = "ABC0001I (221320) hello 5\r\nabcplain\r\nSSM0001W (221320) ";
  EXPECT_EQ(w.substr(0, head.size()), head);
  EXPECT_TRUE(w.substr(head.size()) == std::string(4000, 'y') + "\r\n") << w.size();
}

// With no file open, '@' returns 0 and sets the prefix. 'i' goes to standard output behind the
// prefix. 'e' echoes, so it skips standard output, reaches standard error without the prefix and
// returns 1.
TEST_F(CollLog, WithoutAFileMessagesGoToStandardOutputOrOnlyToStandardError) {
  ::testing::internal::CaptureStdout();
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(coll_log_message(nullptr, nullptr, 0, "@", "pfx> ", nullptr), 0);
  coll_log_message(nullptr, nullptr, 0, "iP", "abc0001", "to stdout\n");
  EXPECT_EQ(coll_log_message(nullptr, nullptr, 0, "eP", "abc0002", "to stderr\n"), 1);
  coll_log_short('i', "abc0003", "short\n");
  std::fflush(stdout);
  std::string out = ::testing::internal::GetCapturedStdout();
  std::string err = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(out, "pfx> ABC0001I to stdout\npfx> ABC0003I (221320) short\n");
  EXPECT_EQ(err, "ABC0002E to stderr\n");
}

// 'e' echoes by default, 'l' turns echo on for an 'i' message, and 'L' turns it off for an 'e'
// message. The file receives all three lines.
TEST_F(CollLog, ErrorsAreEchoedToStandardError) {
  OpenFile();
  ::testing::internal::CaptureStderr();
  coll_log_message(nullptr, "x.c", 4, "e", "abc0001", "failed\n");
  coll_log_message(nullptr, "x.c", 5, "il", "abc0002", "also\n");
  coll_log_message(nullptr, "x.c", 6, "eL", "abc0003", "no echo\n");
  std::string err = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(err, "ABC0001E X(4) failed\nABC0002I X(5) also\n");
  EXPECT_EQ(Written(), "ABC0001E X(4) failed\r\nABC0002I X(5) also\r\nABC0003E X(6) no echo\r\n");
}

}  // namespace
