/*
 * Turns MESSAGE command text into a fixed-width MessageRow and keeps such rows in a bounded list.
 * ParseMessage tokenizes on semicolons. A first token without '=' switches to the positional form
 * severity;category;message. Otherwise each keyword=value is matched, ignoring case, against a
 * table of field offsets and copied blank padded, and bare tokens after a message value are
 * appended to it with their semicolon. StoreMessage copies a row into the list and recycles the
 * oldest row's memory once the list holds its maximum. CheckForUMCSitname tests a name for a
 * trailing run of 16 digits.
 */
#include "agent/messaging/proxy/ygtpmsg.h"

#include <ctype.h>
#include <stdlib.h>
#include <string.h>

#include <string>

#include "agent/messaging/proxy/internal/ygtptrc.h"
#include "agent/messaging/ygtbuffd.h"
#include "agent/messaging/ygtbustr.h"
#include "runtime/yrs/bss1.h"

RAS1_UNIT("ygtpmsg");

using namespace agtproxy::internal;

namespace {

// One keyword of the text form: where its field sits in MessageRow and how wide it is.
struct Keyword {
  const char* name;
  size_t offset;
  size_t width;
};

const Keyword kKeywords[] = {
    {"originnode", offsetof(MessageRow, originnode), sizeof(MessageRow::originnode)},
    {"sitname", offsetof(MessageRow, sitname), sizeof(MessageRow::sitname)},
    {"table", offsetof(MessageRow, table), sizeof(MessageRow::table)},
    {"severity", offsetof(MessageRow, severity), sizeof(MessageRow::severity)},
    {"category", offsetof(MessageRow, category), sizeof(MessageRow::category)},
    {"timestamp", offsetof(MessageRow, timestamp), sizeof(MessageRow::timestamp)},
    {"message", offsetof(MessageRow, message), sizeof(MessageRow::message)},
};

// History length used when the setting is not a positive number.
constexpr int kDefaultHistory = 25;
constexpr size_t kSeverityWidth = 16;
constexpr size_t kCategoryWidth = 16;
constexpr size_t kMessageWidth = 256;

void FreeRow(void* r) { free(r); }

char* Field(MessageRow* row, const Keyword& k) { return reinterpret_cast<char*>(row) + k.offset; }

// Values are cut at the field width and the rest is filled with blanks, so "B" in the 16-byte
// severity field becomes B followed by 15 spaces.
void CopyPadded(char* field, size_t width, const char* value, size_t len) {
  if (len > width) len = width;
  memcpy(field, value, len);
  memset(field + len, ' ', width - len);
}

// Unpadded copy of the positional form: the rest of the field stays as it was.
void CopyPlain(char* field, size_t width, const char* value, size_t len) { memcpy(field, value, len < width ? len : width); }

// Splits on the first two semicolons only, so "5;cat;the text" gives severity 5, category cat and
// message "the text". With one semicolon there is no category, with none the whole text is the
// message, and later semicolons stay in the message.
void ParsePositional(const std::string& text, MessageRow* row) {
  size_t first = text.find(';');
  if (first == std::string::npos) {
    CopyPlain(row->message, kMessageWidth, text.data(), text.size());
    return;
  }
  size_t second = text.find(';', first + 1);
  std::string a = text.substr(0, first);
  if (second == std::string::npos) {
    std::string msg = text.substr(first + 1);
    CopyPlain(row->severity, kSeverityWidth, a.data(), a.size());
    CopyPlain(row->message, kMessageWidth, msg.data(), msg.size());
    return;
  }
  std::string b = text.substr(first + 1, second - first - 1);
  std::string msg = text.substr(second + 1);
  CopyPlain(row->severity, kSeverityWidth, a.data(), a.size());
  CopyPlain(row->category, kCategoryWidth, b.data(), b.size());
  CopyPlain(row->message, kMessageWidth, msg.data(), msg.size());
}

}  // namespace

// The list has no destroy function of its own: the store takes the oldest row off the head
// to reuse it, and the destructor frees what is left.
MessageList::MessageList() : LinkedList(static_cast<void (*)(void*)>(nullptr)) {
  const char* v = BSS1_GetEnv("VXAGF_MAX_MESG_HIST", "25");
  // atoi gives 0 for text that is not a number, and the check below turns that into the default.
  _maximum = v ? atoi(v) : kDefaultHistory;
  // A list that may hold no row cannot keep the latest one: such a setting keeps the default.
  if (_maximum <= 0) _maximum = kDefaultHistory;
}

// Rows were allocated with malloc by StoreMessage and the list has no destroy function, so each
// row is freed here.
MessageList::~MessageList() {
  while (void* row = RemoveFirst()) FreeRow(row);
}

