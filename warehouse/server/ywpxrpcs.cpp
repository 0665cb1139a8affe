// Export requests on the server: the RPC source, its buffers and row file, its handle.
#include "warehouse/server/ywpxrpcs.h"

#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>
#include <ctype.h>

#include <algorithm>
#include <mutex>
#include <set>
#include <string>

#include "platform/path.h"
#include "runtime/ynw/fault.h"
#include "runtime/ynw/socket.h"
#include "runtime/ynw/uuid.h"
#include "runtime/yrs/bss1.h"
#include "runtime/yrs/ras1.h"
#include "runtime/yrs/res1.h"
#include "warehouse/foundation/ywpxcol.h"
#include "warehouse/foundation/ywpxdaex.h"
#include "warehouse/foundation/ywpxglob.h"
#include "warehouse/foundation/ywpxparm.h"

// Keeps each export request as a VXRPCSource: rows sent by the client arrive through storeData and
// go either into a private row file or onto a list of memory buffers, and the exporter reads them
// back through open, fetch and close. Each source is registered in the RES1 handle table under one
// class whose destructor is DestroyRequest; the creation holds one use, each UseVXRPCSourceHandle
// adds one that DropHandle ends, and Done ends the creation's use once. g_open lists live handles
// for the idle sweep and the request limit, while g_buffered sums memory-held bytes of all
// requests against YWP_MAXBUFFEREDMB. Exports run one at a time under g_exportLock and end by
// posting their status to the client's notify port.
RAS1_UNIT("ywpxrpcs");

namespace {

constexpr char kClassName[] = "VXRPCSource";
constexpr char kRowFolder[] = "ywprows";  // private folder of the row files under TEMP
constexpr size_t kRowFileTableMax = 64;

// Makes RegisterClass run once even when several threads construct sources or look up handles at
// the same moment.
BSS1_OnceGate g_classOnce;
// 0 means no class: every lookup fails and every new source gets handle 0.
RES1_Class g_class = 0;
// Held for the whole of one export by startExport.
ywh_mutex_t g_exportLock = YWH_MUTEX_INITIALIZER;

std::mutex g_openLock;
std::set<uint32_t> g_open;
// Bytes held in memory buffers by all requests; each source gives back its storedBytes when
// destroyed.
std::atomic<int64_t> g_buffered{0};
// Added to each row-file name so names stay distinct within the process.
std::atomic<uint32_t> g_rowFileSequence{0};

void RegisterClass(void*) {
  RAS1_ENTRY("VXRPCSource::InitializeClass");
  // DestroyRequest becomes the destructor RES1 runs for objects of this class.
  int rc = RES1_Register(&g_class, VXRPCSource::DestroyRequest, kClassName, static_cast<int>(strlen(kClassName)));
  if (rc) {
    g_class = 0;
    RAS1_ALWAYS("Unable to create class handle, status (%d). Exports will fail!", rc);
  } else {
    RAS1_LINE(RAS1_STATE, "VXRPCSource class RES1 handle (%u)", g_class);
  }
}

// Empty text gives nullptr just as null does.
char* Copy(const char* text, const void* owner) {
  return text && *text ? VXStrdup(text, owner, "ywpxrpcs", __LINE__) : nullptr;
}

const char* OrNull(const char* text) { return text && *text ? text : "NULL"; }

int64_t NowSeconds() { return static_cast<int64_t>(BSS1_GetTime(nullptr)); }

// The table name as a file-name part: letters, digits and "_" only, at most 64.
std::string CleanName(const char* table) {
  // The table must be non-null; "sales.q1/eu" becomes "sales_q1_eu", and an empty name becomes
  // "rows".
  std::string out;
  for (const char* p = table; *p && out.size() < kRowFileTableMax; ++p) {
    unsigned char c = static_cast<unsigned char>(*p);
    out.push_back(isalnum(c) || c == '_' ? static_cast<char>(c) : '_');
  }
  return out.empty() ? "rows" : out;
}

}  // namespace

