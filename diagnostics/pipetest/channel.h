// The collector request channel: the records both ends hold, the function codes, and the
// reading and checking of a request.
//
// A requester asks a collector for the rows of named cursors; the same code serves both
// roles. Programs call YQBCOMM with a function code ("init", "get", ...) and read `status`
// and `message` from the anchor afterwards.
//
//   ipc_anchor* a = static_cast<ipc_anchor*>(YQBCOMM("init", nullptr, nullptr));
//   curs_list* c = static_cast<curs_list*>(YQBCOMM("get", a, "CPU, DISK"));
//   for (; c; c = c->next) use(c->name, c->rows, c->len, c->data);
//   YQBCOMM("term", a, nullptr);
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/handle.h"

// Sizes of the anchor's text fields; a text holds one character less.
constexpr size_t kCursorsSize = 100;
constexpr size_t kPipeNameSize = 100;
constexpr size_t kUniqueSize = 52;
constexpr size_t kMessageSize = 200;
constexpr size_t kParamSlots = 16;
constexpr size_t kCursorNameSize = 12;
constexpr size_t kCursorNameMax = 8;

// The longest request a collector takes.
constexpr int kRequestMax = 300;
constexpr int kRequestHead = 4;

// Anchor types.
constexpr char kAnchorProbe = 'P';
constexpr char kAnchorCollector = 'C';

// Function codes, by their place in the code table.
enum CommFunction : int32_t {
  kCommUnknown = 0,
  kCommInit = 1,
  kCommInitc = 2,
  kCommGet = 3,
  kCommPut = 4,
  kCommTerm = 5,
  kCommShut = 6,
  kCommInitsm = 7,
};
extern const char* const kCommCodes[];
constexpr int kCommCodeCount = 7;
// The index of a code text without regard to case, 0 when unknown.
int comm_function(const char* code);

// Statuses an anchor is left with.
constexpr int32_t kStatusOk = 0;
constexpr int32_t kStatusPipeOpenWrite = 3;
constexpr int32_t kStatusPipeRead = 4;
constexpr int32_t kStatusBadAnchorGet = 8;
constexpr int32_t kStatusShmTimeout = 20;
constexpr int32_t kStatusShmError = 21;

struct data_request;

struct pipe_list {
  pipe_list* next;
  int16_t len;
  char name[1];  // len bytes, not terminated
};

struct curs_list {
  curs_list* next;
  data_request* pipe_buf;
  pipe_list* pipes;
  char name[kCursorNameSize];
  int32_t rows;
  int32_t len;
  char* data;
};

struct ipc_anchor {
  char type;
  char cursors[kCursorsSize];
  HANDLE probe_pipe;
  HANDLE coll_pipe;
  char probe_pipe_name[kPipeNameSize];
  char coll_pipe_name[kPipeNameSize];
  char unique[kUniqueSize];
  struct curs_list* curs_list;  // the field keeps the name of its type
  int32_t status;
  char message[kMessageSize];
  char* params[kParamSlots];
};

// The request record is kept as its bytes: offset 0 total length (int16 LE), 2 cursor-name
// length (uint16 LE), the name, the requester name and its NUL, the parameters each with a
// NUL, two zero bytes. `bytes` runs to the total length.
struct data_request {
  int16_t total;
  uint16_t name_len;
  char bytes[1];
};

// Reading a request -----------------------------------------------------------------------

// Builds the record for one cursor (coll_malloc, zero-filled); null when the name is longer
// than 8 characters or the record would pass kRequestMax.
data_request* make_data_request(const char* cursor, const char* requester, char* const* params);
// The record's total length as a host number.
int request_total(const data_request* request);

// What a checked request holds; the pointers point into the record.
struct RequestView {
  const char* cursor = nullptr;
  int cursor_len = 0;
  const char* requester = nullptr;  // NUL-terminated inside the record
  const char* params = nullptr;     // first parameter text
  int params_len = 0;               // bytes from params to the end of the record
};
// Checks `size` bytes of a request: total equal to size, 4 to 300, cursor name at most 8,
// requester name ending inside the record and at most 99 characters, every parameter text
// ending inside the record. 0, or kStatusPipeRead with a reason in `why`.
int check_data_request(const void* bytes, size_t size, RequestView& view, std::string* why = nullptr);
// True when `name` has the form of a requester pipe of this computer: under `prefix_local`
// (when set) followed by "\", then "prb_" and a leaf without separators or "..".
bool valid_requester_name(const char* name, const char* prefix_local);
// Points `params` at the parameter texts of a checked record; the slots left are cleared.
void read_request_params(data_request* request, const RequestView& view, char** params);

// Cursor lists, anchors and waits ---------------------------------------------------------

// Copies the next name of a cursor-list text into `name` (12 bytes); its length, 0 when none
// is left. `*text` moves past the name.
int next_cursor_name(const char** text, char* name);
// Frees a list with everything its entries own.
void release_curs_list(curs_list* list);
// A requester's list for a cursor-list text: unless the text is the anchor's current one (and
// its list is there), the list is built anew, an entry with its request record per name.
// -1 when the text or a request does not fit (status `failStatus` and a message set), 1 when
// it was built, 0 when the current list stays.
int prepare_curs_list(ipc_anchor* anchor, const char* cursors, int32_t failStatus);
// Releases an anchor: its pipes, the file of its own pipe name, its list.
void free_comm(ipc_anchor* anchor);
// The unsigned value of an environment variable, else `fallback` (unset, not a number, 0).
uint32_t get_wait_value(const char* name, uint32_t fallback);
// The process-wide wait time in seconds: set by the first "init" or "initc".
uint32_t comm_wait_seconds();
void comm_set_wait(int function);
// Sets status and message of an anchor (message formatted printf-style, cut to its field).
void comm_fail(ipc_anchor* anchor, int32_t status, const char* format, ...);
