// The route exporter client.
#include "warehouse/client/ywpcrtex.h"

#include <stdio.h>
#include <string.h>
#include <strings.h>

#include <mutex>
#include <string>

#include "runtime/ynw/fault.h"
#include "runtime/ynw/lb.h"
#include "runtime/ynw/socket.h"
#include "runtime/ynw/uuid.h"
#include "runtime/yrs/anc1.h"
#include "runtime/yrs/bss1.h"
#include "runtime/yrs/ras1.h"
#include "warehouse/foundation/ywpxcol.h"
#include "warehouse/foundation/ywpxdsrc.h"
#include "warehouse/foundation/ywpxglob.h"
#include "warehouse/foundation/ywpxparm.h"
#include "warehouse/server/vxrpcaddress.h"
#include "warehouse/server/ywpxrpci.h"

// Exports the rows of a data source to a remote export server over RPC and waits for the server to
// post back the outcome. exportData drives one export: it opens the source and schema, and
// createRouteRequest then resolves and binds a server address and creates the server-side request.
// routeData streams rows in fixed-size buffers and waits on statusEvent, and destroyRouteRequest
// ends the request. The wait is ended by postRouteStatus, called from the RPC callback after the
// post has been checked against the bound server. A process-wide preferred route index and list of
// broker positions, guarded by g_routeLock, carry the address that worked into later lookups.
RAS1_UNIT("ywpcrtex");

namespace {

constexpr char kServerObject[] = "37b667e53428.79.3f.56.cf.86.22.27.53";
// Option bit that selects *LOOKUP instead of *AGF as the default route.
constexpr uint32_t kHSVRoute = 0x10000000u;
// Bit in flags set by the first postServerInfo; later posts are then ignored.
constexpr uint32_t kServerInfoPosted = 0x40000000u;
constexpr int kAddressTextMax = 500;
constexpr int kMaxRowsPerBuffer = YWP_SENDBUFF_MAX_ROWS;

// Guards g_preferred and g_positions, which every exporter in the process shares.
std::mutex g_routeLock;
// 1-based index into g_positions of the route that last worked, or VXC_PreferredNone.
int g_preferred = VXC_PreferredNone;
// Broker entry indices in the order resolveServerAddress added them to the route list, up to
// VXC_LookupMax.
int g_positions[VXC_LookupMax] = {};

// Substitutes the text NULL for a null or empty name in log lines.
const char* OrNull(const char* t) { return t && *t ? t : "NULL"; }

// Copies through VXStrdup tagged with the owner; a null input yields null rather than an empty
// copy.
char* Copy(const char* text, const void* owner) { return text ? VXStrdup(text, owner, "ywpcrtex", __LINE__) : nullptr; }

// Network address part of a socket address, or 0 when it cannot be read; postFromBoundServer
// relies on 0 never counting as a match.
uint32_t NetAddr(const socket__addr_t* a, uint32_t len) {
  socket__net_addr_t net = 0;
  uint32_t st;
  socket__inq_netaddr(a, len, &net, &st);
  return st ? 0 : net;
}

// Frees the collected request strings however createRouteRequest returns. createRouteRequest
// stores 6 fixed strings plus 8 route parameters, 14 of the 16 slots.
struct VarChars {
  YWP_VarChar* v[16] = {};
  int n = 0;
  ~VarChars() {
    for (int i = 0; i < n; ++i) YWP_VarChar_free(v[i]);
  }
};

}  // namespace

// Reads the process-wide preferred index under the same lock that createRouteRequest and
// resolveServerAddress use.
int VXDataExporterClient::preferredRouteAddress() {
  std::lock_guard<std::mutex> l(g_routeLock);
  return g_preferred;
}

// Forgets the preferred route for the whole process, so the next lookup follows plain broker
// order.
void VXDataExporterClient::resetRouteMemory() {
  std::lock_guard<std::mutex> l(g_routeLock);
  g_preferred = VXC_PreferredNone;
  memset(g_positions, 0, sizeof g_positions);
}

VXDataExporterClient::VXDataExporterClient(int type, VXExporterParameters* parms)
    : VXDataExporterCommon(type, parms), exportType16(static_cast<int16_t>(type)) {
  if (!TheGlobalParms) initGlobalParms(nullptr);
  // Seconds that routeData waits for the server's final status: the global timeout when parameters
  // were given, otherwise 900.
  statusTimeout = parms && TheGlobalParms ? static_cast<uint32_t>(TheGlobalParms->getStatusTimeout()) : 900;
  VEM_InitEvent(&statusEvent);
  // Both lists are filled by specifyRouteParameters and resolveServerAddress; bindServer fails
  // with VXX_InternalError if either one is missing.
  routeAddressList = CreateSocketList();
  notifyAddressList = CreateSocketList();
}