// Read from the environment at each call; defaults are 64 requests, 256 MB (256 × 1024 × 1024 =
// 268435456 bytes) and 3600 idle seconds.
VXRPCLimits VXRPCGetLimits() {
  VXRPCLimits l;
  l.maxRequests = VXGlobalParameters::getEnvInteger("YWP_MAXREQUESTS", 64);
  l.maxBufferedBytes =
      static_cast<int64_t>(VXGlobalParameters::getEnvInteger("YWP_MAXBUFFEREDMB", 256)) * 1024 * 1024;
  l.idleSeconds = VXGlobalParameters::getEnvInteger("YWP_REQUESTIDLE", 3600);
  return l;
}

void VXRPCLockExports() { ywh_mutex_lock(&g_exportLock); }
void VXRPCUnlockExports() { ywh_mutex_unlock(&g_exportLock); }

void VXRPCSource::InitializeClass() { BSS1_INITIALIZE_ONCE(g_classOnce, RegisterClass, nullptr); }

VXRPCSource::VXRPCSource(VXExporterParameters* parms, VXDataExporter* exp, int fmt, int16_t rowLen,
                         uint32_t client, const char* table, const char* notify, const char*, const char* origin,
                         handle_t binding)
    : VXDataSource(parms), rowLength(rowLen), clientHandle(client) {
  RAS1_ENTRY("VXRPCSource::VXRPCSource");
  // The class must exist before RES1_Create below can use g_class.
  InitializeClass();
  exporter = exp;
  format = fmt;
  // An empty circular list: the sentinel points to itself both ways.
  sentinel.next = sentinel.prev = &sentinel;
  // Limit is fixed for the request's life, so a changed setting only applies to later requests.
  maxBufferedBytes = VXRPCGetLimits().maxBufferedBytes;  // read once: buffers come often
  notifySocket = Copy(notify, this);
  if (notifySocket) RAS1_LINE(RAS1_STATE, "NotifySocket=<%s>", notifySocket);
  if (origin && *origin) setOriginnode(origin);
  if (table && *table) objectName = VXStrdup(table, this, "ywpxrpcs", __LINE__);
  // A new request starts active, so the sweep of the same create cannot find it idle.
  touch();
  // On failure requestHandle stays 0 and the object never enters g_open; createExportRequest
  // treats 0 as failure.
  int rc = g_class ? RES1_Create(&requestHandle, g_class, 0, this) : RES1_NOT_FOUND;
  if (rc) {
    requestHandle = 0;
    RAS1_ALWAYS("Unable to create object handle, status (%d). Exports will fail!", rc);
  } else {
    RAS1_LINE(RAS1_STATE, "RES1 Create object handle (%u)", requestHandle);
    std::lock_guard<std::mutex> l(g_openLock);
    g_open.insert(requestHandle);
  }
  clientAddrLen = sizeof clientAddr;
  uint32_t st = 0;
  if (binding) {
    // The caller's address is kept for bindNotifyServer, which posts status back to that host; a
    // failure leaves clientAddrLen 0, which bindNotifyServer refuses.
    rpc__inq_binding(binding, &clientAddr, &clientAddrLen, &st);
  } else {
    st = ynw_s_bad_handle;
  }
  if (st) {
    clientAddrLen = 0;
    RAS1_ALWAYS("Can't get true client address, rpc__inq_binding returned error %.08X", st);
    return;
  }
  char name[socket__name_max];
  uint32_t nameLen = sizeof name, port = 0;
  socket__to_numeric_name(&clientAddr, clientAddrLen, name, &nameLen, &port, &st);
  if (st)
    RAS1_ALWAYS("socket__to_numeric_name returned error %.08X", st);
  else
    RAS1_LINE(RAS1_DETAIL, "Storing client calling addr of <%s[%u]>", name, port);
}

VXRPCSource::~VXRPCSource() {
  // Frees every memory buffer still on the list; the node after each is read before the node is
  // freed.
  for (Node* n = sentinel.next; n != &sentinel;) {
    Node* next = n->next;
    VXFree(n);
    n = next;
  }
  // Returns this request's bytes to the shared count so the buffer limit frees up for others.
  g_buffered -= storedBytes;
  VXFree(notifySocket);
  closeRowFile();
  // A request released before its export closed the source leaves no row file behind.
  if (tempPath) {
    platform::CurrentEnv().RemoveFile(tempPath);
    VXFree(tempPath);
  }
  uint32_t st;
  // The callback binding exists only if bindNotifyServer made one.
  if (bindingHeld == 1) rpc__free_handle(callbackBinding, &st);
}

