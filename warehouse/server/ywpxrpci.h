// The export RPC interfaces: YWP_EXPORT (client to export server: create a request, send
// its rows in buffers, ask what the server offers, destroy it) and YWP_EXPORT_CALLBACK
// (server to client: the final status of a request). Both ends' stubs live here, so the
// export server and the export client marshal with the same code.
//
//   // client
//   YWP_VarChar* node = YWP_VarChar_new("node1");
//   uint32_t req = 0, st = 0;
//   YWP_CreateExportRequest_V101(h, 7, YWP_EXPORT_ODBC, 2, 0, 0, 0, 0, cols, rowLen, node, notify, empty,
//                                empty, table, route, list, empty, &req, &st);   // raises on failure
//   // server
//   rpc__register_mgr(&uuid__nil, &YWP_EXPORT_v100_s_ifspec, YWP_EXPORT_v100_server_epv(), &managers, &st);
//
// Received texts, lists and buffers are checked against their counts and the limits below;
// a count above its maximum ends the call with the invalid-bound fault (0x1C000007), any
// other malformed argument is answered with VXX_ParmDataLengthError and no manager runs.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "runtime/ynw/rpc.h"

constexpr uint32_t YWP_EXPORT_VERSION = 100;
constexpr uint16_t YWP_EXPORT_WELLKNOWN_IP_PORT = 34543;
constexpr uint16_t YWP_SERVER_VERSION = 101;

// Export types of a create request.
constexpr uint16_t YWP_EXPORT_EMAIL = 1;
constexpr uint16_t YWP_EXPORT_ODBC = 2;
constexpr uint16_t YWP_EXPORT_QDNEMAIL = 6;

// Operations.
constexpr uint32_t YWP_OP_CREATE = 0;
constexpr uint32_t YWP_OP_SENDDATA = 1;
constexpr uint32_t YWP_OP_DESTROY = 2;
constexpr uint32_t YWP_OP_QUERY = 3;
constexpr uint32_t YWP_OP_CREATE_V101 = 4;
constexpr uint32_t YWP_OP_POSTSTATUS = 0;

// Limits of received data.
constexpr int YWP_PROPERTY_NAME_MAX = 32;       // version-100 entries
constexpr int YWP_PROPERTY_V101_NAME_MAX = 64;  // version-101 entries
constexpr int32_t YWP_SENDBUFF_MAX_ROWS = 32767;
constexpr uint32_t YWP_SENDBUFF_MAX_BYTES = 65535;
constexpr uint32_t YWP_SENDBUFF_LAST = 0x80000000u;  // flags: last buffer of the request
constexpr int YWP_ROUTE_PARMS = 8;

extern const rpc__if_spec_t YWP_EXPORT_v100_s_ifspec;
extern const rpc__if_spec_t YWP_EXPORT_CALLBACK_v100_s_ifspec;

// A text: its length (without the NUL; -1 for an empty array), the characters and a NUL.
struct YWP_VarChar {
  int32_t length;
  char text[4];  // length + 1 characters in the allocation
};
// A record for s (n characters; n = -1 makes the empty array), from malloc; YWP_VarChar_free.
YWP_VarChar* YWP_VarChar_new(const char* s, int32_t n = -2);
void YWP_VarChar_free(YWP_VarChar* v);

struct YWP_Property {
  int16_t type;        // data-source type code
  int16_t length;      // bytes in a row
  int16_t nameLength;  // meaningful characters of name
  char name[YWP_PROPERTY_NAME_MAX];
};
struct YWP_PropertyList {
  int32_t lastIndex;   // entries - 1
  YWP_Property entries[1];
};
struct YWP_Property_V101 {
  int16_t type;
  int16_t length;
  int16_t scale;
  int16_t precision;
  int32_t reserved1;
  int32_t reserved2;
  int16_t nameLength;
  char name[YWP_PROPERTY_V101_NAME_MAX];
};
struct YWP_PropertyList_V101 {
  int32_t lastIndex;
  YWP_Property_V101 entries[1];
};
// Lists of count entries (zero-filled, lastIndex set), from malloc; free with free().
YWP_PropertyList* YWP_PropertyList_new(int count);
YWP_PropertyList_V101* YWP_PropertyList_V101_new(int count);

struct YWP_SendBuff {
  uint32_t reserved0[5];
  uint32_t flags;
  uint32_t reserved5;
  uint32_t reserved6;
  uint32_t requestHandle;
  int32_t rowCount;
  uint32_t lastByteIndex;  // bytes - 1
  uint32_t sizeIndex;      // bytes - 1
  unsigned char* data;
};

// --- YWP_EXPORT ---

