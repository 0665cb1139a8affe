/*
 * Collects, in one process-wide VXGT_reg_base, what an RPC server registers: manager registrations
 * with their shared object, type and interface entries, the socket entries to listen on, and the
 * location-broker entries it has made. Entries are owned by vectors of unique_ptr and linked by
 * raw pointers with reference counts. Release erases an entry when its count reaches zero.
 * Registering, unregistering, loading and unloading run under the registration lock inside
 * yrs::Protect, which turns a caught fault into a status. Load announces objects, then managers,
 * then opens sockets, then makes broker entries; Unload removes broker entries, then interfaces.
 */
#include "agent/messaging/ygtbureg.h"

#include <stdio.h>
#include <string.h>

#include <algorithm>
#include <new>
#include <string>

#include "agent/messaging/ygtbulck.h"
#include "runtime/ynw/socket.h"
#include "runtime/ynw/uuid.h"
#include "runtime/yrs/bss1.h"
#include "runtime/yrs/pfm1.h"
#include "runtime/yrs/ras1.h"

RAS1_UNIT("ygtbureg");

namespace {

constexpr size_t kAnnotationMax = 64;        // an annotation is shorter than this
// The ip.pipe search tries 15 ports spaced 0x1000 apart. For any port below 0x1000, the tries run
// from 0x1FFF up to exactly 0xFFFF.
constexpr int kPipePortTries = 15;
constexpr uint16_t kPipePortStep = 0x1000;

BSS1_OnceGate g_gate = BSS1_ONCE_INIT;
VXAGF_Lock* g_lock = nullptr;
VXGT_reg_base* g_instance = nullptr;

void CreateInstance(void*) {
  // The instance is made only when the lock exists. Its nothrow allocation leaves g_instance null
  // on failure, and VXGT_reg_instance reports that as status 1.
  g_lock = new VXAGF_Lock;
  if (g_lock) g_instance = new (std::nothrow) VXGT_reg_base;
}

// The process-wide registration lock.
VXAGF_Lock* RegistrationLock() {
  // BSS1_InitializeOnce runs CreateInstance once for the process. The done test lets later calls
  // skip the gate.
  if (!BSS1_ONCE_DONE(g_gate)) BSS1_InitializeOnce(&g_gate, CreateInstance, nullptr, "ygtbureg", __LINE__);
  return g_lock;
}

// Holds the registration lock for a scope. Release unlocks early and nulls the pointer, so the
// fault paths can unlock before raising without the destructor unlocking a second time.
class Held {
 public:
  Held() : m_lock(RegistrationLock()) {
    if (m_lock) m_lock->Lock();
  }
  ~Held() { Release(); }
  void Release() {
    if (m_lock) m_lock->Unlock();
    m_lock = nullptr;
  }

 private:
  VXAGF_Lock* m_lock;
};

// Destroys the owned entry that matches the pointer. Any other raw pointer to it becomes dangling,
// which is why Release(ObjectEntry*) reads o->type before erasing.
template <class T>
void Erase(std::vector<std::unique_ptr<T>>& ring, T* item) {
  ring.erase(std::remove_if(ring.begin(), ring.end(), [item](const std::unique_ptr<T>& p) { return p.get() == item; }),
             ring.end());
}

// The interface's well-known port slot for a family, null when the table has none.
uint16_t* WellKnownSlot(rpc__if_spec_t* spec, int family) {
  // Guards the index into the interface's port table.
  return spec && family >= 0 && family < socket__num_families ? &spec->port[family] : nullptr;
}

}  // namespace

// The managerEpv is kept per type entry, and Load passes it to rpc__register_mgr.
struct VXGT_reg_base::TypeEntry {
  uuid__t type;
  void* managerEpv;
  int refs = 0;
};

// Shared by the registrations that name the same object uuid. It holds one reference to the type
// entry it was first made with.
struct VXGT_reg_base::ObjectEntry {
  uuid__t object;
  TypeEntry* type;
  int refs = 1;
};

struct VXGT_reg_base::InterfaceEntry {
  rpc__if_spec_t* spec;
  const rpc__server_stub_t* serverEpv;
  int refs = 1;
};