VXDataExporterClient::~VXDataExporterClient() {
  RAS1_ENTRY("VXDataExporterClient::~VXDataExporterClient");
  VXFree(routeNode);
  VXFree(notifySocket);
  VXFree(reservedText);
  VXFree(matchedNotify);
  delete routeAddressList;
  delete notifyAddressList;
  uint32_t st;
  if (bound) rpc__free_handle(bindingHandle, &st);
  // The alias goes before the event: a late post finds no object rather than a dying one.
  if (clientRequestHandle) {
    int rc = ANC1_ReleaseAlias(clientRequestHandle);
    RAS1_LINE(RAS1_DETAIL, "Released ANC1 handle %u, exporter obj 0x%p, status %d", clientRequestHandle,
              static_cast<void*>(this), rc);
  }
  VXMutexLock(&statusEvent.mutex);  // a post in progress finishes first
  VXMutexUnlock(&statusEvent.mutex);
  VEM_DestroyEvent(&statusEvent);
}

int VXDataExporterClient::specifyTarget(const char*, const char*, int, int) { return 0; }

// The base versions accept and ignore everything; VXODBCExporterClient overrides postServerInfo.
int VXDataExporterClient::postServerInfo(int, int, int, int, int, int, int, const char*) { return 0; }

int VXDataExporterClient::specifyRouteParameters(const char* route, const char* notify, int, const char* origin) {
  RAS1_ENTRY("VXDataExporterClient::specifyRouteParameters");
  RAS1_LINE(RAS1_DETAIL, "Input parms: route = <%s>, ipSocket = <%s>, originnode = <%s>", route ? route : "",
            notify ? notify : "", origin ? origin : "");
  int result = 0;
  // An explicit route wins. A route starting with * (such as *LOOKUP) is kept only as routeNode
  // and resolved later, while any other text is parsed into the route address list.
  if (route && *route) {
    routeNode = Copy(route, this);
    std::string text = route;
    if (routeAddressList && text[0] != '*') routeAddressList->AddUsingAddressList(text.data(), 1);
    RAS1_LINE(RAS1_DETAIL, "routeNode using passed in value %s", routeNode);
  } else if (TheGlobalParms && (TheGlobalParms->environmentFlags & VXENV_WELLKNOWN)) {
    char address[kAddressTextMax] = {};
    int st = routeAddressList ? routeAddressList->GetWellKnownExporterAddress(address) : VXX_InternalError;
    // A failed well-known lookup is remembered in result, but notify and origin are still stored.
    // An empty answer leaves routeNode unset, so exportData skips the export.
    if (st) {
      RAS1_ALWAYS("Can't determine well known route address, status %d", st);
      result = st;
    } else if (address[0]) {
      routeNode = Copy(address, this);
      routeAddressList->AddUsingAddressList(address, 1);
      RAS1_LINE(RAS1_DETAIL, "routeNode using well known addr %s", routeNode);
    }
  } else {
    // With no route and no well-known setup, the kHSVRoute bit picks broker lookup. Otherwise the
    // route is *AGF, for which resolveServerAddress adds nothing and relies on entries already in
    // the list.
    bool hsv = parameters && (parameters->getOptions() & kHSVRoute);
    routeNode = Copy(hsv ? "*LOOKUP" : "*AGF", this);
    RAS1_LINE(RAS1_DETAIL, "Using default routeNode %s", routeNode);
  }
  if (notify) {
    notifySocket = Copy(notify, this);
    std::string text = notify;
    if (notifyAddressList) notifyAddressList->AddUsingAddressList(text.data(), 1);
  }
  if (origin) {
    // A later origin replaces an earlier one; exportData fills originNode from the source only
    // when none was given here.
    VXFree(originNode);
    originNode = Copy(origin, this);
  }
  return result;
}

