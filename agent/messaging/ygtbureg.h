// VXGT_reg_base: what an RPC server of the agent framework announces (managers, the families
// and ports to listen on, location-broker entries), collected per process and announced in
// one step by Load. Callers use the global functions, which make the one instance on first
// use; every function sets *status (0 or one of the VXGT_REG_ statuses).
//
//   unsigned st;
//   VXGT_reg_use_family(socket__ip_pipe, &st);
//   int id = VXGT_reg_register_mgr(&object, &type, &spec, serverEpv, managerEpv, "my proxy",
//                                  0, 0, 0, &st);      // flags 0: register with the broker
//   VXGT_reg_load(&st);                                 // listen, register, announce
//   const char* name = VXGT_reg_family_name(socket__ip_pipe);   // "ip.pipe:#127.0.0.1[1918]"
//
// Load, Unload and UnregisterMgr raise their exception statuses (0x210100D7, 0x210100D8,
// 0x210100D2) through the fault frames after releasing the registration lock.
#pragma once

#include <stdint.h>

#include <memory>
#include <vector>

#include "runtime/ynw/lb.h"
#include "runtime/ynw/rpc.h"

class VXAGF_Lock;

constexpr unsigned VXGT_REG_RESERVED1 = 0x210100C8;    // first reserved value not 0
constexpr unsigned VXGT_REG_RESERVED2 = 0x210100C9;    // second reserved value not 0
constexpr unsigned VXGT_REG_BAD_FLAGS = 0x210100CA;    // broker flags other than 0, 1, 0xFFFF
constexpr unsigned VXGT_REG_OTHER_TYPE = 0x210100CC;   // object registered with another type
constexpr unsigned VXGT_REG_NO_IFSPEC = 0x210100CD;
constexpr unsigned VXGT_REG_BAD_ANNOTATION = 0x210100CE;  // missing, or 64 characters or more
constexpr unsigned VXGT_REG_NO_SERVER_EPV = 0x210100CF;
constexpr unsigned VXGT_REG_NO_MANAGER_EPV = 0x210100D0;
constexpr unsigned VXGT_REG_CHECK_FAULT = 0x210100D1;
constexpr unsigned VXGT_REG_NO_ENTRY = 0x210100D2;     // no memory, or a fault while undoing
constexpr unsigned VXGT_REG_DUPLICATE_IF = 0x210100D4;
constexpr unsigned VXGT_REG_DUPLICATE_SOCKET = 0x210100D5;
constexpr unsigned VXGT_REG_NOT_FOUND = 0x210100D6;    // no instance, registration, socket or load
constexpr unsigned VXGT_REG_LOAD_FAULT = 0x210100D7;
constexpr unsigned VXGT_REG_UNLOAD_FAULT = 0x210100D8;
constexpr unsigned VXGT_REG_NO_SOCKET = 0x210100D9;    // no socket entry, or an address above 104 bytes
constexpr unsigned VXGT_REG_ADDRESS_SET = 0x210100DA;  // address set already, or another family
constexpr unsigned VXGT_REG_NO_LB_SOCKET = 0x210100DB;

// Location-broker flags that keep a manager out of the broker.
constexpr unsigned VXGT_REG_NO_BROKER = 0xFFFF;

class VXGT_reg_base {
 public:
  VXGT_reg_base();
  ~VXGT_reg_base();
  VXGT_reg_base(const VXGT_reg_base&) = delete;
  VXGT_reg_base& operator=(const VXGT_reg_base&) = delete;

  int RegisterMgr(const uuid__t* object, const uuid__t* type, rpc__if_spec_t* ifspec,
                  const rpc__server_stub_t* serverEpv, void* managerEpv, const char* annotation, unsigned reserved1,
                  unsigned reserved2, unsigned lbFlags, unsigned* status);
  void UnregisterMgr(int id, unsigned* status);
  void Load(unsigned* status);
  void Unload(unsigned* status);

  void AddSocket(int family, int port, int range, unsigned* status);
  void AddSocketAddress(const void* address, int length, unsigned* status);
  void RemoveSocket(int family, int port, unsigned* status);
  void RemoveSocketAddress(const void* address, int length, unsigned* status);

  // Queries of the socket entries (no lock; made after the load).
  int BindingPort(handle_t h, unsigned* status);
  int FamilyPort(int family, unsigned* status);
  const char* FamilyName(int family);

  struct TypeEntry;
  struct ObjectEntry;
  struct InterfaceEntry;
  struct Registration;
  struct SocketEntry;

 private:
  void RegisterWellKnownPort(SocketEntry* s, socket__addr_t* address, uint32_t* length, unsigned* status);
  void RegisterWellKnownIPPipePort(SocketEntry* s, socket__addr_t* address, uint32_t* length, unsigned* status);
  void SetAddress(SocketEntry* s, const socket__addr_t* address, uint32_t length);
  void LoadSockets();
  void LoadBroker(unsigned* status);
  void Release(ObjectEntry* o);
  void Release(InterfaceEntry* i);
  void Release(TypeEntry* t);
  void Clear();

  int _counter;
  std::vector<std::unique_ptr<TypeEntry>> _types;
  std::vector<std::unique_ptr<ObjectEntry>> _objects;
  std::vector<std::unique_ptr<InterfaceEntry>> _interfaces;
  std::vector<std::unique_ptr<Registration>> _registrations;
  std::vector<std::unique_ptr<SocketEntry>> _sockets;
  std::vector<lb__entry_t> _brokerEntries;
};

VXGT_reg_base* VXGT_reg_instance(unsigned* status);
int VXGT_reg_register_mgr(const uuid__t* object, const uuid__t* type, rpc__if_spec_t* ifspec,
                          const rpc__server_stub_t* serverEpv, void* managerEpv, const char* annotation,
                          unsigned reserved1, unsigned reserved2, unsigned lbFlags, unsigned* status);
void VXGT_reg_unregister_mgr(int id, unsigned* status);
void VXGT_reg_load(unsigned* status);
void VXGT_reg_unload(unsigned* status);
void VXGT_reg_use_family(int family, unsigned* status);
void VXGT_reg_use_family_port(int family, int port, int range, unsigned* status);
void VXGT_reg_use_address(const void* address, int length, unsigned* status);
int VXGT_reg_binding_port(handle_t h, unsigned* status);
int VXGT_reg_family_port(int family, unsigned* status);
const char* VXGT_reg_family_name(int family);