void VXRPCSource::touch() { lastActivity = NowSeconds(); }

bool VXRPCSource::isIdle(int64_t now, int idleSeconds) const {
  // With idleSeconds 3600, lastActivity 1000 and now 4600 the request is idle; an exporting
  // request never is.
  return !exporting && now - lastActivity.load() >= idleSeconds;
}

std::vector<uint32_t> VXRPCSource::OpenRequests() {
  std::lock_guard<std::mutex> l(g_openLock);
  // A copy made under the lock, so callers walk it without holding g_openLock.
  return std::vector<uint32_t>(g_open.begin(), g_open.end());
}

int64_t VXRPCSource::BufferedBytes() { return g_buffered; }

int VXRPCSource::openRowFile(bool forWriting) {
  int error = 0;
  if (forWriting) {
    // Owner-only, created new: a name another user planted cannot be written through.
    tempFile = platform::CurrentEnv().OpenFile(tempPath, O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600,
                                               &error);
  } else {
    tempFile = platform::CurrentEnv().OpenFile(tempPath, O_RDONLY | O_NOFOLLOW | O_CLOEXEC, 0600, &error);
  }
  // Both modes start at offset 0: writing appends from there, reading begins at the first row.
  tempOffset = 0;
  // An error of 0 from OpenFile still turns a missing file into EIO, so success is never reported
  // without a file.
  return tempFile ? 0 : (error ? error : EIO);
}

void VXRPCSource::closeRowFile() {
  if (tempFile) tempFile->Close();
  tempFile.reset();
}

int VXRPCSource::initInstance() {
  RAS1_ENTRY("VXRPCSource::initInstance");
  // Row files are used only under VXENV_TEMPFILE; otherwise rows stay in memory.
  if (!(TheGlobalParms && (TheGlobalParms->environmentFlags & VXENV_TEMPFILE))) return 0;
  // A request without a table name keeps its rows in memory.
  if (!objectName) return 0;
  platform::Env& env = platform::CurrentEnv();
  std::filesystem::path folder =
      platform::ResolvePath(BSS1_GetEnv("TEMP", ".")) / kRowFolder;
  // The folder is made 0700; an existing one is taken only if lstat shows a real directory, not a
  // link, owned by this user with no group or other permission bits.
  int rc = env.CreateDir(folder, 0700);
  struct stat sb{};
  bool privateFolder = (rc == 0 || rc == EEXIST) && lstat(folder.c_str(), &sb) == 0 && S_ISDIR(sb.st_mode) &&
                       sb.st_uid == geteuid() && (sb.st_mode & 077) == 0;
  char stamp[17] = {};
  genTimestamp(0, 0, 0, 0, stamp);
  // Table "orders", handle 7, sequence 3 give "orders.<16-character stamp>.7.3".
  std::string name = CleanName(objectName) + "." + std::string(stamp, 16) + "." + std::to_string(requestHandle) +
                     "." + std::to_string(++g_rowFileSequence);
  tempPath = VXStrdup((folder / name).c_str(), this, "ywpxrpcs", __LINE__);
  // The file is opened for writing now, before any buffer arrives; storeData writes through
  // tempFile.
  if (!privateFolder || !tempPath || openRowFile(true) != 0) {
    return setError(VXX_TempFileError, 3, "ywpxrpcs", "initInstance", __LINE__, errno, 0,
                    "Temporary File Open Error", nullptr);
  }
  printf("Temp file %s opened\n", tempPath);
  return 0;
}

int VXRPCSource::startSession(VXDataExporter*, int) { return 0; }
int VXRPCSource::endSession() { return 0; }
int VXRPCSource::describeColumns() { return 0; }