int ParseMessage(char* text, MessageRow* row) {
  RAS1_ENTRY("ParseMessage");
  if (!text || !row) return 0;
  const std::string original(text);
  char* cursor = text;
  int remaining = static_cast<int>(strlen(text));
  char* token = nullptr;
  int tokenLength = 0;
  bool first = true;
  char* continuation = nullptr;
  // The tokenizer works in the caller's buffer, which is why the original text is copied back
  // before each return.
  while (BSS1_Tokenize(&cursor, &remaining, &token, &tokenLength, ";") == 0) {
    std::string tok(token, static_cast<size_t>(tokenLength));
    size_t eq = tok.find('=');
    if (eq == std::string::npos) {
      // Only a first token without '=' selects the positional form; later ones are continuations
      // or errors.
      if (first) {
        // The positional form takes the whole text.
        strcpy(text, original.c_str());
        ParsePositional(original, row);
        return 0;
      }
      if (continuation) {
        // A bare token after a message value belongs to that message. The trailing blanks are
        // skipped, then ";" and the token are written there, cut at 256 bytes. For "message=a;b",
        // token b lands at offset 1, giving "a;b".
        size_t end = kMessageWidth;
        while (end > 0 && continuation[end - 1] == ' ') --end;
        std::string piece = ";" + tok;
        size_t room = kMessageWidth - end;
        memcpy(continuation + end, piece.data(), piece.size() < room ? piece.size() : room);
      } else {
        RAS1_LINE(kError, "Invalid format in token %s, ignoring...", tok.c_str());
      }
      first = false;
      continue;
    }
    first = false;
    std::string key = tok.substr(0, eq);
    std::string value = tok.substr(eq + 1);
    const Keyword* found = nullptr;
    for (const Keyword& k : kKeywords)
      if (AGF_CaseCompare(key.c_str(), k.name) == 0) found = &k;
    if (!found) {
      RAS1_LINE(kError, "Unknown keyword %s, continuing...", key.c_str());
      continuation = nullptr;
      continue;
    }
    CopyPadded(Field(row, *found), found->width, value.data(), value.size());
    // Only the message keyword lets later bare tokens continue it.
    continuation = strcmp(found->name, "message") == 0 ? row->message : nullptr;
  }
  strcpy(text, original.c_str());
  return 0;
}

int StoreMessage(MessageList* list, const MessageRow* row) {
  RAS1_ENTRY("StoreMessage");
  MessageRow* slot;
  // Below the maximum a new row is allocated. At the maximum, the oldest row is taken off the head
  // and its memory is reused for the new copy.
  if (list->NumEntries() < list->Maximum()) {
    slot = static_cast<MessageRow*>(malloc(sizeof(MessageRow)));
    if (!slot) return VXAGF_NO_MEMORY;
  } else {
    slot = static_cast<MessageRow*>(list->RemoveFirst());
    if (!slot) return VXAGF_NO_MEMORY;
  }
  memcpy(slot, row, sizeof(MessageRow));
  int st = list->AppendEntry(slot);
  if (st != 0) {
    free(slot);
    return st;
  }
  // The flag is tested once, so the nine trace lines are skipped entirely when flow tracing is
  // off.
  if (RAS1__flags & kFlow) {
    RAS1_LINE(kFlow, "Adding msg data row @%p to list:", static_cast<void*>(slot));
    RAS1_LINE(kFlow, "\t\t{\n");
    RAS1_LINE(kFlow, "\t\toriginnode=\"%.32s\"\n", slot->originnode);
    RAS1_LINE(kFlow, "\t\tsitname=\"%.32s\"\n", slot->sitname);
    RAS1_LINE(kFlow, "\t\ttable=\"%.20s\"\n", slot->table);
    RAS1_LINE(kFlow, "\t\tseverity=\"%.16s\"\n", slot->severity);
    RAS1_LINE(kFlow, "\t\tcategory=\"%.16s\"\n", slot->category);
    RAS1_LINE(kFlow, "\t\ttimestamp=\"%.16s\"\n", slot->timestamp);
    RAS1_LINE(kFlow, "\t\tmessage=\"%.256s\"\n", slot->message);
    RAS1_LINE(kFlow, "\t\t}\n");
  }
  return 0;
}

int CheckForUMCSitname(const char* name) {
  RAS1_ENTRY("CheckForUMCSitname");
  if (!name) {
    RAS1_LINE(kDetail, "Input sitname is null.");
    return 0;
  }
  RAS1_LINE(kFlow, "Input sitname is \"%s\" @%p", name, static_cast<const void*>(name));
  // The length is capped at 39. "ABCD1234567890123456" has length 20, so indices 4 to 19 must all
  // be digits.
  size_t len = strnlen(name, 39);
  if (len < 16) return 0;
  for (size_t i = len - 16; i < len; ++i)
    if (!isdigit(static_cast<unsigned char>(name[i]))) return 0;
  RAS1_LINE(kDetail, "Detected UMConsole situation:\"%s\"", name);
  return 1;
}