int VXDataExporterClient::exportData(VXDataSource* src, int session, uint32_t* rowsExported) {
  RAS1_ENTRY("VXDataExporterClient::exportData");
  rowSource = source = src;
  sessionType = static_cast<int16_t>(session);
  rowsSent = 0;
  // An object name set earlier, as VXODBCExporterClient sets it from its target table, is kept
  // over the source's name.
  if (!objectName && src->getObjectName()) {
    objectName = Copy(src->getObjectName(), this);
    objectNameLen = static_cast<int16_t>(strlen(objectName));
  }
  if (!originNode && src->getOriginnode()) originNode = Copy(src->getOriginnode(), this);
  int status = src->open(&schema);
  if (status == 0) {
    // Nothing is exported unless the schema has at least one exported column. When routeNode is
    // unset, the export is skipped and reports success.
    if (!schema || schema->getExportedColumnCount() < 1) {
      status = setError(VXX_NoProperties, 3, "ywpcrtex", "exportData", __LINE__, 0, 0, "No Valid Property Names",
                        nullptr);
    } else if (routeNode) {
      const char* name = OrNull(src->getObjectName());
      status = createRouteRequest();
      if (status == 0) {
        status = routeData();
        if (status == 0)
          RAS1_LINE(RAS1_FLOW, "Export request for object  <%s>  is successful.", name);
        else
          RAS1_ALWAYS("Export Request  for table <%s>  failed with status %d  ", name, status);
        // The request is destroyed whether or not routing worked, and the status of the destroy
        // call is discarded.
        destroyRouteRequest();
      }
      if (status) RAS1_ALWAYS("Export for object <%s>   failed, Status = %d.  ", name, status);
    }
  }
  // The source is closed with the export status in every case; the close result only surfaces when
  // every earlier step succeeded.
  int closed = src->close(status);
  if (status == 0) status = closed;
  if (rowsExported) *rowsExported = rowsSent;
  return status;
}

int VXDataExporterClient::resolveServerAddress() {
  RAS1_ENTRY("VXDataExporterClient::resolveServerAddress");
  int result = 0;
  // Only *LOOKUP consults the broker; every other route relies on what specifyRouteParameters put
  // in the list.
  if (routeNode && !strcasecmp(routeNode, "*LOOKUP")) {
    RAS1_LINE(RAS1_FLOW, "Resolving route %s", routeNode);
    uuid__t object;
    uint32_t st;
    uuid__decode(kServerObject, &object, &st);
    if (st) {
      result = setError(VXX_RPCError, 3, "ywpcrtex", "resolveServerAddress", __LINE__, static_cast<int>(st), 0,
                        "RPC Error", "uuid__decode");
    } else {
      uint32_t cursor = 0, count = 0;
      lb__entry_t entries[VXC_LookupMax];
      lb__lookup_object(&object, &cursor, VXC_LookupMax, &count, entries, &st);
      // A broker failure is recorded in result but does not stop the check below. If the list
      // already holds addresses, that error is returned with the list still filled; if the list is
      // empty, VXC_NoServerAddress replaces it.
      if (st || count == 0) {
        printf("Export Server Unavailable\n");
        fflush(stdout);
        result = setError(VXX_RPCError, 3, "ywpcrtex", "resolveServerAddress", __LINE__, static_cast<int>(st), 0,
                          "Unable to locate Varnix Export Server", "lb__lookup_object");
      } else {
        RAS1_LINE(RAS1_DETAIL, "Num LB entries found=%d, max entries allocated=5\n", static_cast<int>(count));
        std::lock_guard<std::mutex> l(g_routeLock);
        // The remembered position counts only while it names an entry the broker has now.
        if (g_preferred != VXC_PreferredNone && count > 1 && g_preferred >= 1 && g_preferred <= VXC_LookupMax) {
          // Example: if the previous lookup rejected broker entry 1 of entries 0 to 2 for its
          // family, g_positions is {0, 2}. A g_preferred of 2 then reads g_positions[1] and adds
          // entry 2 ahead of the loop below.
          int position = g_positions[g_preferred - 1];
          RAS1_LINE(RAS1_DETAIL, "Pre-pending preferred_route_address:%d to routeAddressList", g_preferred);
          if (position >= 0 && static_cast<uint32_t>(position) < count) {
            RAS1_LINE(RAS1_DETAIL, "preferred_route_address is the %d entry in LB list of addresses", position);
            uint32_t vs;
            if (socket__valid_family(entries[position].saddr.family, &vs))
              routeAddressList->AddSocket(&entries[position].saddr, entries[position].saddr_len);
            else
              RAS1_ALWAYS("Not a valid family for this agent. Not adding this preferred address to the route address "
                          "list");
          }
        }
        int recorded = 0;
        // Each entry with a usable family is added in broker order. Its index is recorded only
        // when AddSocket accepts it, so g_positions holds broker indices in accepted order for the
        // next lookup.
        for (uint32_t i = 0; i < count; ++i) {
          uint32_t vs;
          if (!socket__valid_family(entries[i].saddr.family, &vs)) continue;
          if (routeAddressList->AddSocket(&entries[i].saddr, entries[i].saddr_len) == 0 && recorded < VXC_LookupMax)
            g_positions[recorded++] = static_cast<int>(i);
        }
      }
    }
  }
  if (!routeAddressList || routeAddressList->getCount() == 0) {
    RAS1_ALWAYS("Warehouse proxy not registered");
    return VXC_NoServerAddress;
  }
  char text[kAddressTextMax + 1] = {};
  // The text is built only for the trace line.
  routeAddressList->BuildAddressList(text, kAddressTextMax);
  RAS1_LINE(RAS1_FLOW, "Using route address of <%s>", text);
  return result;
}