template <class List>
int VXRPCSource::describeList(const char* table, int tableLength, const List* list, bool v101) {
  RAS1_ENTRY("VXRPCSource::describeColumns");
  // A second describe is a no-op returning 0 once a schema exists.
  if (schema) return 0;
  schema = new (std::nothrow) ColumnSchema(format);
  if (!schema) {
    return setError(VXX_NoMemory, 3, "ywpxrpcs", "describeColumns", __LINE__, 0, 0, "Unable to Allocate Storage",
                    nullptr);
  }
  // Input binding happens at the end, through bindInputColumns, once the row buffer exists.
  schema->flags &= ~VXSCH_INPUT_BOUND;
  int status = 0, offset = 0;
  // A null list or lastIndex -1 gives no columns, and the extent check below then refuses the
  // request.
  int32_t last = list ? list->lastIndex : -1;
  for (int32_t i = 0; i <= last; ++i) {
    const auto& e = list->entries[i];
    int16_t scale = 0, precision = 0;
    // Entries the size of YWP_Property_V101 carry scale and precision; older entries use 0 for
    // both.
    if constexpr (sizeof(e) == sizeof(YWP_Property_V101)) {
      scale = e.scale;
      precision = e.precision;
    }
    (void)v101;
    // Every column lies inside the row: lengths add up to the row length exactly.
    if (e.length <= 0 || offset + e.length > rowLength) {
      RAS1_ALWAYS("Column %d of \"%s\" has length %d beyond the row length %d", i, OrNull(table), e.length,
                  rowLength);
      status = VXX_ParmDataLengthError;
      break;
    }
    // The name length is clamped to the entry's name array.
    int nameLength = std::min<int>(e.nameLength, static_cast<int>(sizeof e.name));
    VXExporterColumn* column = nullptr;
    status = schema->describeProperty(0, e.type, 0, table, tableLength, e.name, nameLength, e.length, scale,
                                      precision, offset, &column);
    if (status) break;  // the entries after a failed one would lie at offsets nobody can trust
    // One layout entry per described column, with its type, offset, length and excluded flag, read
    // by ResolveRequest.
    layout.push_back({e.type, static_cast<uint16_t>(offset), static_cast<uint16_t>(e.length),
                      column && (column->flags & VXCOL_EXCLUDED)});
    offset += e.length;
  }
  // Columns must cover the row exactly: 8 + 8 in a row of 20 leaves 4 bytes uncovered and is
  // refused.
  if (status == 0 && (rowLength <= 0 || offset != rowLength)) {
    RAS1_ALWAYS("Row length %d of \"%s\" unlike the columns' extent %d", rowLength, OrNull(table), offset);
    status = VXX_ParmDataLengthError;
  }
  if (status == 0) {
    // Holds one row, zeroed; fetch copies each row into it and the bound columns read from there.
    sourceBuffer = new (std::nothrow) unsigned char[static_cast<size_t>(rowLength)]();
    if (!sourceBuffer) return setError(VXX_NoMemory, 3, "ywpxrpcs", "describeColumns", __LINE__, 0, 0,
                                       "Unable to Allocate Storage", nullptr);
    status = schema->bindInputColumns(sourceBuffer);
  }
  // On failure no partial layout remains for ResolveRequest; the schema stays.
  if (status) layout.clear();
  return status;
}

int VXRPCSource::describeColumns(const char*, int, const char* table, int tableLength, const YWP_PropertyList* list) {
  return describeList(table, tableLength, list, false);
}

int VXRPCSource::describeColumns(const char*, int, const char* table, int tableLength,
                                 const YWP_PropertyList_V101* list) {
  return describeList(table, tableLength, list, true);
}