// Each registration holds one reference to each of its object, type and interface entries, and
// UnregisterMgr releases all three.
struct VXGT_reg_base::Registration {
  int id;
  ObjectEntry* object;
  TypeEntry* type;
  InterfaceEntry* iface;
  std::string annotation;
  bool hasAnnotation;
  unsigned reserved1, reserved2, lbFlags;
};

// length stays 0 until an address is set. wellKnown is set when a chosen port was taken, and name
// holds "host[port]".
struct VXGT_reg_base::SocketEntry {
  int family = 0;
  int port = 0;
  int range = 0;
  uint32_t length = 0;
  socket__addr_t address{};
  int16_t wellKnown = 0;
  char name[socket__name_max] = "";
};

VXGT_reg_base::VXGT_reg_base() : _counter(0) {}

VXGT_reg_base::~VXGT_reg_base() {
  unsigned status = 0;
  // Unload takes the registration lock on its own, so the destructor takes the lock only
  // afterwards, for Clear.
  yrs::Protect([&] { Unload(&status); });
  Held held;
  yrs::Protect([&] { Clear(); });
}

void VXGT_reg_base::Clear() {
  _registrations.clear();
  _objects.clear();
  _interfaces.clear();
  _types.clear();
  _sockets.clear();
  _brokerEntries.clear();
}

void VXGT_reg_base::Release(ObjectEntry* o) {
  // At zero the type is read first, then the object is erased, then the object's own type
  // reference is dropped.
  if (!o || --o->refs > 0) return;
  TypeEntry* t = o->type;
  Erase(_objects, o);
  Release(t);
}

void VXGT_reg_base::Release(InterfaceEntry* i) {
  if (i && --i->refs <= 0) Erase(_interfaces, i);
}

void VXGT_reg_base::Release(TypeEntry* t) {
  if (t && --t->refs <= 0) Erase(_types, t);
}

int VXGT_reg_base::RegisterMgr(const uuid__t* object, const uuid__t* type, rpc__if_spec_t* ifspec,
                               const rpc__server_stub_t* serverEpv, void* managerEpv, const char* annotation,
                               unsigned reserved1, unsigned reserved2, unsigned lbFlags, unsigned* status) {
  RAS1_ENTRY("VXGT_reg_base::RegisterMgr");
  *status = 0;
  int id = 0;
  Held held;
  unsigned fault = yrs::Protect([&] {
    // A null object or type uuid is registered as uuid__nil.
    const uuid__t objectId = object ? *object : uuid__nil;
    const uuid__t typeId = type ? *type : uuid__nil;
    // Every call makes a type entry; the registration holds one reference to it.
    auto t = std::make_unique<TypeEntry>(TypeEntry{typeId, managerEpv, 1});
    TypeEntry* typeEntry = t.get();
    _types.push_back(std::move(t));

    InterfaceEntry* iface = nullptr;
    for (auto& i : _interfaces) {
      // An existing interface entry matches on the same spec pointer, the same server EPV, or an
      // equal interface uuid.
      if ((ifspec && i->spec == ifspec) || (serverEpv && i->serverEpv == serverEpv) ||
          (ifspec && i->spec && uuid__equal(&i->spec->id, &ifspec->id))) {
        iface = i.get();
        break;
      }
    }
    if (iface) {
      for (auto& r : _registrations) {
        if (r->iface == iface || r->type == typeEntry) {
          *status = VXGT_REG_DUPLICATE_IF;
          // The fresh type entry's count drops from 1 to 0 here, which erases it again.
          Release(typeEntry);
          return;
        }
      }
      ++iface->refs;
    } else {
      _interfaces.push_back(std::make_unique<InterfaceEntry>(InterfaceEntry{ifspec, serverEpv, 1}));
      iface = _interfaces.back().get();
    }

    // One object has one type: an object entry is found by its uuid alone.
    ObjectEntry* obj = nullptr;
    for (auto& o : _objects) {
      if (uuid__equal(&o->object, &objectId)) {
        obj = o.get();
        break;
      }
    }
    if (obj) {
      // An existing object keeps its own type. The new type entry is then referenced only by the
      // registration, and a differing type is caught below as VXGT_REG_OTHER_TYPE.
      ++obj->refs;
    } else {
      _objects.push_back(std::make_unique<ObjectEntry>(ObjectEntry{objectId, typeEntry, 1}));
      obj = _objects.back().get();
      // A new object also refers to the fresh type, so its count becomes 2.
      ++typeEntry->refs;
    }

    // Ids start at 1 and only grow, so 0 is free to mean failure.
    id = ++_counter;
    auto reg = std::make_unique<Registration>(Registration{id, obj, typeEntry, iface,
                                                           annotation ? std::string(annotation) : std::string(),
                                                           annotation != nullptr, reserved1, reserved2, lbFlags});
    Registration* r = reg.get();
    _registrations.push_back(std::move(reg));

    unsigned check = 0;
    // The checks run after the entries are built, so they all share one undo path, and the first
    // failing check sets the status. For example, reserved values 0 and 0 with lbFlags 2 give
    // VXGT_REG_BAD_FLAGS.
    if (reserved1 != 0) check = VXGT_REG_RESERVED1;
    else if (reserved2 != 0) check = VXGT_REG_RESERVED2;
    else if (lbFlags != 0 && lbFlags != 1 && lbFlags != VXGT_REG_NO_BROKER) check = VXGT_REG_BAD_FLAGS;
    else if (!uuid__equal(&obj->type->type, &typeId)) check = VXGT_REG_OTHER_TYPE;
    else if (!r->hasAnnotation || r->annotation.size() >= kAnnotationMax) check = VXGT_REG_BAD_ANNOTATION;
    else if (!ifspec) check = VXGT_REG_NO_IFSPEC;
    else if (!serverEpv) check = VXGT_REG_NO_SERVER_EPV;
    else if (!managerEpv) check = VXGT_REG_NO_MANAGER_EPV;
    if (check == 0) return;
    *status = check;
    id = 0;
    // Erases the registration, then drops its three references, which erases whatever entries only
    // this call had made.
    Erase(_registrations, r);
    Release(obj);
    Release(iface);
    Release(typeEntry);
  });
  if (fault) {
    // std::bad_alloc and raised faults alike: no entry could be had.
    *status = VXGT_REG_NO_ENTRY;
    id = 0;
  }
  return id;
}

