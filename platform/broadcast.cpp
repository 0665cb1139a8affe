/*
 * Appends one line per broadcast message to broadcast.log under the local root and reads those
 * lines back. If the log cannot be opened, the message is dropped without an error.
 */
#include "platform/broadcast.h"

#include <cstdio>

#include "platform/file.h"
#include "platform/root.h"

namespace platform {

namespace {

std::string LogFile() { return (LocalRoot() / "broadcast.log").string(); }

}  // namespace

void RecordBroadcast(UINT message, std::string_view text) {
  char head[16];
  std::snprintf(head, sizeof head, "0x%04X ", message & 0xFFFFu);
  std::string line = head;
  // Line breaks become blanks so that each record stays one line for ReadTextLines.
  for (char c : text) line += (c == '\r' || c == '\n') ? ' ' : c;
  File f;
  if (f.OpenAppend(LogFile()) == ERROR_SUCCESS) f.WriteLine(line);
}

std::vector<std::string> RecordedBroadcasts() {
  std::vector<std::string> lines;
  ReadTextLines(LogFile(), lines);
  return lines;
}

}  // namespace platform
