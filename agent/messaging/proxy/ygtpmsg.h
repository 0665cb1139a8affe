// Message rows: the keyword text of a "MESSAGE(" command turned into a fixed 388-byte row,
// kept in a bounded list of the latest rows.
//
//   MessageRow row;
//   char text[] = "severity=1;message=a;b";
//   ParseMessage(text, &row);                   // message "a;b", blank padded
//   MessageList list;                           // at most VXAGF_MAX_MESG_HIST rows (25)
//   StoreMessage(&list, &row);
#pragma once

#include <stdint.h>

#include "agent/messaging/ygtbulst.h"

constexpr int kMessageRowSize = 388;

struct MessageRow {
  char originnode[32];
  char sitname[32];
  char table[20];
  char severity[16];
  char category[16];
  char timestamp[16];
  char message[256];
};
static_assert(sizeof(MessageRow) == kMessageRowSize);

// The latest message rows, oldest first. Destroying the list frees every row.
class MessageList : public LinkedList {
 public:
  MessageList();
  ~MessageList() override;
  MessageList(const MessageList&) = delete;
  MessageList& operator=(const MessageList&) = delete;
  int Maximum() const { return _maximum; }

 private:
  int _maximum;
};

// Fills row from the keyword text (or its older positional form); text is changed while it
// is parsed and restored. Returns 0.
int ParseMessage(char* text, MessageRow* row);
// Appends a copy of row, reusing the oldest row at the maximum; the append status or
// 0x21020002.
int StoreMessage(MessageList* list, const MessageRow* row);
// 1 for a console situation name (at least 16 characters, the last 16 all digits), else 0.
int CheckForUMCSitname(const char* name);