int VXRPCSource::storeData(const unsigned char* bytes, uint32_t byteCount, int16_t rowCount, bool last) {
  RAS1_ENTRY("VXRPCSource::storeData");
  touch();
  // Once the last buffer is in, any further buffer is refused.
  if (lastReceived) {
    RAS1_ALWAYS("Buffer refused: request (%u) already received its last buffer", requestHandle);
    return VXX_InvalidInitCall;
  }
  // 3 rows of 40 bytes need exactly 120 bytes; 119 is refused. The 64-bit product cannot overflow.
  if (rowCount < 0 || rowLength <= 0 ||
      static_cast<uint64_t>(rowCount) * static_cast<uint64_t>(rowLength) != byteCount) {
    RAS1_ALWAYS("Buffer refused: %d rows of %d bytes in %u bytes", rowCount, rowLength, byteCount);
    return VXX_ParmDataLengthError;
  }
  // Row-file path: bytes append at tempOffset and the memory limit does not apply.
  if (tempFile) {
    if (byteCount && !tempFile->WriteAt(tempOffset, bytes, byteCount)) {
      return setError(VXX_TempFileError, 3, "ywpxrpcs", "storeData", __LINE__, errno, 0,
                      "Temporary File Write Error", nullptr);
    }
    tempOffset += byteCount;
  } else {
    // Refused when all requests' buffered bytes plus this one pass the limit: with 256 MB allowed
    // and 255 MB held, a 2 MB buffer is refused.
    if (g_buffered + static_cast<int64_t>(byteCount) > maxBufferedBytes) {
      RAS1_ALWAYS("Buffer refused: %lld bytes are buffered already, limit %lld",
                  static_cast<long long>(g_buffered.load()), static_cast<long long>(maxBufferedBytes));
      return VXX_NoMemory;
    }
    // One allocation holds the node header followed by its bytes.
    Node* n = static_cast<Node*>(VXMalloc(sizeof(Node) + byteCount, this, "ywpxrpcs", __LINE__, "rpcBuffer"));
    if (!n) return VXX_NoMemory;
    n->rowCount = rowCount;
    n->byteCount = byteCount;
    if (byteCount) memcpy(n->bytes(), bytes, byteCount);
    // Appended at the tail, so fetch sees buffers in arrival order.
    n->prev = sentinel.prev;
    n->next = &sentinel;
    sentinel.prev->next = n;
    sentinel.prev = n;
    ++buffersStored;
    storedBytes += byteCount;
    g_buffered += byteCount;
  }
  // Set only after the buffer was stored, so a refused last buffer may be sent again.
  if (last) lastReceived = true;
  return 0;
}

int VXRPCSource::open(ColumnSchema** out) {
  RAS1_ENTRY("VXRPCSource::open");
  // The schema may still be null if columns were never described.
  if (out) *out = schema;
  current = nullptr;
  rowsInNode = rowsTaken = 0;
  spare = 0;
  // The row file is reopened read-only so reading starts again from the first row.
  if (tempPath) {
    closeRowFile();
    if (openRowFile(false) != 0)
      return setError(VXX_TempFileError, 3, "ywpxrpcs", "open", __LINE__, errno, 0, "Temporary File Open Error",
                      nullptr);
  }
  return 0;
}

int VXRPCSource::fetch() {
  if (!sourceBuffer || rowLength <= 0) return VXX_EndOfData;
  if (tempPath) {
    if (!tempFile) return VXX_EndOfData;
    long n = tempFile->ReadAt(tempOffset, sourceBuffer, static_cast<size_t>(rowLength));
    // A short read, including one at the end of the file, ends the data.
    if (n != rowLength) return VXX_EndOfData;
    tempOffset += static_cast<uint64_t>(rowLength);
    ++rowsFetched;
    return 0;
  }
  // Buffers without rows are stepped over, as in the row file, where they leave nothing.
  while (rowsTaken >= rowsInNode) {
    Node* next = current ? current->next : sentinel.next;
    // At the end the cursor parks on the last node with all its rows taken, so further calls keep
    // returning VXX_EndOfData; an empty list parks on the sentinel with the same result.
    if (next == &sentinel) {
      current = sentinel.prev;
      rowsTaken = rowsInNode;
      return VXX_EndOfData;
    }
    current = next;
    rowsTaken = 0;
    rowsInNode = current->rowCount;
  }
  // With rowLength 40 and rowsTaken 2 the row copied is bytes 80 to 119 of the node.
  memcpy(sourceBuffer, current->bytes() + static_cast<size_t>(rowsTaken) * static_cast<size_t>(rowLength),
         static_cast<size_t>(rowLength));
  ++rowsTaken;
  ++rowsFetched;
  return 0;
}

