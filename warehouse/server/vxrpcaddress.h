// Communication addresses of an export server and ordered lists of them.
//
// VXRPCAddress holds one socket address of the RPC runtime with its family, port and text
// (host[port]); VXRPCAddressList keeps them in the order they were added. The export server
// fills a list from its listen sockets, the export client from ";"-separated address texts.
//
//   VXRPCAddressList* list = CreateSocketList();
//   char text[] = "ip:#127.0.0.1[34543];ip.pipe:#127.0.0.1[4097]";
//   list->AddUsingAddressList(text, 1);
//   VXRPCAddress* cursor = nullptr; socket__addr_t* sa; uint32_t len; int fam; char* name;
//   while (list->GetNextSocket(&cursor, &sa, &len, &fam, &name) == 0) { ... }
#pragma once

#include <cstdint>

#include "runtime/ynw/socket.h"

// Statuses these classes return; the numbers are those of the warehouse proxy's status codes.
constexpr int VXRPC_Success = 0;
constexpr int VXRPC_InvalidParameter = 1;
constexpr int VXRPC_NoMemory = 3;
constexpr int VXRPC_InternalError = 4;
constexpr int VXRPC_EndOfData = 18;

// Host of the well-known exporter address (also the default of YWP_WELLKNOWNHOSTNAME).
constexpr const char* VXRPC_WellKnownHostName = "localhost";
constexpr int VXRPC_WellKnownIPPort = 34543;
constexpr int VXRPC_WellKnownIPPipePort = 4097;
// Room GetWellKnownExporterAddress needs in its buffer (both families with their ports).
constexpr int VXRPC_WellKnownAddressMax = 128;

class VXRPCAddressList;

class VXRPCAddress {
 public:
  static constexpr int kNameMax = 100;  // with the terminator

  VXRPCAddress(const socket__addr_t* address, uint32_t length);
  // name: family:host[port]; with createSocket the socket address is made from it.
  VXRPCAddress(const char* name, int createSocket);
  VXRPCAddress(const VXRPCAddress&) = delete;
  VXRPCAddress& operator=(const VXRPCAddress&) = delete;

  int getFamily() const { return static_cast<int>(m_family); }
  socket__addr_t* getSocketAddress() { return &m_sockAddr; }
  uint32_t getLength() const { return m_addrLength; }
  uint32_t getPort() const { return m_port; }
  char* getName() { return m_name; }
  short isValid() const { return m_valid; }

 private:
  friend class VXRPCAddressList;
  VXRPCAddress();  // the list's sentinel

  uint32_t m_family = 0;
  uint32_t m_port = 0;
  uint32_t m_addrLength = 0;
  socket__addr_t m_sockAddr{};
  char m_name[kNameMax] = {};
  VXRPCAddress* m_next = nullptr;
  VXRPCAddress* m_prev = nullptr;
  int16_t m_valid = 0;
};

class VXRPCAddressList {
 public:
  VXRPCAddressList();
  ~VXRPCAddressList();
  VXRPCAddressList(const VXRPCAddressList&) = delete;
  VXRPCAddressList& operator=(const VXRPCAddressList&) = delete;

  int AddSocket(const socket__addr_t* address, uint32_t length);
  // text is split at ";" in place, so it must be writable.
  int AddUsingAddressList(char* text, int createSocket);
  // Removes the entry whose socket-address block is this very block.
  int RemoveSocket(const socket__addr_t* address);
  int GetNextSocket(VXRPCAddress** cursor, socket__addr_t** address, uint32_t* length, int* family,
                    char** name);
  // "name;name;..." into buffer; 18 when not every name fitted.
  int BuildAddressList(char* buffer, int capacity);
  // The well-known exporter address of every valid family; buffer of VXRPC_WellKnownAddressMax.
  int GetWellKnownExporterAddress(char* buffer);
  void PrintList();
  uint32_t getCount() const { return m_count; }

 private:
  void Append(VXRPCAddress* entry);

  VXRPCAddress m_sentinel;  // head is m_sentinel.m_next, tail m_sentinel.m_prev
  uint32_t m_count = 0;
};

// A new empty list, or null when it cannot be allocated.
VXRPCAddressList* CreateSocketList();