int VXDataExporterClient::bindServer() {
  RAS1_ENTRY("VXDataExporterClient::bindServer");
  if (!routeAddressList) {
    RAS1_ALWAYS("routeAddressList object not available. Exit with error\n");
    return VXX_InternalError;
  }
  if (!notifyAddressList) {
    RAS1_ALWAYS("notifyAddressList object not available. Exit with error\n");
    return VXX_InternalError;
  }
  uint32_t n = routeAddressList->getCount();
  RAS1_LINE(RAS1_DETAIL, "Found %d entries in routeAddressList.\n", static_cast<int>(n));
  // Resumes after the address bound by the previous call, so each retry from createRouteRequest
  // moves on to a later route; reaching the end of the list wraps back to its start.
  VXRPCAddress* cursor = lastRouteHandle;
  if (cursor) RAS1_LINE(RAS1_DETAIL, "Using global Last_Route_Handle:%p", static_cast<void*>(cursor));
  bool found = false;
  // At most one pass over the list: a route is accepted only when it binds and a notify address of
  // the same family exists.
  for (uint32_t step = 0; step < n && !found; ++step) {
    socket__addr_t* sa;
    uint32_t len;
    int family;
    char* name;
    if (routeAddressList->GetNextSocket(&cursor, &sa, &len, &family, &name) != 0) {
      cursor = nullptr;
      if (routeAddressList->GetNextSocket(&cursor, &sa, &len, &family, &name) != 0) break;
    }
    uint32_t st;
    // Any earlier binding is freed before rebinding, so only one handle is held.
    if (bound) rpc__free_handle(bindingHandle, &st);
    bound = 0;
    rpc__bind(&uuid__nil, sa, len, &bindingHandle, &st);
    if (st) {
      RAS1_ALWAYS("rpc__bind failed for route address %s, continuing", name);
      setError(VXX_RPCError, 3, "ywpcrtex", "bindServer", __LINE__, static_cast<int>(st), 0, "RPC Error",
               "rpc__bind");
      continue;
    }
    RAS1_LINE(RAS1_FLOW, "Handle bound to %s", name);
    bound = 1;
    // The bound address is kept so postFromBoundServer can check status posts against it.
    boundAddress = *sa;
    boundAddressLength = len;
    VXRPCAddress* nc = nullptr;
    socket__addr_t* nsa;
    uint32_t nlen;
    int nfamily;
    char* nname;
    RAS1_LINE(RAS1_DETAIL, "Found %d entries in notifyAddressList.\n", static_cast<int>(notifyAddressList->getCount()));
    // The notify list is scanned from its start for each route; the first entry whose family
    // matches the route's becomes the single notify address sent to the server.
    while (notifyAddressList->GetNextSocket(&nc, &nsa, &nlen, &nfamily, &nname) == 0) {
      if (nfamily != family) continue;
      VXFree(matchedNotify);
      matchedNotify = Copy(nname, this);
      RAS1_LINE(RAS1_FLOW, "Setting single notify socket to %s", matchedNotify);
      // Remembered so that, if queryServerInfo then fails, the next bindServer call starts after
      // this route.
      lastRouteHandle = cursor;
      found = true;
      break;
    }
    if (!found) RAS1_LINE(RAS1_FLOW, "Can't find matching notify socket for bound route family %d", family);
  }
  if (found) return 0;
  // A null cursor makes the next request start from the head of the list.
  lastRouteHandle = nullptr;
  RAS1_ALWAYS("Failed matching export route & client notify protocols. Aborting request.");
  RAS1_ALWAYS("Value of found_match flag = %d, NotifySocket string = <%s>", 0, notifySocket ? notifySocket : "");
  RAS1_ALWAYS("Contents of warehouse proxy route address list:");
  routeAddressList->PrintList();
  RAS1_ALWAYS("Contents of warehouse proxy notify address list:");
  notifyAddressList->PrintList();
  return setError(VXC_NoNotifyMatch, 3, "ywpcrtex", "bindServer", __LINE__, 0, 0,
                  "Can't match export route & client notify protocols.", nullptr);
}