int VXRPCSource::close(int) {
  RAS1_ENTRY("VXRPCSource::close");
  if (tempPath) {
    closeRowFile();
    // A failed removal is only traced; the path is released either way, so the destructor will not
    // try again.
    int rc = platform::CurrentEnv().RemoveFile(tempPath);
    if (rc) RAS1_LINE(RAS1_DETAIL, "Error (%d) attempting to delete temp file %s", rc, tempPath);
    VXFree(tempPath);
    tempPath = nullptr;
  }
  return 0;
}

void VXRPCSource::dumpFetchBuffer() {
  RAS1_ENTRY("VXRPCSource::dumpFetchBuffer");
  if (sourceBuffer && rowLength > 0)
    RAS1_DUMP_IF(RAS1_ALL, sourceBuffer, static_cast<size_t>(rowLength), "Fetch buffer, rowsFetched: %u",
                 static_cast<unsigned>(rowsTaken));
  else
    RAS1_ALWAYS("Unable to dump fetch buffer contents");
}

int VXRPCSource::startExport() {
  VXRPCLockExports();
  int status = driveExport();
  VXRPCUnlockExports();
  return status;
}

int VXRPCSource::driveExport() {
  RAS1_ENTRY("VXRPCSource::driveExport");
  // The write handle is closed before the exporter reopens the file through open.
  closeRowFile();
  int rows = 0;
  int status = exporter ? exporter->driveExport(this, format, &rows) : VXX_InvalidInitCall;
  return postStatus(status);
}

int VXRPCSource::postStatus(int status) {
  RAS1_ENTRY("VXRPCSource::postStatus");
  // Without a notify socket nothing is posted and 0 is returned.
  if (!notifySocket) return 0;
  int bound = bindNotifyServer();
  if (bound) return bound;
  YWP_VarChar* text = YWP_VarChar_new(nullptr, -1);
  uint32_t result = 0, callStatus = 0;
  // A nonzero result from ynw_protect is treated as a failed call and recorded with setError.
  uint32_t fault = ynw_protect([&] {
    result = YWP_PostStatus(callbackBinding, clientHandle, 0, 0, 0, 0, static_cast<uint32_t>(status), 0, 0, text,
                            &callStatus);
  });
  YWP_VarChar_free(text);
  if (fault) {
    char message[160];
    snprintf(message, sizeof message, "RPC Error to node \"%s\"", OrNull(originNode));
    return setError(VXX_RPCError, 3, "ywpxrpcs", "postStatus", __LINE__, static_cast<int>(fault), 0, message,
                    "YWP_PostStatus");
  }
  RAS1_LINE(RAS1_DETAIL, "YWP_PostStatus: call status=%u", result);
  return 0;
}

