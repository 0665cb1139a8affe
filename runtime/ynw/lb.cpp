// Location broker: the client calls and the broker's own interface, carried by this runtime.
#include "runtime/ynw/lb.h"

#include <cstring>
#include <fstream>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

#include "platform/path.h"
#include "runtime/ynw/fault.h"
#include "runtime/ynw/internal/addr.h"
#include "runtime/ynw/ndr.h"
#include "runtime/ynw/socket.h"
#include "runtime/ynw/uuid.h"
#include "runtime/yrs/bss1.h"

using namespace ynw::internal;

namespace {

// Operation numbers index kBrokerStubs; kOpCount is also the interface's opcnt.
enum : uint32_t { kOpInsert = 0, kOpDelete = 1, kOpLookup = 2, kOpCount = 3 };
// At this many stored entries, a new entry gets ynw_s_lb_full; replacing an existing one still
// works.
constexpr uint32_t kMaxEntries = 4096;
// A lookup reply holds at most this many entries, whatever the client asks for.
constexpr uint32_t kMaxPerLookup = 100;
constexpr uint32_t kEntryWire = 3 * 16 + 4 + 2 + 64 + 1 + 8 + 8;  // upper bound with padding

const rpc__if_spec_t& BrokerSpec() {
  // Built once, on first use, as a function-local static.
  static const rpc__if_spec_t spec = [] {
    rpc__if_spec_t s{};
    s.vers = 1;
    s.opcnt = kOpCount;
    uint32_t st;
    uuid__decode("5d3c1a700000.0d.00.00.7f.00.00.00.01", &s.id, &st);
    return s;
  }();
  return spec;
}

// Written field by field so each integer is aligned and swapped for the writer's label; the 7 host
// bytes go raw.
void PutUuid(NdrWriter& w, const uuid__t& u) {
  w.PutU32(u.time_high);
  w.PutU16(u.time_low);
  w.PutU16(u.reserved);
  w.PutU8(u.family);
  w.PutBytes(u.host, 7);
}

uuid__t GetUuid(NdrReader& r) {
  uuid__t u;
  u.time_high = r.GetU32();
  u.time_low = r.GetU16();
  u.reserved = r.GetU16();
  u.family = r.GetU8();
  r.GetBytes(u.host, 7);
  return u;
}

// The address travels by its parts, so brokers and clients of either byte order agree.
void PutEntry(NdrWriter& w, const lb__entry_t& e) {
  PutUuid(w, e.object);
  PutUuid(w, e.obj_type);
  PutUuid(w, e.obj_interface);
  w.PutU32(e.flags);
  w.PutString(std::string(e.annotation, strnlen(e.annotation, lb__annotation_max)), lb__annotation_max - 1);
  Addr a;
  // Raising here inside CallBroker's ynw_protect turns a bad address into the call's status.
  if (!Unpack(&e.saddr, e.saddr_len, &a)) ynw_raise(ynw_s_lb_bad_entry);
  w.PutU16(a.family);
  w.PutU16(a.port);
  w.PutBytes(&a.net, 4);
}

lb__entry_t GetEntry(NdrReader& r) {
  lb__entry_t e{};
  e.object = GetUuid(r);
  e.obj_type = GetUuid(r);
  e.obj_interface = GetUuid(r);
  e.flags = r.GetU32();
  // The maximum of lb__annotation_max - 1 leaves room for the NUL, which the memcpy of size + 1
  // copies too.
  std::string ann = r.GetString(lb__annotation_max - 1);
  memcpy(e.annotation, ann.c_str(), ann.size() + 1);
  Addr a;
  a.family = r.GetU16();
  a.port = r.GetU16();
  r.GetBytes(&a.net, 4);
  // An unknown family is refused before Pack builds an address block from it.
  if (!KnownFamily(a.family)) ynw_raise(ynw_s_lb_bad_entry);
  Pack(a, &e.saddr, &e.saddr_len);
  return e;
}

// Identity ignores flags and annotation, so inserting the same identity replaces those two fields.
bool SameEntry(const lb__entry_t& a, const lb__entry_t& b) {
  uint32_t st;
  return uuid__equal(&a.object, &b.object) && uuid__equal(&a.obj_type, &b.obj_type) &&
         uuid__equal(&a.obj_interface, &b.obj_interface) &&
         socket__equal(&a.saddr, a.saddr_len, &b.saddr, b.saddr_len, &st);
}

// --- the broker's side ---

std::mutex g_dbMu;
std::vector<lb__entry_t>& Db() {
  // Allocated once and never destroyed.
  static auto* db = new std::vector<lb__entry_t>;
  return *db;
}

void ReplyStatus(rpc__call_t* call, uint32_t st) {
  NdrWriter w(call->out, call->out_max);
  w.PutU32(st);
  call->out_len = w.Size();
}

void InsertStub(handle_t, rpc__call_t* call, const void*) {
  NdrReader r(call->in, call->in_len, call->drep);
  // A malformed body raises before the lock is taken, so the database is never half changed.
  lb__entry_t e = GetEntry(r);
  uint32_t st = ynw_s_ok;
  {
    std::lock_guard lock(g_dbMu);
    auto& db = Db();
    bool replaced = false;
    for (auto& old : db) {
      if (SameEntry(old, e)) {
        old = e;
        replaced = true;
      }
    }
    // The limit is checked only when no existing entry was replaced.
    if (!replaced) {
      if (db.size() >= kMaxEntries)
        st = ynw_s_lb_full;
      else
        db.push_back(e);
    }
  }
  ReplyStatus(call, st);
}

void DeleteStub(handle_t, rpc__call_t* call, const void*) {
  NdrReader r(call->in, call->in_len, call->drep);
  lb__entry_t e = GetEntry(r);
  size_t removed;
  {
    std::lock_guard lock(g_dbMu);
    // Removes every matching entry; none removed gives ynw_s_lb_not_registered.
    removed = std::erase_if(Db(), [&](const lb__entry_t& old) { return SameEntry(old, e); });
  }
  ReplyStatus(call, removed ? ynw_s_ok : ynw_s_lb_not_registered);
}

void LookupStub(handle_t, rpc__call_t* call, const void*) {
  NdrReader r(call->in, call->in_len, call->drep);
  uuid__t object = GetUuid(r);
  uint32_t cursor = r.GetU32();
  uint32_t max = r.GetU32();
  if (max > kMaxPerLookup) max = kMaxPerLookup;
  std::vector<lb__entry_t> found;
  uint32_t next = 0;
  {
    std::lock_guard lock(g_dbMu);
    uint32_t index = 0;
    for (const auto& e : Db()) {
      if (!uuid__equal(&e.object, &object)) continue;
      // The cursor counts entries of this object only, not positions in the database. Example:
      // matches a, b, c, d with cursor 2 and max 1: a and b are skipped, c is taken, d finds the
      // list full, so next = 3. next 0 means no more.
      if (index++ < cursor) continue;
      if (found.size() == max) {
        next = index - 1;  // more are left: resume here
        break;
      }
      found.push_back(e);
    }
  }
  // 16 bytes cover next, count, status and padding. Example: 100 entries at kEntryWire (135) need
  // 13516 bytes. Beyond out_max, the reply is written into a packet from rpc__alloc_pkt, kept in
  // call->out_pkt.
  uint32_t need = 16 + static_cast<uint32_t>(found.size()) * kEntryWire;
  uint8_t* out = call->out;
  uint32_t cap = call->out_max;
  if (need > cap) {
    call->out_pkt = rpc__alloc_pkt(need);
    out = static_cast<uint8_t*>(call->out_pkt);
    cap = need;
  }
  NdrWriter w(out, cap);
  w.PutU32(next);
  w.PutU32(static_cast<uint32_t>(found.size()));
  for (const auto& e : found) PutEntry(w, e);
  w.PutU32(ynw_s_ok);
  call->out_len = w.Size();
}

// Order must match the kOp numbers.
const rpc__server_stub_t kBrokerStubs[kOpCount] = {InsertStub, DeleteStub, LookupStub};

// --- the client's side ---

std::vector<std::string> Sites() {
  // YNW_GLBSITES names a file of sites separated by ';', CR or LF; blank ones are dropped. A
  // missing variable or file gives no sites, and CallBroker then reports ynw_s_lb_no_sites.
  std::vector<std::string> out;
  const char* file = BSS1_GetEnv("YNW_GLBSITES", nullptr);
  if (!file || !*file) return out;
  std::ifstream in(platform::MapPath(file));
  if (!in) return out;
  std::stringstream ss;
  ss << in.rdbuf();
  std::string text = ss.str();
  size_t start = 0;
  // Treat the `<=` as deliberate. It makes the text after the last separator a site as well. When
  // the file ends in a separator, the final slice is empty, gets dropped, and start then passes
  // size, which ends the loop.
  while (start <= text.size()) {
    size_t end = text.find_first_of(";\r\n", start);
    if (end == std::string::npos) end = text.size();
    std::string site = text.substr(start, end - start);
    if (site.find_first_not_of(" \t") != std::string::npos) out.push_back(site);
    start = end + 1;
  }
  return out;
}

// Calls the first broker of the sites that answers. build writes the request; read takes the reply.
template <class Build, class Read>
uint32_t CallBroker(uint32_t op, Build build, Read read) {
  auto sites = Sites();
  if (sites.empty()) return ynw_s_lb_no_sites;
  uint32_t last = ynw_s_lb_no_sites;
  for (const std::string& site : sites) {
    socket__addr_t addr;
    uint32_t len = sizeof addr, st;
    // The unspecified family lets the site's own text choose one.
    socket__from_name(socket__unspec, site.c_str(), static_cast<uint32_t>(site.size()), 0, &addr, &len, &st);
    if (st != ynw_s_ok) continue;
    // A site without a port gets its family's base port.
    if (socket__inq_port(&addr, len, &st) == 0) socket__set_port(&addr, &len, FamilyBasePort(addr.family), &st);
    handle_t h;
    rpc__bind(&uuid__nil, &addr, len, &h, &st);
    if (st != ynw_s_ok) continue;
    uint32_t result = ynw_s_ok;
    // build and read may raise, for example on bounds; ynw_protect turns that into st for this
    // site.
    st = ynw_protect([&] {
      // A request above 1024 bytes makes the writer raise ynw_s_invalid_bound.
      uint8_t req[1024];
      NdrWriter w(req, sizeof req);
      build(w);
      uint8_t out[1024];
      rpc__reply_t reply;
      uint32_t s;
      rpc__sar(h, 0, &BrokerSpec(), op, req, w.Size(), out, sizeof out, &reply, &s);
      struct Free {
        rpc__reply_t* r;
        ~Free() { rpc__free_reply(r); }
      } release{&reply};
      NdrReader r(reply.body, reply.len, reply.drep);
      result = read(r);
    });
    uint32_t ignored;
    rpc__free_handle(h, &ignored);
    // On success the broker's own status, as read returns it, is the result. A communication
    // failure moves on to the next site; any other status ends the search.
    if (st == ynw_s_ok) return result;
    last = st;
    if (!ynw_is_comm_failure(st)) return st;
  }
  return last;
}

}  // namespace

