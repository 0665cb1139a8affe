// Helpers of the proxy's tests: an empty registration list, addresses, in-process proxy.
#pragma once

#include <string>
#include <vector>

#include "agent/messaging/proxy/ygtpreg.h"
#include "agent/messaging/proxy/ygtprpc.h"
#include "runtime/ynw/socket.h"
#include "tests/support/files.h"

namespace agtproxy::testing {

// Removes and destroys every record.
inline void ClearRegistrations() {
  AGF_CreateRegistrationList();
  // Names are gathered first and removed after the walk, so the list is never changed while
  // AGF_ForEachRegistration walks it.
  std::vector<std::string> names;
  AGF_ForEachRegistration(nullptr, [](RegBind* r, void* out) -> int {
    static_cast<std::vector<std::string>*>(out)->push_back(r->NodeName());
    return 0;
  }, &names);
  for (const std::string& n : names) {
    RegBind* r = nullptr;
    // Only a record still found is removed, and it is deleted here once it has left the list.
    if (AGF_FindRegistration(nullptr, n.c_str(), &r) == 0) {
      AGF_RemoveRegistration(nullptr, n.c_str());
      delete r;
    }
  }
}

// Parses text into a socket address of any family; len goes in as the buffer size and comes out as
// the used length. The status is not checked, so bad text gives an unusable address.
inline socket__addr_t Address(const std::string& text, uint32_t* len) {
  socket__addr_t a{};
  uint32_t st = 0;
  *len = sizeof a;
  socket__from_name(socket__unspec, text.c_str(), static_cast<uint32_t>(text.size()), 0, &a, len, &st);
  return a;
}

inline RPCBind* Agent(const std::string& node, const std::string& address, uint32_t caps = 0,
                      const std::string& affinity = "") {
  uint32_t len = 0;
  socket__addr_t a = Address(address, &len);
  return new RPCBind(node.c_str(), 2, caps, affinity.c_str(), &a, len);
}

// The node name of every registration, in walk order.
inline std::vector<std::string> Names() {
  std::vector<std::string> names;
  AGF_ForEachRegistration(nullptr, [](RegBind* r, void* out) -> int {
    static_cast<std::vector<std::string>*>(out)->push_back(r->NodeName());
    return 0;
  }, &names);
  return names;
}

// The lines of an agent double's record that begin with kind.
inline std::vector<std::string> RecordLines(const std::string& record, const char* kind) {
  // A last line without a newline still counts; a trailing newline adds no empty line. rfind at 0
  // is a prefix test.
  std::vector<std::string> out;
  std::string all = vxtest::ReadFile(record);
  size_t pos = 0;
  while (pos < all.size()) {
    size_t nl = all.find('\n', pos);
    std::string line = all.substr(pos, nl - pos);
    if (line.rfind(kind, 0) == 0) out.push_back(line);
    if (nl == std::string::npos) break;
    pos = nl + 1;
  }
  return out;
}

}  // namespace agtproxy::testing