int VXRPCSource::bindNotifyServer() {
  RAS1_ENTRY("VXRPCSource::bindNotifyServer");
  RAS1_LINE(RAS1_DETAIL, "Current NotifySocket=\"%s\"", notifySocket);
  uint32_t st = 0;
  // A binding made by an earlier post is reused.
  if (bindingHeld == 1) return 0;
  socket__addr_t notify;
  uint32_t notifyLen = sizeof notify;
  socket__from_name(socket__unspec, notifySocket, static_cast<uint32_t>(strlen(notifySocket)), 0, &notify,
                    &notifyLen, &st);
  if (st) {
    RAS1_ALWAYS("Can't bind to client socket, socket__from_name failed - %.08X for notify socket \"%s\"\n", st,
                notifySocket);
  }
  uint32_t port = 0;
  if (!st) {
    char name[socket__name_max];
    uint32_t nameLen = sizeof name;
    socket__to_numeric_name(&notify, notifyLen, name, &nameLen, &port, &st);
    if (st) {
      RAS1_ALWAYS("socket__to_numeric_name failed - %.08X for notify socket \"%s\"\n", st, notifySocket);
      RAS1_ALWAYS("Can't bind to client node \"%s\"\n", OrNull(originNode));
    }
  }
  // The status goes back to the host the create call came from; only the port is the
  // client's to choose.
  socket__addr_t target = clientAddr;
  uint32_t targetLen = clientAddrLen;
  // Without a stored caller address there is no host to post to, and the post fails.
  if (!st && targetLen == 0) st = ynw_s_bad_addr;
  if (!st) {
    socket__set_port(&target, &targetLen, port, &st);
    if (st) {
      RAS1_ALWAYS("socket__set_port failed - %.08X using port (%d), addrlen (%d)", st, static_cast<int>(port),
                  static_cast<int>(targetLen));
      RAS1_ALWAYS("Can't update client port, node \"%s\", using notify addr \"%s\"", OrNull(originNode),
                  notifySocket);
    }
  }
  if (!st) {
    rpc__bind(&uuid__nil, &target, targetLen, &callbackBinding, &st);
    if (st) {
      RAS1_ALWAYS("rpc__bind failed - %.08X \n", st);
      char name[socket__name_max];
      uint32_t nameLen = sizeof name, p = 0, st2;
      socket__to_numeric_name(&target, targetLen, name, &nameLen, &p, &st2);
      if (st2) {
        RAS1_ALWAYS("Can't determine address of bind failure.\n");
        RAS1_ALWAYS("socket__to_numeric_name failed - %.08X", st2);
      } else {
        RAS1_ALWAYS("Can't bind to address \"%s(%d)\"\n", name, static_cast<int>(p));
      }
    } else {
      bindingHeld = 1;
    }
  }
  if (st) {
    char message[160];
    snprintf(message, sizeof message, "Can't post status to node \"%s\"", OrNull(originNode));
    return setError(VXX_RPCError, 3, "ywpxrpcs", "bindNotifyServer", __LINE__, static_cast<int>(st), 0, message,
                    "bindNotifyServer");
  }
  return 0;
}

VXRPCSource* VXRPCSource::UseVXRPCSourceHandle(uint32_t handle) {
  RAS1_ENTRY("VXRPCSource::UseVXRPCSourceHandle");
  RAS1_LINE(RAS1_STATE, "Calling RES1_Use for handle (%u)", handle);
  InitializeClass();
  void* object = nullptr;
  // A failed lookup gives nullptr; success adds a use the caller must end with DropHandle.
  if (!g_class || RES1_Use(handle, g_class, &object) != 0) return nullptr;
  return static_cast<VXRPCSource*>(object);
}

void VXRPCSource::DropHandle() {
  RAS1_ENTRY("VXRPCSource::DropHandle");
  RAS1_LINE(RAS1_STATE, "Calling RES1_Drop for handle (%u)", requestHandle);
  RES1_Drop(requestHandle);
}

void VXRPCSource::Done() {
  RAS1_ENTRY("VXRPCSource::Done");
  // Destroy calls, the export thread and the idle sweep may all ask; the creation's use is
  // ended once, so no caller can end a use that belongs to another.
  if (creationReleased.exchange(true)) return;
  uint32_t handle = requestHandle;
  RAS1_LINE(RAS1_STATE, "Done with object@ (%p), handle (%u). Initiate destroy.", static_cast<void*>(this), handle);
  // The handle is destroyed, then the creation's use dropped; the object goes through
  // DestroyRequest once RES1 releases it.
  RES1_Destroy(handle);
  RES1_Drop(handle);
}

// Run by RES1 as the class destructor: the handle leaves g_open, then parameters, exporter and the
// source itself are deleted, the source's destructor freeing buffers, row file and binding.
void VXRPCSource::DestroyRequest(void* object) {
  RAS1_ENTRY("DestroyRequest");
  auto* source = static_cast<VXRPCSource*>(object);
  if (!source) {
    RAS1_ALWAYS("RES1 Destructor called with NULL VXRPCSource object pointer!");
    return;
  }
  RAS1_LINE(RAS1_STATE, "Deleting VXRPCSource object@ (%p), handle (%u)", object, source->requestHandle);
  {
    std::lock_guard<std::mutex> l(g_openLock);
    g_open.erase(source->requestHandle);
  }
  VXExporterParameters* parms = source->parameters;
  VXDataExporter* exp = source->exporter;
  delete parms;
  delete exp;
  delete source;
}
