// Export-server addresses and address lists.
#include "warehouse/server/vxrpcaddress.h"

#include <cstdio>
#include <cstring>
#include <new>
#include <string>

#include "runtime/yrs/bss1.h"
#include "runtime/yrs/ras1.h"

// Builds export-server address entries and keeps them on a circular doubly linked list around a
// sentinel entry. An entry is made either from a socket-address block, which gives its family,
// port and a numeric "host[port]" name, or from a "family:host[port]" text, where the family is
// read from the part before the colon and, on request, the socket address is resolved from the
// text. Neither constructor throws; each clears m_valid instead, and the list adds only valid
// entries. The list owns its entries: Append links them at the tail, RemoveSocket and the
// destructor delete them, and GetNextSocket walks them with a cursor the caller holds.
// BuildAddressList turns the list back into ";"-separated text.
RAS1_UNIT("vxrpcaddr");

namespace {

void CopyName(char* dst, const char* src) {
  // snprintf truncates to kNameMax-1 characters and always writes a terminator, so a 150-character
  // name keeps 99.
  snprintf(dst, VXRPCAddress::kNameMax, "%s", src);
}

}  // namespace

// A sentinel linked to itself marks an empty list, and it is also the only node that ends every
// walk.
VXRPCAddress::VXRPCAddress() { m_next = m_prev = this; }

VXRPCAddress::VXRPCAddress(const socket__addr_t* address, uint32_t length) {
  RAS1_ENTRY("VXRPCAddress::VXRPCAddress");
  m_valid = 1;
  // A block longer than the runtime's is never copied.
  if (!address || length > socket__addr_max || length < sizeof(uint16_t)) {
    RAS1_LINE(RAS1_ERROR, "Socket address length %u is invalid", length);
    m_valid = 0;
    return;
  }
  m_addrLength = length;
  memcpy(&m_sockAddr, address, length);
  uint16_t family;
  // memcpy reads the family without assuming the block is aligned for a uint16_t.
  memcpy(&family, &m_sockAddr, sizeof family);
  m_family = family;
  char numeric[kNameMax];
  uint32_t nameLength = kNameMax, port = 0, status;
  socket__to_numeric_name(&m_sockAddr, m_addrLength, numeric, &nameLength, &port, &status);
  if (status != 0) {
    RAS1_LINE(RAS1_ERROR, "socket__to_numeric_name failed with status %x", status);
    m_valid = 0;
    return;
  }
  m_port = port;
  CopyName(m_name, (std::string(numeric) + "[" + std::to_string(port) + "]").c_str());
}

VXRPCAddress::VXRPCAddress(const char* name, int createSocket) {
  RAS1_ENTRY("VXRPCAddress::VXRPCAddress");
  m_valid = 1;
  // The length stays at the maximum when no socket address is resolved.
  m_addrLength = socket__addr_max;
  if (!name) {
    RAS1_LINE(RAS1_ERROR, "Input parm iName is NULL");
    m_valid = 0;
    return;
  }
  // The name is copied before any check, so even an invalid entry reports it through getName and
  // the trace.
  CopyName(m_name, name);
  const char* colon = strchr(name, ':');
  uint32_t status;
  if (!colon) {
    RAS1_LINE(RAS1_ERROR, "No family specified in address name <%s>", name);
    m_valid = 0;
  } else {
    uint16_t family = socket__family_from_name(name, static_cast<uint32_t>(colon - name), &status);
    if (status != 0) {
      RAS1_LINE(RAS1_ERROR, "socket__family_from_name failed for %s with status %x", name, status);
      m_valid = 0;
    } else if (!socket__valid_family(family, &status)) {
      m_valid = 0;
    } else {
      m_family = family;
    }
  }
  // Without createSocket the host and port are never parsed, so m_port stays 0 and a port such as
  // 99999 goes unchecked.
  if (createSocket && m_valid) {
    RAS1_LINE(RAS1_DETAIL, "Creating socket for <%s>", name);
    uint32_t length = socket__addr_max;
    socket__from_name(socket__unspec, name, static_cast<uint32_t>(strlen(name)), 0, &m_sockAddr, &length, &status);
    if (status != 0) {
      RAS1_LINE(RAS1_ERROR, "socket__from_name failed for %s, status=%x", name, status);
      m_valid = 0;
    } else {
      m_addrLength = length;
      // The port is read back from the resolved block rather than parsed from the text.
      m_port = socket__inq_port(&m_sockAddr, m_addrLength, &status);
      if (status != 0) {
        m_port = 0;
        RAS1_LINE(RAS1_ERROR, "socket__inq_port failed for address %s, status=%x", name, status);
        m_valid = 0;
      }
    }
  }
  // Every failed path above ends in this one summary line.
  if (!m_valid) RAS1_LINE(RAS1_ERROR, "Address object for %s has been invalidated.", name);
}

VXRPCAddressList::VXRPCAddressList() = default;