void VXGT_reg_base::UnregisterMgr(int id, unsigned* status) {
  RAS1_ENTRY("VXGT_reg_base::UnregisterMgr");
  *status = 0;
  Held held;
  unsigned fault = yrs::Protect([&] {
    // Looks the registration up by the id RegisterMgr returned.
    auto it = std::find_if(_registrations.begin(), _registrations.end(), [id](auto& r) { return r->id == id; });
    if (it == _registrations.end()) {
      *status = VXGT_REG_NOT_FOUND;
      return;
    }
    Registration* r = it->get();
    ObjectEntry* o = r->object;
    InterfaceEntry* i = r->iface;
    TypeEntry* t = r->type;
    Erase(_registrations, r);
    Release(o);
    Release(i);
    Release(t);
  });
  if (fault) {
    *status = VXGT_REG_NO_ENTRY;
    // The lock is released before the fault status is raised.
    held.Release();
    PFM1__Raise(PFM1_Thread(), VXGT_REG_NO_ENTRY);
  }
}

void VXGT_reg_base::SetAddress(SocketEntry* s, const socket__addr_t* address, uint32_t length) {
  // An entry takes an address only once, and only one of its own family.
  if (s->length != 0 || address->family != s->family) PFM1__Raise(PFM1_Thread(), VXGT_REG_ADDRESS_SET);
  if (length > socket__addr_max) PFM1__Raise(PFM1_Thread(), VXGT_REG_NO_SOCKET);
  memcpy(&s->address, address, length);
  s->length = length;
  char host[socket__name_max];
  uint32_t hostLength = sizeof host, port = 0, st = 0;
  socket__to_numeric_name(address, length, host, &hostLength, &port, &st);
  // When the numeric lookup fails the host is empty, and the name becomes "[port]".
  if (st != 0) host[0] = '\0';
  // The name text holds what fits of host and port.
  std::string name = std::string(host) + "[" + std::to_string(port) + "]";
  snprintf(s->name, sizeof s->name, "%s", name.c_str());
  // The port the family listens on, also when the runtime picked it.
  s->port = static_cast<int>(port);
}