int VXDataExporterClient::createRouteRequest() {
  RAS1_ENTRY("VXDataExporterClient::createRouteRequest");
  // The alias is reserved once per exporter and reused by later exports; the destructor releases
  // it. The server posts back with it as the client request handle.
  if (!clientRequestHandle) {
    int rc = ANC1_ReserveAlias(&clientRequestHandle, this);
    if (rc) {
      clientRequestHandle = 0;
      return setError(VXX_InternalError, 3, "ywpcrtex", "createRouteRequest", __LINE__, rc, 0,
                      "ANC1_ReserveAlias failed", nullptr);
    }
    RAS1_LINE(RAS1_DETAIL, "Reserved ANC1 handle %u, exporter obj 0x%p", clientRequestHandle, static_cast<void*>(this));
  }
  int status = resolveServerAddress();
  if (status) return status;
  int n = static_cast<int>(routeAddressList->getCount());
  RAS1_LINE(RAS1_DETAIL, "Found %d entries in routeAddressList.\n", n);
  // r counts attempts left, so one createRouteRequest calls bindServer and queryServerInfo at most
  // n times.
  int r = n;
  for (;;) {
    status = bindServer();
    if (status == 0) status = queryServerInfo();
    if (status == 0) break;
    if (--r <= 0) {
      lastRouteHandle = nullptr;
      return status;
    }
  }
  if (n > 1) {
    // k is the 1-based attempt that succeeded: with n = 3 and two failures, r is 1 and k is 3. The
    // first success stores k; later successes store k - 1, unless the first attempt worked, which
    // leaves the stored index alone.
    int k = n - r + 1;
    std::lock_guard<std::mutex> l(g_routeLock);
    if (g_preferred == VXC_PreferredNone)
      g_preferred = k;
    else if (k != 1)
      g_preferred = k - 1;
    RAS1_LINE(RAS1_DETAIL, "Setting preferred address to %d", g_preferred);
    RAS1_LINE(RAS1_DETAIL, "Setting Last_Route_Handle to zero");
  }
  // Cleared so the next export starts from the head of the route list.
  lastRouteHandle = nullptr;

  int count = schema->getExportedColumnCount();
  RAS1_LINE(RAS1_DETAIL, "Using numColumns: %d, propertyListSize: %d.", count, 84 * count + 4);
  YWP_PropertyList_V101* list = YWP_PropertyList_V101_new(count);
  if (!list)
    return setError(VXX_NoMemory, 3, "ywpcrtex", "createRouteRequest", __LINE__, 0, 0, "Unable to Allocate Storage",
                    nullptr);
  VarChars texts;
  YWP_VarChar *object = nullptr, *empty1 = nullptr, *empty2 = nullptr, *notify = nullptr, *reserved = nullptr,
              *origin = nullptr;
  YWP_VarChar* route[8] = {};
  // Each text is built only while every earlier one succeeded. All six go into texts either way,
  // so whatever was built is freed on return.
  status = buildRPCVarChar(objectName, 0, &object);
  if (!status) status = buildRPCVarChar(nullptr, 0, &empty1);
  if (!status) status = buildRPCVarChar(nullptr, 0, &empty2);
  if (!status) status = buildRPCVarChar(matchedNotify, 0, &notify);
  if (!status) status = buildRPCVarChar(reservedText, 0, &reserved);
  if (!status) status = buildRPCVarChar(originNode, 0, &origin);
  for (YWP_VarChar* v : {object, empty1, empty2, notify, reserved, origin}) texts.v[texts.n++] = v;
  if (!status) {
    status = buildRouteParameters(route);
    for (YWP_VarChar* v : route) texts.v[texts.n++] = v;
  }
  int rowLength = 0;
  if (!status) {
    int i = 0;
    schema->resetIterator();
    // Stops at count properties or when the schema runs out of columns; i ends as the number
    // filled, so lastIndex is i - 1.
    for (VXExporterColumn* c; (c = schema->nextColumn()) && i < count; ++i) {
      YWP_Property_V101& p = list->entries[i];
      // A column converted to text travels as the text it becomes in the row.
      bool converted = c->flags & VXCOL_CONVERTED;
      p.type = converted ? 452 : c->dsDataType;
      p.length = static_cast<int16_t>(converted ? c->dispLen : c->dataLen);
      p.scale = c->scale;
      p.precision = c->prec;
      int nameLength = std::min<int>(c->propertyLen, YWP_PROPERTY_V101_NAME_MAX);
      p.nameLength = static_cast<int16_t>(nameLength);
      memcpy(p.name, c->property, static_cast<size_t>(nameLength));
      // rowLength is the sum of the declared property lengths and is sent with the request.
      rowLength += p.length;
    }
    list->lastIndex = i - 1;
    RAS1_LINE(RAS1_DETAIL, "loaded property list, count is %d", list->lastIndex);
    uint32_t functionStatus = 0, result = 0;
    uint32_t fault = ynw_protect([&] {
      result = YWP_CreateExportRequest_V101(bindingHandle, clientRequestHandle, static_cast<uint16_t>(exportType16),
                                            static_cast<uint16_t>(sessionType), 0, 0, 0, 0,
                                            static_cast<uint16_t>(i), static_cast<uint16_t>(rowLength), origin,
                                            notify, reserved, empty1, object, route, list, empty2,
                                            &serverRequestHandle, &functionStatus);
    });
    // An ynw_s_op_range code returns VXC_NoCreateV101 directly, without setError. Any other
    // protect code or a nonzero call result is an RPC error, and a nonzero functionStatus is the
    // server's own refusal.
    if (fault == ynw_s_op_range) {
      status = VXC_NoCreateV101;
    } else if (fault || result) {
      status = setError(VXX_RPCError, 3, "ywpcrtex", "createRouteRequest", __LINE__,
                        static_cast<int>(fault ? fault : result), 0, "RPC Error", "YWP_CreateExportRequest");
    } else if (functionStatus) {
      status = setError(VXX_RPCError, 3, "ywpcrtex", "createRouteRequest", __LINE__,
                        static_cast<int>(functionStatus), 0, "RPC Function Error", "YWP_CreateExportRequest");
    }
  }
  free(list);
  return status;
}