VXRPCAddressList::~VXRPCAddressList() {
  // Only linked entries are deleted; the sentinel is a member and is destroyed with the list.
  VXRPCAddress* e = m_sentinel.m_next;
  while (e != &m_sentinel) {
    VXRPCAddress* next = e->m_next;
    delete e;
    e = next;
  }
}

void VXRPCAddressList::Append(VXRPCAddress* entry) {
  // The new entry's links are set before its neighbours point at it; on an empty list
  // m_sentinel.m_prev is the sentinel itself, so the entry becomes both head and tail.
  entry->m_prev = m_sentinel.m_prev;
  entry->m_next = &m_sentinel;
  m_sentinel.m_prev->m_next = entry;
  m_sentinel.m_prev = entry;
  ++m_count;
}

int VXRPCAddressList::AddSocket(const socket__addr_t* address, uint32_t length) {
  RAS1_ENTRY("VXRPCAddressList::AddSocket");
  // nothrow new turns an allocation failure into VXRPC_NoMemory instead of an exception.
  auto* entry = new (std::nothrow) VXRPCAddress(address, length);
  if (!entry) {
    RAS1_LINE(RAS1_ERROR, "Can't allocate VXRPCAddress object");
    return VXRPC_NoMemory;
  }
  if (!entry->isValid()) {
    RAS1_LINE(RAS1_ERROR, "VXRPCAddress object is invalid. Unable to add to list.");
    // A rejected entry is deleted and m_count is left unchanged.
    delete entry;
    return VXRPC_InternalError;
  }
  Append(entry);
  return VXRPC_Success;
}

int VXRPCAddressList::AddUsingAddressList(char* text, int createSocket) {
  RAS1_ENTRY("VXRPCAddressList::AddUsingAddressList");
  if (!text) return VXRPC_InvalidParameter;
  int result = VXRPC_Success;
  char* cursor = text;
  int remaining = static_cast<int>(strlen(text));
  char* token;
  int tokenLength;
  while (BSS1_Tokenize(&cursor, &remaining, &token, &tokenLength, ";") == 0) {
    // This overwrites the separator (or the original terminator after the last token), which is
    // why text must be writable.
    token[tokenLength] = '\0';
    auto* entry = new (std::nothrow) VXRPCAddress(token, createSocket);
    if (!entry) {
      RAS1_LINE(RAS1_ERROR, "Can't allocate VXRPCAddress object");
      // A failed token does not stop the loop, so later tokens are still added and result keeps
      // the last failure. For example, a bad middle token out of three adds two entries and
      // returns VXRPC_InternalError.
      result = VXRPC_NoMemory;
      continue;
    }
    if (!entry->isValid()) {
      RAS1_LINE(RAS1_ERROR, "VXRPCAddress object is invalid. Unable to add to list.");
      delete entry;
      result = VXRPC_InternalError;
      continue;
    }
    Append(entry);
  }
  return result;
}

int VXRPCAddressList::RemoveSocket(const socket__addr_t* address) {
  RAS1_ENTRY("VXRPCAddressList::RemoveSocket");
  for (VXRPCAddress* e = m_sentinel.m_next; e != &m_sentinel; e = e->m_next) {
    // Entries are matched by the address of their own block, not by its contents, so the caller
    // must pass a pointer obtained from this list.
    if (&e->m_sockAddr != address) continue;
    RAS1_LINE(RAS1_DETAIL, "Removing VXRPCAddress object @%p", static_cast<void*>(e));
    // The entry is unlinked before it is deleted, so the walk never reaches freed memory.
    e->m_prev->m_next = e->m_next;
    e->m_next->m_prev = e->m_prev;
    delete e;
    --m_count;
    return VXRPC_Success;
  }
  return VXRPC_EndOfData;
}

int VXRPCAddressList::GetNextSocket(VXRPCAddress** cursor, socket__addr_t** address, uint32_t* length,
                                    int* family, char** name) {
  VXRPCAddress* next = nullptr;
  // A null cursor, or a null *cursor, starts the walk at the head.
  if (!cursor || !*cursor) {
    if (m_sentinel.m_next != &m_sentinel) next = m_sentinel.m_next;
  } else {
    // The cursor must still be on the chain.
    for (VXRPCAddress* e = m_sentinel.m_next; e != &m_sentinel; e = e->m_next) {
      if (e == *cursor) {
        if (e->m_next != &m_sentinel) next = e->m_next;
        break;
      }
    }
  }
  // At the end every output is cleared, and *cursor becomes null, so a further call starts again
  // from the head.
  if (address) *address = next ? &next->m_sockAddr : nullptr;
  if (length) *length = next ? next->m_addrLength : 0;
  if (family) *family = next ? static_cast<int>(next->m_family) : 0;
  if (name) *name = next ? next->m_name : nullptr;
  if (cursor) *cursor = next;
  return next ? VXRPC_Success : VXRPC_EndOfData;
}