void VXGT_reg_base::RegisterWellKnownPort(SocketEntry* s, socket__addr_t* address, uint32_t* length,
                                          unsigned* status) {
  RAS1_ENTRY("RegisterWellKnownPort");
  // Stays nonzero unless some interface takes a port, in which case the runtime picks the port in
  // the fallback below. Every interface tries in turn and the first address gained is kept. For
  // example, port 1500 with range 3 tries 1500, 1501 and 1502 per interface, stopping at the first
  // success.
  unsigned st = 1;
  const uint32_t capacity = *length;
  socket__addr_t found{};
  uint32_t foundLength = 0;
  for (auto& i : _interfaces) {
    uint16_t* slot = WellKnownSlot(i->spec, s->family);
    uint16_t port = static_cast<uint16_t>(s->port);
    unsigned tryStatus = 1;
    // The ports from the entry's port on, at least one, fewer than port + range.
    for (int n = 0; n < std::max(1, s->range) && tryStatus != 0; ++n, port = static_cast<uint16_t>(port + 1)) {
      if (slot) *slot = port;
      // The call writes the length back, so each try starts again from the caller's capacity.
      uint32_t len = capacity;
      rpc__use_family_wk(static_cast<uint16_t>(s->family), i->spec, address, &len, &tryStatus);
      RAS1_LINE(RAS1_STATE, "Use family %d, port %d, status = %d", s->family, port, static_cast<int>(tryStatus));
      if (tryStatus == 0 && foundLength == 0) {
        // Each try overwrites *address, so the first good one is saved and put back after the
        // loop.
        found = *address;
        foundLength = len;
      }
    }
    // An interface that took no port has its table slot cleared back to 0.
    if (tryStatus != 0 && slot) *slot = 0;
    if (tryStatus == 0) st = 0;
  }
  if (st == 0) {
    *address = found;
    *length = foundLength;
    s->wellKnown = 1;
  } else {
    uint32_t len = capacity;
    rpc__use_family(static_cast<uint16_t>(s->family), address, &len, &st);
    *length = len;
  }
  *status = st;
}

void VXGT_reg_base::RegisterWellKnownIPPipePort(SocketEntry* s, socket__addr_t* address, uint32_t* length,
                                                unsigned* status) {
  RAS1_ENTRY("RegisterWellKnownIPPipePort");
  // Starts nonzero, so that with no interfaces the fallback runs. Only the first interface is
  // tried.
  unsigned st = 2;
  const uint32_t capacity = *length;
  if (!_interfaces.empty()) {
    InterfaceEntry* i = _interfaces.front().get();
    uint16_t* slot = WellKnownSlot(i->spec, s->family);
    // For example, port 0x0500 gives (0x0500 | 0x0FFF) + 0x1000 = 0x1FFF. A port of 0x1000 or
    // above starts higher, and the uint16_t cast wraps later tries past 0xFFFF to low ports.
    uint16_t port = static_cast<uint16_t>((static_cast<uint16_t>(s->port) | 0x0FFF) + kPipePortStep);
    for (int n = 0; n < kPipePortTries; ++n, port = static_cast<uint16_t>(port + kPipePortStep)) {
      if (slot) *slot = port;
      uint32_t len = capacity;
      rpc__use_family_wk(static_cast<uint16_t>(s->family), i->spec, address, &len, &st);
      RAS1_LINE(RAS1_STATE, "Use family %d, port %d, status = %x", s->family, port, st);
      if (st == 0) {
        *length = len;
        s->wellKnown = 1;
        break;
      }
    }
    if (st != 0 && slot) *slot = 0;
  }
  if (st != 0) {
    RAS1_LINE(RAS1_STATE, "Use a default ip.pipe port.");
    uint32_t len = capacity;
    rpc__use_family(static_cast<uint16_t>(s->family), address, &len, &st);
    *length = len;
  }
  *status = st;
}

