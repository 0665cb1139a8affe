// The agent framework's log: a line with a message id, its text and the function that wrote
// it. Lines go to the trace (unit "ygt"); a test can collect them with a capture sink.
//
//   VXAGF_insert_log("YWP001", "12 records received from \"n1\" and inserted into \"T\"", "logStatus");
//
//   ygt::LogCapture log;        // while it lives, every line is kept
//   ... export ...
//   EXPECT_EQ(log.Entries().at(0).messageId, "YWP001");
#pragma once

#include <string>
#include <vector>

extern "C" {
// 0; 1 when the message id or the text is null (nothing is written).
int VXAGF_insert_log(const char* messageId, const char* text, const char* functionName);
}

namespace ygt {

struct LogEntry {
  std::string messageId;
  std::string text;
  std::string functionName;
};

class LogCapture {
 public:
  LogCapture();
  ~LogCapture();
  LogCapture(const LogCapture&) = delete;
  LogCapture& operator=(const LogCapture&) = delete;
  std::vector<LogEntry> Entries() const;
};

}  // namespace ygt