void lb__register(const uuid__t* object, const uuid__t* type, const uuid__t* interface_id, uint32_t flags,
                  const char* annotation, const socket__addr_t* addr, uint32_t len, lb__entry_t* entry,
                  uint32_t* status) {
  Addr a;
  size_t annLen = annotation ? strnlen(annotation, lb__annotation_max) : 0;
  // A null annotation counts as empty; a non-null one must fit with its NUL.
  if (!object || !type || !interface_id || !entry || annLen >= lb__annotation_max || !Unpack(addr, len, &a)) {
    *status = ynw_s_lb_bad_entry;
    return;
  }
  lb__entry_t e{};
  e.object = *object;
  e.obj_type = *type;
  e.obj_interface = *interface_id;
  e.flags = flags;
  if (annLen) memcpy(e.annotation, annotation, annLen);
  Pack(a, &e.saddr, &e.saddr_len);
  *status = CallBroker(
      kOpInsert, [&](NdrWriter& w) { PutEntry(w, e); }, [](NdrReader& r) { return r.GetU32(); });
  // The caller's entry is written only after the broker accepted it.
  if (*status == ynw_s_ok) *entry = e;
}

void lb__unregister(const lb__entry_t* entry, uint32_t* status) {
  Addr a;
  // The same checks as lb__register, made before anything is sent.
  if (!entry || !Unpack(&entry->saddr, entry->saddr_len, &a) ||
      strnlen(entry->annotation, lb__annotation_max) >= lb__annotation_max) {
    *status = ynw_s_lb_bad_entry;
    return;
  }
  *status = CallBroker(
      kOpDelete, [&](NdrWriter& w) { PutEntry(w, *entry); }, [](NdrReader& r) { return r.GetU32(); });
}