void VXGT_reg_base::LoadSockets() {
  RAS1_ENTRY("VXGT_reg_base::Load");
  // k advances only past entries that are kept, because a failing entry is erased where it stands.
  for (size_t k = 0; k < _sockets.size();) {
    SocketEntry* s = _sockets[k].get();
    socket__addr_t address{};
    uint32_t length = sizeof address;
    unsigned st = 0;
    // An entry with a port asks for that port, and ip.pipe uses its own spaced search. With port 0
    // the runtime chooses.
    if (s->port != 0) {
      if (s->family == socket__ip_pipe) RegisterWellKnownIPPipePort(s, &address, &length, &st);
      else RegisterWellKnownPort(s, &address, &length, &st);
    } else {
      rpc__use_family(static_cast<uint16_t>(s->family), &address, &length, &st);
      if (st) RAS1_LINE(RAS1_ERROR, "Use family failed, family=%d, st=%x", s->family, st);
    }
    if (st != 0) {
      _sockets.erase(_sockets.begin() + static_cast<long>(k));
      continue;
    }
    // An entry made from an address keeps the address it was given.
    if (s->length == 0) SetAddress(s, &address, length);
    ++k;
  }
}

void VXGT_reg_base::LoadBroker(unsigned* status) {
  RAS1_ENTRY("VXGT_reg_base::Load");
  for (auto& r : _registrations) {
    // Registrations flagged with VXGT_REG_NO_BROKER get no broker entry.
    if (r->lbFlags == VXGT_REG_NO_BROKER) {
      RAS1_LINE(RAS1_STATE, "Load() for lb__register skipped!\n");
      continue;
    }
    if (_sockets.empty()) {
      RAS1_LINE(RAS1_ERROR, "No sockets found to register on.");
      *status = VXGT_REG_NO_LB_SOCKET;
      return;
    }
    for (auto& s : _sockets) {
      uint16_t* slot = WellKnownSlot(r->iface->spec, s->family);
      uint16_t ifacePort = slot ? *slot : 0;
      bool notWellKnown = !s->wellKnown || s->port == ifacePort;
      // A registration is entered only on sockets that have an address and whose family has no
      // port in the interface's table, and only when the socket took no well-known port or its
      // port is 0.
      if (s->length == 0 || !notWellKnown || ifacePort != 0) continue;
      lb__entry_t entry{};
      unsigned st = 0;
      lb__register(&r->object->object, &r->type->type, &r->iface->spec->id, r->lbFlags, r->annotation.c_str(),
                   &s->address, s->length, &entry, &st);
      if (st != 0) {
        RAS1_LINE(RAS1_ERROR, "lb__register call failed.\n");
        *status = st;
        return;
      }
      RAS1_LINE(RAS1_FLOW, "lb__register call succeeded.\n");
      // Kept so that Unload can remove the entry again.
      _brokerEntries.push_back(entry);
    }
  }
}

void VXGT_reg_base::Load(unsigned* status) {
  RAS1_ENTRY("VXGT_reg_base::Load");
  *status = 0;
  Held held;
  unsigned fault = yrs::Protect([&] {
    // With nothing registered, Load reports VXGT_REG_NOT_FOUND and opens no sockets.
    if (_registrations.empty()) {
      *status = VXGT_REG_NOT_FOUND;
      return;
    }
    for (auto& o : _objects) {
      unsigned st = 0;
      // Each runtime call stops Load at its first failure. Whatever was registered before that
      // call stays registered.
      rpc__register_object(&o->object, &o->type->type, &st);
      if (st != 0) {
        RAS1_LINE(RAS1_ERROR, "Load for Object %p failed.\n", static_cast<void*>(o.get()));
        *status = st;
        return;
      }
    }
    for (auto& r : _registrations) {
      unsigned st = 0;
      rpc__register_mgr(&r->type->type, r->iface->spec, r->iface->serverEpv, r->type->managerEpv, &st);
      if (st != 0) {
        RAS1_LINE(RAS1_ERROR, "rpc__register_mgr call failed.\n");
        *status = st;
        return;
      }
      RAS1_LINE(RAS1_FLOW, "rpc__register_mgr call succeeded.\n");
    }
    // Socket failures set no status. LoadSockets only drops the failing entries.
    LoadSockets();
    LoadBroker(status);
  });
  if (fault) {
    held.Release();
    *status = VXGT_REG_LOAD_FAULT;
    RAS1_LINE(RAS1_ERROR, "Signal caught during Load().\n");
    PFM1__Raise(PFM1_Thread(), VXGT_REG_LOAD_FAULT);
  }
}

