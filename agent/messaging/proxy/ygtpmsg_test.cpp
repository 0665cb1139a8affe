// Message rows: the keyword parser, its positional form, the bounded store and console names.
#include "agent/messaging/proxy/ygtpmsg.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "tests/support/scoped.h"

namespace {

// Fields are not terminated, so each is read as exactly n bytes. Trim removes the blank padding so
// expected values can be written bare.
std::string Field(const char* p, size_t n) { return std::string(p, n); }
std::string Trim(std::string s) {
  while (!s.empty() && s.back() == ' ') s.pop_back();
  return s;
}

// Expected trimmed contents of four fields; an empty string means the field stayed blank.
struct Case {
  const char* name;
  const char* text;
  const char* severity;
  const char* category;
  const char* sitname;
  const char* message;
};

TEST(ParseMessage, Keywords) {
  const Case cases[] = {
      {"keywords", "category=A;severity=B;message=hello", "B", "A", "", "hello"},
      {"keywords ignore case", "SEVERITY=x;Message=m", "x", "", "", "m"},
      {"message keeps its semicolons", "severity=1;message=a;b", "1", "", "", "a;b"},
      {"value cut at the field", "sitname=1234567890123456789012345678901234567890", "", "", "12345678901234567890123456789012", ""},
      {"unknown keyword skipped", "colour=red;message=x", "", "", "", "x"},
      {"positional three parts", "5;cat;the text", "5", "cat", "", "the text"},
      {"positional two parts", "5;the text", "5", "", "", "the text"},
      {"positional one part", "just text", "", "", "", "just text"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MessageRow row;
    // Rows start blank because the positional form does not pad, and Trim must still see spaces
    // after those values.
    memset(&row, ' ', sizeof row);
    std::string text = c.text;
    ASSERT_EQ(ParseMessage(text.data(), &row), 0);
    // ParseMessage works in the buffer, so the text must come back as it was given.
    EXPECT_EQ(text, c.text) << "the text is restored";
    EXPECT_EQ(Trim(Field(row.severity, 16)), c.severity);
    EXPECT_EQ(Trim(Field(row.category, 16)), c.category);
    EXPECT_EQ(Trim(Field(row.sitname, 32)), c.sitname);
    EXPECT_EQ(Trim(Field(row.message, 256)), c.message);
  }
}

TEST(ParseMessage, KeywordFieldsAreBlankPadded) {
  MessageRow row;
  // Filling with z shows that keyword fields are blank padded while fields with no keyword are
  // left alone.
  memset(&row, 'z', sizeof row);
  char text[] = "severity=B";
  ParseMessage(text, &row);
  EXPECT_EQ(Field(row.severity, 16), "B               ");
  EXPECT_EQ(row.category[0], 'z');
}

TEST(StoreMessage, OldestRowIsReusedAtTheMaximum) {
  // A maximum of 2 makes the third store reuse the first row's memory.
  vxtest::ScopedEnv max("VXAGF_MAX_MESG_HIST", "2");
  MessageList list;
  ASSERT_EQ(list.Maximum(), 2);
  MessageRow rows[3];
  for (int i = 0; i < 3; ++i) {
    memset(&rows[i], ' ', sizeof rows[i]);
    rows[i].message[0] = static_cast<char>('1' + i);
  }
  ASSERT_EQ(StoreMessage(&list, &rows[0]), 0);
  void* first = list.First();
  ASSERT_EQ(StoreMessage(&list, &rows[1]), 0);
  ASSERT_EQ(StoreMessage(&list, &rows[2]), 0);
  ASSERT_EQ(list.NumEntries(), 2);
  auto* head = static_cast<MessageRow*>(list.RemoveFirst());
  auto* tail = static_cast<MessageRow*>(list.RemoveFirst());
  EXPECT_EQ(head->message[0], '2');
  EXPECT_EQ(tail->message[0], '3');
  EXPECT_EQ(static_cast<void*>(tail), first) << "the first row's memory holds the third";
  // Rows taken off the list belong to the caller; the list frees only what remains in it.
  free(head);
  free(tail);
}

TEST(CheckForUMCSitname, SixteenDigitsAtTheEnd) {
  EXPECT_EQ(CheckForUMCSitname("ABCD1234567890123456"), 1);
  EXPECT_EQ(CheckForUMCSitname("1234567890123456"), 1);
  // A twenty-character name with only its last fifteen characters digits fails, as does a bare
  // 15-digit name.
  EXPECT_EQ(CheckForUMCSitname("ABCDE123456789012345"), 0);  // 15 digits
  EXPECT_EQ(CheckForUMCSitname("123456789012345"), 0);
  EXPECT_EQ(CheckForUMCSitname(nullptr), 0);
}

}  // namespace