int VXDataExporterClient::queryServerInfo() {
  RAS1_ENTRY("VXDataExporterClient::queryServerInfo");
  YWP_VarChar* text = nullptr;
  // The empty varchar is passed in, and text is freed after the call on every path from here on.
  int status = buildRPCVarChar(nullptr, 0, &text);
  if (status) return status;
  uint16_t version = 0;
  uint32_t i1 = 0, i2 = 0, i3 = 0, functionStatus = 0, result = 0;
  uint32_t fault = ynw_protect(
      [&] { result = YWP_QueryServerInfo(bindingHandle, &version, &i1, &i2, &i3, &text, &functionStatus); });
  // An ynw_s_op_range code counts as success with nothing stored, so createRouteRequest keeps this
  // route rather than trying the next one.
  if (fault == ynw_s_op_range) {
    status = 0;
  } else if (fault || result) {
    status = setError(VXX_RPCError, 3, "ywpcrtex", "queryServerInfo", __LINE__, static_cast<int>(fault ? fault : result),
                      0, "RPC Error", "YWP_QueryServerInfo");
  } else if (functionStatus) {
    status = setError(VXX_RPCError, 3, "ywpcrtex", "queryServerInfo", __LINE__, static_cast<int>(functionStatus), 0,
                      "RPC Function Error", "YWP_QueryServerInfo");
  } else if (parameters) {
    parameters->serverVersion = static_cast<int16_t>(version);
    parameters->serverInfo[0] = i1;
    parameters->serverInfo[1] = i2;
    parameters->serverInfo[2] = i3;
    VXFree(parameters->serverText);
    parameters->serverText = Copy(text && text->length > 0 ? text->text : "", parameters);
  }
  YWP_VarChar_free(text);
  return status;
}