void VXGT_reg_base::Unload(unsigned* status) {
  RAS1_ENTRY("VXGT_reg_base::Unload");
  *status = 0;
  Held held;
  unsigned fault = yrs::Protect([&] {
    while (!_brokerEntries.empty()) {
      unsigned st = 0;
      // Each entry is removed from the list even when its unregister fails, and the loop stops at
      // the first failure.
      lb__unregister(&_brokerEntries.front(), &st);
      _brokerEntries.erase(_brokerEntries.begin());
      if (st != 0) {
        *status = st;
        break;
      }
    }
    for (auto& i : _interfaces) {
      // Interfaces are unregistered only while every earlier call succeeded.
      if (*status != 0) break;
      unsigned st = 0;
      rpc__unregister(i->spec, &st);
      *status = st;
    }
  });
  if (fault) {
    held.Release();
    *status = VXGT_REG_UNLOAD_FAULT;
    PFM1__Raise(PFM1_Thread(), VXGT_REG_UNLOAD_FAULT);
  }
}

void VXGT_reg_base::AddSocket(int family, int port, int range, unsigned* status) {
  for (auto& s : _sockets) {
    // A request for port 0 clashes with any entry of its family. For example, with family F on
    // port 1500, adding (F, 0) is a duplicate, while (F, 1600) is added.
    if (s->family == family && (port == 0 || s->port == port)) {
      *status = VXGT_REG_DUPLICATE_SOCKET;
      return;
    }
  }
  auto s = std::unique_ptr<SocketEntry>(new (std::nothrow) SocketEntry);
  if (!s) {
    *status = VXGT_REG_NO_ENTRY;
    return;
  }
  s->family = family;
  s->port = port;
  s->range = range;
  _sockets.push_back(std::move(s));
  *status = 0;
}

void VXGT_reg_base::AddSocketAddress(const void* address, int length, unsigned* status) {
  // The length must cover at least the two-byte family field and at most socket__addr_max bytes.
  if (!address || length < static_cast<int>(sizeof(uint16_t)) || length > static_cast<int>(socket__addr_max)) {
    *status = VXGT_REG_NO_SOCKET;
    return;
  }
  const socket__addr_t* a = static_cast<const socket__addr_t*>(address);
  for (auto& s : _sockets) {
    uint32_t st = 0;
    if (s->length && socket__equal(&s->address, s->length, a, static_cast<uint32_t>(length), &st)) {
      *status = VXGT_REG_DUPLICATE_SOCKET;
      return;
    }
  }
  auto s = std::unique_ptr<SocketEntry>(new (std::nothrow) SocketEntry);
  if (!s) {
    *status = VXGT_REG_NO_ENTRY;
    return;
  }
  uint32_t st = 0;
  s->family = a->family;
  // The entry's port is read back from the address itself, and its range is a single port.
  s->range = 1;
  unsigned fault = yrs::Protect([&] { SetAddress(s.get(), a, static_cast<uint32_t>(length)); });
  s->port = static_cast<int>(socket__inq_port(a, static_cast<uint32_t>(length), &st));
  // A fault raised by SetAddress is returned as the status, and the entry is discarded.
  if (fault) {
    *status = fault;
    return;
  }
  _sockets.push_back(std::move(s));
  *status = 0;
}

void VXGT_reg_base::RemoveSocket(int family, int port, unsigned* status) {
  for (auto& s : _sockets) {
    if (s->family == family && (port == 0 || s->port == port)) {
      // Only the first match is removed. Returning right after the erase keeps the loop from going
      // on over the changed vector.
      Erase(_sockets, s.get());
      *status = 0;
      return;
    }
  }
  *status = VXGT_REG_NOT_FOUND;
}