int VXRPCAddressList::BuildAddressList(char* buffer, int capacity) {
  RAS1_ENTRY("VXRPCAddressList::BuildAddressList");
  if (capacity <= 0 || !buffer) {
    RAS1_LINE(RAS1_ERROR, "Invalid input parms");
    return VXRPC_InvalidParameter;
  }
  buffer[0] = '\0';
  size_t used = 0;
  int result = VXRPC_Success;
  VXRPCAddress* e = m_sentinel.m_next;
  // The walk is bounded by both m_count and the sentinel; reaching the sentinel first reports
  // VXRPC_EndOfData.
  for (uint32_t i = 0; i < m_count; ++i, e = e->m_next) {
    if (e == &m_sentinel) {
      result = VXRPC_EndOfData;
      break;
    }
    // An entry with an empty name adds nothing, not even a separator.
    if (e->m_name[0] == '\0') {
      RAS1_LINE(RAS1_ERROR, "Address entry name is NULL, handle=%p,sock=%p,fam=%d", static_cast<void*>(e),
                static_cast<void*>(&e->m_sockAddr), static_cast<int>(e->m_family));
      continue;
    }
    size_t n = strlen(e->m_name);
    // Names that do not fit the caller's buffer end the walk instead of overrunning it.
    if (used + n + 1 >= static_cast<size_t>(capacity)) {
      RAS1_LINE(RAS1_ERROR, "Address list buffer of %d characters is full", capacity);
      result = VXRPC_EndOfData;
      break;
    }
    memcpy(buffer + used, e->m_name, n);
    buffer[used + n] = ';';
    used += n + 1;
    // The buffer is terminated after every name, so it holds a valid string wherever the walk
    // stops.
    buffer[used] = '\0';
  }
  if (used)
    RAS1_LINE(RAS1_DETAIL, "Returning <%s> as address list.", buffer);
  else
    RAS1_LINE(RAS1_DETAIL, "Nothing found for address list.");
  return result;
}

int VXRPCAddressList::GetWellKnownExporterAddress(char* buffer) {
  RAS1_ENTRY("VXRPCAddressList::GetWellKnownExporterAddress");
  // The caller's buffer must hold VXRPC_WellKnownAddressMax characters; it is cleared first so
  // that every early return leaves empty text.
  buffer[0] = '\0';
  uint16_t families[128];
  uint32_t count = 128, status;
  // count goes in as the array's capacity (128) and comes back as the number of families the
  // runtime filled in.
  socket__valid_families(&count, families, &status);
  if (status != 0) {
    RAS1_LINE(RAS1_ERROR, "socket__valid_families failed, status %x", status);
    // This still returns VXRPC_Success, so the caller can tell the failure only from the empty
    // buffer.
    return VXRPC_Success;
  }
  size_t used = 0;
  for (uint32_t i = 0; i < count; ++i) {
    char one[VXRPC_WellKnownAddressMax];
    if (families[i] == socket__internet)
      snprintf(one, sizeof one, "ip:%s[%d];", VXRPC_WellKnownHostName, VXRPC_WellKnownIPPort);
    else if (families[i] == socket__ip_pipe)
      snprintf(one, sizeof one, "ip.pipe:%s[%d];", VXRPC_WellKnownHostName, VXRPC_WellKnownIPPipePort);
    else {
      RAS1_LINE(RAS1_DETAIL, "Family %d not supported with exporter well-known port", families[i]);
      continue;
    }
    size_t n = strlen(one);
    // The next piece plus its terminator must fit; memcpy copies n+1 bytes so the buffer stays
    // terminated. Both pieces take 20+24=44 characters.
    if (used + n >= static_cast<size_t>(VXRPC_WellKnownAddressMax)) break;
    memcpy(buffer + used, one, n + 1);
    used += n;
  }
  if (used == 0)
    RAS1_LINE(RAS1_ERROR, "Could not determine the well known exporter address.");
  else
    RAS1_LINE(RAS1_DETAIL, "Well known exporter address is <%s>", buffer);
  return VXRPC_Success;
}

void VXRPCAddressList::PrintList() {
  RAS1_ENTRY("VXRPCAddressList::PrintList");
  RAS1_ALWAYS("Num entries=<%d>", static_cast<int>(m_count));
  int i = 0;
  for (VXRPCAddress* e = m_sentinel.m_next; e != &m_sentinel; e = e->m_next, ++i) {
    RAS1_ALWAYS("Entry %d: Socket name=<%s>, len=<%d>, family=<%d>, handle=<%p>", i, e->m_name,
                static_cast<int>(e->m_addrLength), static_cast<int>(e->m_family), static_cast<void*>(e));
  }
}

// Returns null instead of throwing when allocation fails; the caller owns the list.
VXRPCAddressList* CreateSocketList() { return new (std::nothrow) VXRPCAddressList; }