void lb__lookup_object(const uuid__t* object, uint32_t* cursor, uint32_t max, uint32_t* count,
                       lb__entry_t* entries, uint32_t* status) {
  // entries may be null only when max is 0.
  if (!object || !cursor || !count || (max && !entries)) {
    *status = ynw_s_bad_parameter;
    return;
  }
  *count = 0;
  uint32_t next = 0, n = 0;
  std::vector<lb__entry_t> got;
  *status = CallBroker(
      kOpLookup,
      [&](NdrWriter& w) {
        PutUuid(w, *object);
        w.PutU32(*cursor);
        w.PutU32(max);
      },
      [&](NdrReader& r) {
        next = r.GetU32();
        n = r.GetU32();
        // A reply with more entries than asked for is refused, so the copy below cannot overrun
        // entries.
        if (n > max) ynw_raise(ynw_s_invalid_bound);
        for (uint32_t i = 0; i < n; ++i) got.push_back(GetEntry(r));
        return r.GetU32();
      });
  if (*status != ynw_s_ok) return;
  // Results are copied only after the whole reply parsed with status ok; on failure entries and
  // cursor are untouched and count stays 0.
  for (uint32_t i = 0; i < n; ++i) entries[i] = got[i];
  *count = n;
  *cursor = next;
}

namespace ynw::lb {

void RegisterBrokerInterface(uint32_t* status) {
  // Registers the stubs under the nil object.
  rpc__register_mgr(&uuid__nil, &BrokerSpec(), kBrokerStubs, nullptr, status);
}

void ClearBroker() {
  // Takes the same mutex as the stubs, so it never interleaves with an insert or lookup.
  std::lock_guard lock(g_dbMu);
  Db().clear();
}

}  // namespace ynw::lb