void VXGT_reg_base::RemoveSocketAddress(const void* address, int length, unsigned* status) {
  const socket__addr_t* a = static_cast<const socket__addr_t*>(address);
  for (auto& s : _sockets) {
    uint32_t st = 0;
    if (a && s->length && socket__equal(&s->address, s->length, a, static_cast<uint32_t>(length), &st)) {
      Erase(_sockets, s.get());
      *status = 0;
      return;
    }
  }
  *status = VXGT_REG_NOT_FOUND;
}

int VXGT_reg_base::BindingPort(handle_t h, unsigned* status) {
  socket__addr_t address{};
  uint32_t length = sizeof address, st = 0;
  rpc__inq_binding(h, &address, &length, &st);
  *status = 0;
  // When the binding cannot be read, 0 is returned with status 0.
  if (st != 0) return 0;
  for (auto& s : _sockets) {
    uint32_t eq = 0;
    // The port of the entry whose address equals the binding's address.
    if (s->length && socket__equal(&s->address, s->length, &address, length, &eq)) return s->port;
  }
  *status = VXGT_REG_NO_SOCKET;
  return 0;
}

int VXGT_reg_base::FamilyPort(int family, unsigned* status) {
  for (auto& s : _sockets) {
    // The first entry of the family answers.
    if (s->family == family) {
      *status = 0;
      return s->port;
    }
  }
  *status = VXGT_REG_NO_SOCKET;
  return 0;
}

const char* VXGT_reg_base::FamilyName(int family) {
  for (auto& s : _sockets)
    if (s->family == family) return s->name;
  return nullptr;
}

// ---- global functions ----

VXGT_reg_base* VXGT_reg_instance(unsigned* status) {
  // Creates the lock and instance on the first call. The status is 1 if either is missing.
  RegistrationLock();
  *status = g_lock && g_instance ? 0 : 1;
  return g_instance;
}

int VXGT_reg_register_mgr(const uuid__t* object, const uuid__t* type, rpc__if_spec_t* ifspec,
                          const rpc__server_stub_t* serverEpv, void* managerEpv, const char* annotation,
                          unsigned reserved1, unsigned reserved2, unsigned lbFlags, unsigned* status) {
  VXGT_reg_base* base = VXGT_reg_instance(status);
  if (!base) return 0;
  return base->RegisterMgr(object, type, ifspec, serverEpv, managerEpv, annotation, reserved1, reserved2, lbFlags,
                           status);
}

void VXGT_reg_unregister_mgr(int id, unsigned* status) {
  // These three do not create the instance. Called before any creating call, they report
  // VXGT_REG_NOT_FOUND.
  if (!g_instance) *status = VXGT_REG_NOT_FOUND;
  else g_instance->UnregisterMgr(id, status);
}

void VXGT_reg_load(unsigned* status) {
  if (!g_instance) *status = VXGT_REG_NOT_FOUND;
  else g_instance->Load(status);
}

void VXGT_reg_unload(unsigned* status) {
  if (!g_instance) *status = VXGT_REG_NOT_FOUND;
  else g_instance->Unload(status);
}

void VXGT_reg_use_family(int family, unsigned* status) {
  // Port 0 and range 0 let the runtime choose the port at load time.
  if (VXGT_reg_base* base = VXGT_reg_instance(status)) base->AddSocket(family, 0, 0, status);
}

void VXGT_reg_use_family_port(int family, int port, int range, unsigned* status) {
  if (VXGT_reg_base* base = VXGT_reg_instance(status)) base->AddSocket(family, port, range, status);
}

void VXGT_reg_use_address(const void* address, int length, unsigned* status) {
  if (VXGT_reg_base* base = VXGT_reg_instance(status)) base->AddSocketAddress(address, length, status);
}

int VXGT_reg_binding_port(handle_t h, unsigned* status) {
  VXGT_reg_base* base = VXGT_reg_instance(status);
  return base ? base->BindingPort(h, status) : 0;
}

int VXGT_reg_family_port(int family, unsigned* status) {
  VXGT_reg_base* base = VXGT_reg_instance(status);
  return base ? base->FamilyPort(family, status) : 0;
}

const char* VXGT_reg_family_name(int family) {
  unsigned status = 0;
  VXGT_reg_base* base = VXGT_reg_instance(&status);
  // Any failure shows only as a null result.
  return base ? base->FamilyName(family) : nullptr;
}