int VXDataExporterClient::routeData() {
  RAS1_ENTRY("VXDataExporterClient::routeData");
  if (!TheGlobalParms) initGlobalParms(nullptr);
  // Row dumping is switched on per object by the global parameters; dumping and detail tracing
  // both print the schema first.
  bool dump = TheGlobalParms && objectName && TheGlobalParms->needDumpData(objectName);
  if ((RAS1__flags & RAS1_DETAIL) || dump) {
    RAS1_ALWAYS("Export for object %s\n", OrNull(objectName));
    schema->PrintSelf(1);
  }
  int status = rowSource->openSource();
  if (status) {
    RAS1_ALWAYS("openSource returned error %d", status);
    return status;
  }
  // Tracked so the source is closed exactly once at the end, whether or not it was already closed
  // before the status wait.
  sourceFileOpen = true;
  int rowLength = schema->getRowLength();
  unsigned char* buffer = nullptr;
  int perBuffer = 0;
  // A row length of 0 or less skips routing, and the export reports only the close status.
  if (rowLength > 0) {
    buffer = static_cast<unsigned char*>(VXMalloc(VXC_BufferSize, this, "ywpcrtex", __LINE__, "routeBuffer"));
    if (!buffer) {
      status = setError(VXX_NoMemory, 3, "ywpcrtex", "routeData", __LINE__, 0, 0, "Unable to Allocate Storage", nullptr);
    } else {
      memset(buffer, 0, VXC_BufferSize);
      // As many whole rows as fit, and never more than a buffer may carry.
      perBuffer = std::min(VXC_BufferSize / rowLength, kMaxRowsPerBuffer);
      // With 200-byte rows, perBuffer is VXC_BufferSize / 200 rounded down, unless that exceeds
      // kMaxRowsPerBuffer.
      RAS1_LINE(RAS1_FLOW, "Rowsize = %d, Rows per buffer = %d", rowLength, perBuffer);
    }
  }
  if (buffer && perBuffer > 0) {
    int inBuffer = 0;
    for (;;) {
      status = rowSource->fetch();
      if (status) break;
      // VXX_EndOfData from filterRecord ends the scan; any other nonzero value skips the row.
      int filter = rowSource->filterRecord();
      if (filter == VXX_EndOfData) {
        status = VXX_EndOfData;
        break;
      }
      if (filter) continue;
      if (dump) rowSource->dumpFetchBuffer();
      // Rows are packed back to back: row n of the buffer starts at n × rowLength bytes, and
      // transferData writes through pos.
      unsigned char* pos = buffer + static_cast<size_t>(inBuffer) * static_cast<size_t>(rowLength);
      // A row that fails to transfer is neither counted nor stepped past, so the next row
      // overwrites its slot.
      if (schema->transferData(&pos) != 0) continue;
      ++rowsSent;
      // A full buffer goes out as a non-last send; any send error ends the loop with that status.
      if (++inBuffer == perBuffer) {
        status = routeDataBuffer(buffer, inBuffer * rowLength, static_cast<int16_t>(inBuffer), false);
        if (status) break;
        inBuffer = 0;
      }
    }
    if (rowSource->getRowsCorrupted() > 0)
      RAS1_ALWAYS("Found %u rows corrupted data for %s. Rows were ignored.",
                  static_cast<unsigned>(rowSource->getRowsCorrupted()), OrNull(objectName));
    // Only VXX_EndOfData finishes the export normally. A fetch error or a failed send returns its
    // own status without a last buffer or a wait.
    if (status == VXX_EndOfData) {
      status = 0;
      if (rowsSent > 0) {
        // The remainder goes out as the last buffer, which holds zero rows when rowsSent is a
        // multiple of perBuffer.
        status = routeDataBuffer(buffer, inBuffer * rowLength, static_cast<int16_t>(inBuffer), true);
        if (status == 0) {
          // The source is closed before the wait and the flag cleared, so the final close below is
          // skipped.
          rowSource->closeSource();
          sourceFileOpen = false;
          struct timespec deadline{};
          BSS1_GetTime(&deadline);
          // The deadline is statusTimeout seconds from now, for example 900 seconds when the
          // exporter was built without parameters.
          deadline.tv_sec += statusTimeout;
          int32_t value = 0;
          int wait = VEM_TimedWaitForEvent(&statusEvent, &value, &deadline);
          RAS1_LINE(RAS1_DETAIL, "VEM_TimedWaitForEvent exited for 0x%.08X, code %ld, waitStatus %d",
                    clientRequestHandle, static_cast<long>(value), wait);
          // Any nonzero wait result, a timeout included, is reported as VXX_ServerDied; otherwise
          // the value posted through postRouteStatus becomes the export status.
          if (wait == YWH_TIMEDOUT || wait) {
            RAS1_ALWAYS("No Response from Export Server for object <%s>", OrNull(objectName));
            status = VXX_ServerDied;
          } else {
            status = value;
            RAS1_LINE(RAS1_FLOW, "Export Status %ld Received from Server for object  <%s>", static_cast<long>(value),
                      OrNull(objectName));
          }
        }
      } else {
        // With no rows there is nothing to send and no status to wait for, so the export succeeds.
        RAS1_LINE(RAS1_FLOW, "No rows to export for object <%s>", OrNull(objectName));
      }
    }
  }
  VXFree(buffer);
  if (sourceFileOpen) {
    int closed = rowSource->closeSource();
    sourceFileOpen = false;
    if (status == 0) status = closed;
  }
  return status;
}

int VXDataExporterClient::routeDataBuffer(const unsigned char* rows, int byteLength, int16_t rowCount, bool last) {
  RAS1_ENTRY("VXDataExporterClient::routeDataBuffer");
  YWP_SendBuff b{};
  b.flags = last ? YWP_SENDBUFF_LAST : 0;
  b.requestHandle = serverRequestHandle;
  b.rowCount = rowCount;
  // Both indices hold the offset of the last byte: a 3-row buffer of 100-byte rows sends 299.
  b.lastByteIndex = b.sizeIndex = static_cast<uint32_t>(byteLength) - 1;
  b.data = const_cast<unsigned char*>(rows);
  uint32_t functionStatus = 0, result = 0;
  uint32_t fault = ynw_protect([&] { result = YWP_SendData(bindingHandle, &b, &functionStatus); });
  int status = 0;
  if (fault || result)
    status = setError(VXX_RPCError, 3, "ywpcrtex", "routeDataBuffer", __LINE__, static_cast<int>(fault ? fault : result),
                      0, "RPC Error", "YWP_SendData");
  else if (functionStatus)
    status = setError(VXX_RPCError, 3, "ywpcrtex", "routeDataBuffer", __LINE__, static_cast<int>(functionStatus), 0,
                      "RPC Function Error", "YWP_SendData");
  // The last buffer's outcome comes from the status wait.
  if (last && status == VXX_RPCError) status = 0;
  return status;
}