// The manager routines a server registers (argument order of the wire).
struct YWP_EXPORT_v100_epv_t {
  uint32_t (*YWP_CreateExportRequest)(handle_t h, uint32_t clientHandle, uint16_t exportType, uint16_t format,
                                      uint32_t reserved1, uint32_t reserved2, uint16_t reserved3,
                                      uint16_t reserved4, uint16_t columnCount, uint16_t rowLength,
                                      YWP_VarChar* originNode, YWP_VarChar* notifySocket, YWP_VarChar* reserved5,
                                      YWP_VarChar* reserved6, YWP_VarChar* tableName,
                                      YWP_VarChar* route[YWP_ROUTE_PARMS], YWP_PropertyList* properties,
                                      YWP_VarChar* reserved7, uint32_t* requestHandle, uint32_t* status);
  uint32_t (*YWP_SendData)(handle_t h, YWP_SendBuff* buffer, uint32_t* status);
  uint32_t (*YWP_DestroyExportRequest)(handle_t h, uint32_t requestHandle, uint32_t* status);
  uint32_t (*YWP_QueryServerInfo)(handle_t h, uint16_t* version, uint32_t* info1, uint32_t* info2,
                                  uint32_t* info3, YWP_VarChar** text, uint32_t* status);
  uint32_t (*YWP_CreateExportRequest_V101)(handle_t h, uint32_t clientHandle, uint16_t exportType,
                                           uint16_t format, uint32_t reserved1, uint32_t reserved2,
                                           uint16_t reserved3, uint16_t reserved4, uint16_t columnCount,
                                           uint16_t rowLength, YWP_VarChar* originNode, YWP_VarChar* notifySocket,
                                           YWP_VarChar* reserved5, YWP_VarChar* reserved6, YWP_VarChar* tableName,
                                           YWP_VarChar* route[YWP_ROUTE_PARMS], YWP_PropertyList_V101* properties,
                                           YWP_VarChar* reserved7, uint32_t* requestHandle, uint32_t* status);
};

// The server-stub vector to hand to rpc__register_mgr with the managers.
const rpc__server_stub_t* YWP_EXPORT_v100_server_epv();

// Client stubs. Null texts travel as empty ones; runtime and transport failures and
// faults of the server stubs are raised through the fault frames.
uint32_t YWP_CreateExportRequest(handle_t h, uint32_t clientHandle, uint16_t exportType, uint16_t format,
                                 uint32_t reserved1, uint32_t reserved2, uint16_t reserved3, uint16_t reserved4,
                                 uint16_t columnCount, uint16_t rowLength, const YWP_VarChar* originNode,
                                 const YWP_VarChar* notifySocket, const YWP_VarChar* reserved5,
                                 const YWP_VarChar* reserved6, const YWP_VarChar* tableName,
                                 const YWP_VarChar* const route[YWP_ROUTE_PARMS], const YWP_PropertyList* properties,
                                 const YWP_VarChar* reserved7, uint32_t* requestHandle, uint32_t* status);
uint32_t YWP_CreateExportRequest_V101(handle_t h, uint32_t clientHandle, uint16_t exportType, uint16_t format,
                                      uint32_t reserved1, uint32_t reserved2, uint16_t reserved3,
                                      uint16_t reserved4, uint16_t columnCount, uint16_t rowLength,
                                      const YWP_VarChar* originNode, const YWP_VarChar* notifySocket,
                                      const YWP_VarChar* reserved5, const YWP_VarChar* reserved6,
                                      const YWP_VarChar* tableName, const YWP_VarChar* const route[YWP_ROUTE_PARMS],
                                      const YWP_PropertyList_V101* properties, const YWP_VarChar* reserved7,
                                      uint32_t* requestHandle, uint32_t* status);
uint32_t YWP_SendData(handle_t h, const YWP_SendBuff* buffer, uint32_t* status);
uint32_t YWP_DestroyExportRequest(handle_t h, uint32_t requestHandle, uint32_t* status);
// *text is replaced by the server's text (YWP_VarChar_free it).
uint32_t YWP_QueryServerInfo(handle_t h, uint16_t* version, uint32_t* info1, uint32_t* info2, uint32_t* info3,
                             YWP_VarChar** text, uint32_t* status);

// --- YWP_EXPORT_CALLBACK ---

struct YWP_EXPORT_CALLBACK_v100_epv_t {
  uint32_t (*YWP_PostStatus)(handle_t h, uint32_t clientHandle, uint32_t selector, uint32_t info1, uint16_t info2,
                             uint16_t info3, uint32_t status, uint32_t info4, uint32_t info5, YWP_VarChar* text,
                             uint32_t* callStatus);
};
const rpc__server_stub_t* YWP_EXPORT_CALLBACK_v100_server_epv();

// The client stub, fetched once through the callback vector (what the server calls).
uint32_t YWP_PostStatus(handle_t h, uint32_t clientHandle, uint32_t selector, uint32_t info1, uint16_t info2,
                        uint16_t info3, uint32_t status, uint32_t info4, uint32_t info5, const YWP_VarChar* text,
                        uint32_t* callStatus);

// --- the send buffer's row conversion (server) ---

// One column of a request's rows, as the server described it.
struct YWP_ColumnLayout {
  int16_t dsDataType;
  uint16_t rowOffset;
  uint16_t length;
  bool excluded;  // carried through unchanged
};
// The server's view of a request for the conversion: its row length and columns, with one
// use of the request held until release(ref). False for an unknown handle.
struct YWP_RequestResolver {
  bool (*resolve)(uint32_t requestHandle, int* rowLength, const YWP_ColumnLayout** columns, int* count,
                  void** ref);
  void (*release)(void* ref);
};
void YWP_SetRequestResolver(const YWP_RequestResolver& resolver);

// Builds the presented buffer from the transmitted data (bytes = lastByteIndex + 1),
// converting each row when the sender's representation differs. 0, or
// VXX_ParmDataLengthError when rows, bytes and the request's row length disagree, or
// VXX_NoMemory. The presented data are released with YWP_SendBuff_free.
int YWP_SendBuff_from_xmit_rep(const unsigned char* bytes, uint32_t senderDrep, YWP_SendBuff* presented);
void YWP_SendBuff_free(YWP_SendBuff* presented);
// Converts one column: len bytes of type dsDataType from src into *dst, which then stands
// len bytes further on. Returns 0.
int translate_input_output(uint32_t senderDrep, int16_t dsDataType, const unsigned char* src, int len,
                           unsigned char** dst);