int VXDataExporterClient::destroyRouteRequest() {
  RAS1_ENTRY("VXDataExporterClient::destroyRouteRequest");
  uint32_t functionStatus = 0, result = 0;
  uint32_t fault =
      ynw_protect([&] { result = YWP_DestroyExportRequest(bindingHandle, serverRequestHandle, &functionStatus); });
  if (fault || result)
    return setError(VXX_RPCError, 3, "ywpcrtex", "destroyRouteRequest", __LINE__,
                    static_cast<int>(fault ? fault : result), 0, "RPC Error", "YWP_DestroyExportRequest");
  if (functionStatus)
    return setError(VXX_RPCError, 3, "ywpcrtex", "destroyRouteRequest", __LINE__, static_cast<int>(functionStatus), 0,
                    "RPC Function Error", "YWP_DestroyExportRequest");
  return 0;
}

int VXDataExporterClient::buildRPCVarChar(const char* text, int length, YWP_VarChar** out) {
  RAS1_ENTRY("VXDataExporterClient::buildRPCVarChar");
  // A length of 0 means the whole C string; a null text gives a zero-length varchar.
  int n = text ? (length ? length : static_cast<int>(strlen(text))) : 0;
  *out = YWP_VarChar_new(text, n);
  if (!*out)
    return setError(VXX_NoMemory, 3, "ywpcrtex", "buildRPCVarChar", __LINE__, 0, 0, "Unable to Allocate Storage",
                    nullptr);
  RAS1_LINE(RAS1_DETAIL, "Counted text of %d: <%.*s>", n, n, text ? text : "");
  return 0;
}

int VXDataExporterClient::postRouteStatus(int status) {
  RAS1_ENTRY("VXDataExporterClient::postRouteStatus");
  RAS1_LINE(RAS1_FLOW, "Posted route status for 0x%.08X to %d", clientRequestHandle, status);
  // Wakes the timed wait in routeData, with the server's status as the event value.
  VEM_PostEvent(&statusEvent, status);
  return 0;
}

bool VXDataExporterClient::postFromBoundServer(const socket__addr_t* caller, uint32_t length) const {
  // Posts are refused while nothing is bound. Only the network addresses are compared, so a post
  // from another port on the bound host still matches.
  if (!bound || !boundAddressLength) return false;
  uint32_t from = NetAddr(caller, length), to = NetAddr(&boundAddress, boundAddressLength);
  return from != 0 && from == to;
}

VXODBCExporterClient::VXODBCExporterClient(VXExporterParameters* parms) : VXDataExporterClient(2, parms) {}

VXODBCExporterClient::~VXODBCExporterClient() {
  VXFree(targetTable);
  VXFree(dataSource);
  VXFree(userId);
  VXFree(password);
}

int VXODBCExporterClient::specifyTargetParameters(const char* ds, const char* user, int a, int b, const char* table) {
  int status = specifyTarget(ds, user, a, b);
  // The table becomes both the target and the object name, so exportData keeps it instead of the
  // source's name.
  if (status == 0 && table) {
    VXFree(targetTable);
    targetTable = Copy(table, this);
    VXFree(objectName);
    objectName = Copy(table, this);
    objectNameLen = static_cast<int16_t>(strlen(table));
  }
  return status;
}

int VXODBCExporterClient::postServerInfo(int infoType, int, int, int, int, int, int, const char* text) {
  RAS1_ENTRY("VXODBCExporterClient::postServerInfo");
  if (flags & kServerInfoPosted) {
    RAS1_ALWAYS("Server Info already posted for 0x%.08X", clientRequestHandle);
    return 0;
  }
  // The text is kept only when the top bit of infoType is set, truncated to fit serverInfoText.
  // The flag is set either way, so even a first post without text blocks later ones.
  if ((static_cast<uint32_t>(infoType) & 0x80000000u) && text) snprintf(serverInfoText, sizeof serverInfoText, "%s", text);
  flags |= kServerInfoPosted;
  return 0;
}

int VXODBCExporterClient::buildRouteParameters(YWP_VarChar* out[8]) {
  char options[16];
  snprintf(options, sizeof options, "%d", parameters ? static_cast<int>(parameters->getOptions()) : 0);
  // The slot order is fixed: data source, user, password, an empty slot, object name, the options
  // as decimal text, and two empty slots.
  const char* values[8] = {dataSource, userId, password, nullptr, objectName, options, nullptr, nullptr};
  for (int i = 0; i < 8; ++i) {
    // On a failure, the slots already built stay in out, and createRouteRequest still collects all
    // eight for freeing.
    int st = buildRPCVarChar(values[i], 0, &out[i]);
    if (st) return st;
  }
  return 0;
}
