/*
 * Exports the fixed-length rows of a history data file whose column layout comes from a metafile,
 * then trims old rows from the file and records how far the export got. Calls run in this order:
 * specifyConnectionParameters sets paths and the lock name, and startSession reads the metafile,
 * allocates the row buffer and picks the time and row-count filters. Next, open loads the previous
 * high-water mark from the configuration manager, openSource locks and opens the file, and fetch
 * reads one row per call. close releases the file, trims it under a fresh lock and stores the new
 * mark, and endSession frees the buffer and schema. The history file lock is held between
 * openSource and closeSource and again during the trim.
 */
#include "warehouse/foundation/ywpxhist.h"

#include <errno.h>
#include <stdio.h>
#include <string.h>
#include <strings.h>

#include <filesystem>
#include <vector>

#include "platform/file.h"
#include "platform/path.h"
#include "runtime/yrs/bss1.h"
#include "runtime/yrs/ras1.h"
#include "warehouse/foundation/ywpevtlg.h"
#include "warehouse/foundation/ywpxcnfg.h"
#include "warehouse/foundation/ywpxcol.h"
#include "warehouse/foundation/ywpxdaex.h"
#include "warehouse/foundation/ywpxfila.h"
#include "warehouse/foundation/ywpmeta.h"
#include "warehouse/foundation/ywpxparm.h"

RAS1_UNIT("ywpxhist");

static BSS1_OnceGate s_classGate = BSS1_ONCE_INIT;
// copyHistoryFile calls this hook with the number of rows already written and fails the rewrite
// with a write fault when it returns true.
static std::function<bool(int)> s_copyFault;

static void ClassInit(void*) {}
// Runs the empty class initializer through a once-gate and always returns 0.
int initVXHistorySource() {
  BSS1_INITIALIZE_ONCE(s_classGate, ClassInit, nullptr);
  return 0;
}

void VXHistorySource::setCopyFaultHook(std::function<bool(int)> hook) { s_copyFault = std::move(hook); }

static std::string Native(const std::string& path) { return VXNativePath(path); }

VXHistorySource::VXHistorySource(VXExporterParameters* p) : VXDataSource(p) {}

// Releases any file and lock still held, for example when an export stopped between openSource and
// closeSource.
VXHistorySource::~VXHistorySource() {
  if (m_history) fclose(m_history);
  if (m_locked) {
    int st;
    YWP_UnlockHistoryFile(0, m_fileLockName.c_str(), &st);
  }
  VXFree(m_row);
}

int VXHistorySource::specifyConnectionParameters(const char* historyFile, const char* metaFile,
                                                 const char* renameFile, const char* appl, const char* table,
                                                 const char* object) {
  RAS1_ENTRY("VXHistorySource::specifyConnectionParameters");
  VXDataSource::specifyConnectionParameters(object);
  // Each name must be a plain file name; the directory comes only from VXAGF_HIST_DIR.
  for (const char* name : {historyFile, metaFile, renameFile}) {
    if (name && *name && !platform::IsPlainComponent(name)) {
      RAS1_ALWAYS("History file name \"%s\" is not a plain file name", name);
      return VXX_InvalidParameter;
    }
  }
  const char* dirSetting = BSS1_GetEnv("VXAGF_HIST_DIR", nullptr);
  // With VXAGF_HIST_DIR=D:\h and history file CPU, the paths become D:\h\CPU, D:\h\CPU.hdr and
  // D:\h\CPU.old when no metafile or rename name is given.
  std::string dir = dirSetting && *dirSetting ? std::string(dirSetting) + "\\" : std::string();
  if (historyFile && *historyFile) m_historyPath = dir + historyFile;
  m_metaPath = metaFile && *metaFile ? dir + metaFile : m_historyPath + ".hdr";
  // NO in any case turns the trim off, because renameHistoryFile and copyHistoryFile both return
  // at once when the rename path is empty.
  if (renameFile && !strcasecmp(renameFile, "NO")) {
    m_renamePath.clear();
    printf("History File Will Not Be Renamed\n");
  } else {
    m_renamePath = renameFile && *renameFile ? dir + renameFile : m_historyPath + ".old";
  }
  // Non-empty application and table names replace earlier ones; empty ones keep them.
  if (appl && *appl) {
    VXFree(applName);
    applName = VXStrdup(appl, this, "ywpxhist", __LINE__);
    applNameLen = static_cast<int16_t>(strlen(appl));
  }
  if (table && *table) {
    VXFree(tableName);
    tableName = VXStrdup(table, this, "ywpxhist", __LINE__);
    tableNameLen = static_cast<int16_t>(strlen(table));
  }
  // A missing history file name is refused only here, after the other names are set, because the
  // lock needs it.
  if (!historyFile || !*historyFile) {
    RAS1_ALWAYS("Unable to set fileLockName");
    return VXX_InternalError;
  }
  // The agent locks the same whole name; a shortened name would not exclude it.
  m_fileLockName = historyFile;
  RAS1_LINE(RAS1_DETAIL, "fileLockName is %s", m_fileLockName.c_str());
  return 0;
}

// Traces the message with the metafile path, records it through setError and returns setError's
// result.
int VXHistorySource::metaError(int status, const char* message) {
  RAS1_ENTRY("VXHistorySource::describeColumns");
  RAS1_ALWAYS("History metafile %s: %s", m_metaPath.c_str(), message);
  return setError(status, 3, "ywpxhist", "describeColumns", __LINE__, 0, 0, message, nullptr);
}

namespace {

struct TypeRule {
  const char* name;
  int length;  // 0: any; else required
  int16_t code;
};

// The code of a type keyword and length, or 0 when the pair is refused.
int16_t MapType(const char* type, int length) {
  // char takes any positive length, and int maps lengths 4, 2 and 1 to the same codes as long,
  // short and byte, so int with length 8 is refused.
  if (!strcasecmp(type, "char")) return length > 0 ? 452 : 0;
  if (!strcasecmp(type, "int")) return length == 4 ? 496 : length == 2 ? 500 : length == 1 ? 1008 : 0;
  if (!strcasecmp(type, "long")) return length == 4 ? 496 : 0;
  if (!strcasecmp(type, "short")) return length == 2 ? 500 : 0;
  if (!strcasecmp(type, "byte") || !strcasecmp(type, "bitstring")) return length == 1 ? 1008 : 0;
  return 0;
}

}  // namespace

int VXHistorySource::describeColumns() {
  RAS1_ENTRY("VXHistorySource::describeColumns");
  // An existing schema means the metafile was already read, so later calls return at once.
  if (schema) return 0;
  RAS1_LINE(RAS1_DETAIL, "Begin export for %s", tableName ? tableName : "");
  // The schema is built with the output format, so startSession must set format before calling
  // here.
  schema = new (std::nothrow) ColumnSchema(format);
  if (!schema) return setError(VXX_NoMemory, 3, "ywpxhist", "describeColumns", __LINE__, 0, 0,
                               "Unable to Allocate Storage", nullptr);
  FILE* fp = fopen(Native(m_metaPath).c_str(), "rb");
  if (!fp) {
    setError(VXX_MetafileNotfound, 3, "ywpxhist", "describeColumns", __LINE__, errno, 0,
             "Unable to open history metafile", "fopen");
    printf("Unable to Open History Metafile \"%s\"\n", m_metaPath.c_str());
    return VXX_MetafileNotfound;
  }
  char text[4097];
  // Up to 4096 bytes are read so that a file over the 4095-byte limit shows up as n == 4096; a
  // shorter read leaves room for the terminator.
  size_t n = fread(text, 1, 4096, fp);
  bool readError = ferror(fp);
  fclose(fp);
  // An empty metafile is treated as a read error.
  if (n == 0 || readError)
    return setError(VXX_MetafileIOError, 3, "ywpxhist", "describeColumns", __LINE__, 0, 0,
                    "Unable to read history metafile", "fread");
  if (n > 4095) return metaError(VXX_MetafileFormatError, "History metafile is longer than 4095 bytes");
  text[n] = '\0';
  text[strcspn(text, "\r\n")] = '\0';  // the first line holds every definition

  VXMetaLine line;
  if (VXParseMetaLine(text, &line) != VXMETA_OK)
    return metaError(VXX_MetafileFormatError, "Unable to parse history metafile");
  for (const VXMetaEntry& e : line.entries) {
    const char* tablePart = e.table.c_str();
    const char* column = e.column.c_str();
    int offset = e.offset, length = e.length;
    // The first entry that names a table fills in tableName and the object name if they are still
    // unset; later table names change neither.
    if (tablePart[0]) {
      if (!tableName) {
        tableName = VXStrdup(tablePart, this, "ywpxhist", __LINE__);
        tableNameLen = static_cast<int16_t>(e.table.size());
      }
      if (!objectName) {
        char object[65];
        int16_t len = 0;
        convertTableToObject(tablePart, static_cast<int>(e.table.size()), object, &len);
        object[len] = '\0';
        objectName = VXStrdup(object, this, "ywpxhist", __LINE__);
      }
    }
    // A type and length pair that MapType refuses rejects the whole metafile, not only that
    // column.
    int16_t code = MapType(e.type.c_str(), length);
    if (code == 0) {
      char message[512];
      snprintf(message, sizeof message, "Invalid history metafile dtype:%d, len:%d, col:\"%s\", table:\"%s\"", 0,
               length, column, tablePart[0] ? tablePart : "NULL");
      return metaError(VXX_MetafileFormatError, message);
    }
    // Offsets must fit in 16 bits: offset 65530 with length 10 ends at 65540, beyond 0xFFFF, and
    // is refused.
    if (offset < 0 || offset + length > 0xFFFF) {
      char message[512];
      snprintf(message, sizeof message, "Column \"%s\" lies outside a row: offset %d, length %d", column, offset,
               length);
      return metaError(VXX_MetafileFormatError, message);
    }
    // WRITETIME matches in any case and Global_Timestamp only exactly; both need at least 16 bytes
    // because the filters and the trim compare 16 characters.
    bool timeColumn = !strcasecmp(column, "WRITETIME") || !strcmp(column, "Global_Timestamp");
    if (timeColumn && length < 16) {
      char message[512];
      snprintf(message, sizeof message, "Time column \"%s\" is %d bytes, not a 16-character timestamp", column,
               length);
      return metaError(VXX_MetafileFormatError, message);
    }
    schema->describeColumn(0, code, nullptr, 0, tablePart[0] ? tablePart : nullptr,
                           static_cast<int>(e.table.size()), column, static_cast<int>(e.column.size()), length,
                           offset, nullptr);
  }
  // These columns are looked up after every entry is described; each is null when the metafile
  // lacks it.
  m_writeTime = schema->getWriteTime();
  m_samples = schema->getSamples();
  m_globalTimestamp = schema->getGlobalTimestamp();
  // An object name is required because the configuration records are keyed by it.
  if (!objectName) {
    RAS1_ALWAYS("Unable to Resolve Object Name from Metafile \"%s\"", m_metaPath.c_str());
    return VXX_NoObjectResolution;
  }
  return 0;
}

int VXHistorySource::startSession(VXDataExporter* exp, int fmt) {
  RAS1_ENTRY("VXHistorySource::startSession");
  // format and exporter are stored first because describeColumns builds the schema with format.
  format = fmt;
  exporter = exp;
  int status = describeColumns();
  if (status) return status;
  m_rowLength = schema->getInputRowLength();
  VXFree(m_row);
  // Any earlier buffer is freed first, so a repeated session does not leak it.
  m_row = static_cast<unsigned char*>(VXMalloc(m_rowLength, this, "ywpxhist", __LINE__, "row"));
  if (!m_row)
    return setError(VXX_NoMemory, 3, "ywpxhist", "startSession", __LINE__, 0, 0, "Unable to Allocate Storage", nullptr);
  // Binding points each column into m_row, so every fetch fills the columns in place.
  schema->bindInputColumns(m_row);
  bool newer = parameters && parameters->newerRowsOnly();
  // Newer-rows-only filters on Global_Timestamp alone; otherwise WRITETIME is used, and so is
  // SAMPLES when it is exactly 4 bytes wide. Any other SAMPLES width only disables the row-count
  // filter.
  if (newer) {
    if (m_globalTimestamp) {
      timeFilter = reinterpret_cast<const char*>(m_globalTimestamp->inData);
      RAS1_LINE(RAS1_DETAIL, "Filtering on Global_Timestamp");
    }
  } else {
    if (m_writeTime) {
      timeFilter = reinterpret_cast<const char*>(m_writeTime->inData);
      RAS1_LINE(RAS1_DETAIL, "Filtering on WRITETIME");
    }
    if (m_samples && m_samples->dataLen == 4) {
      numFilter = m_samples->inData;
      numFilterLen = 4;
      RAS1_LINE(RAS1_DETAIL, "Filtering on SAMPLES using length %d", 4);
    } else if (m_samples) {
      RAS1_ALWAYS("Unexpected SAMPLES data length: %d, can't filter on row counter.", m_samples->dataLen);
      schema->PrintSelf(1);
    } else {
      RAS1_LINE(RAS1_DETAIL, "SAMPLES column filtering not available for \"%s\"", tableName ? tableName : "");
    }
  }
  return 0;
}

int VXHistorySource::open(ColumnSchema** out) {
  RAS1_ENTRY("VXHistorySource::open");
  // Creates the configuration manager on first use; if that fails, no record is read and status
  // stays 0.
  if (!TheConfigurationMgr) initConfigurationMgr();
  int status = 0;
  const void* record =
      TheConfigurationMgr ? TheConfigurationMgr->locateConfigRecord(HISTORYCONFIG2, objectName, &status) : nullptr;
  // A saved record supplies the 16-character start time and the row number of the last export.
  if (record) {
    HistoryConfig2 d;
    memcpy(&d, record, sizeof d);
    memcpy(startTime, d.startTime, 16);
    startTime[16] = '\0';
    startNum = d.startNum;
  } else if (status == 0) {
    memcpy(startTime, "0000000000000000", 17);
  }
  RAS1_LINE(RAS1_DETAIL, "Starting export at %s, row %u for %s", startTime, startNum, objectName ? objectName : "");
  if (out) *out = schema;
  return status;
}

int VXHistorySource::openHistoryFile() {
  m_history = fopen(Native(m_historyPath).c_str(), "rb");
  if (!m_history) {
    char message[600];
    snprintf(message, sizeof message, "Unable to open history data file <%s>", m_historyPath.c_str());
    return setError(VXX_HistoryFileNotfound, 3, "ywpxhist", "openHistoryFile", __LINE__, errno, 0, message, "fopen");
  }
  return 0;
}

// Does nothing when no file is open; the pointer is cleared even when fclose fails.
int VXHistorySource::closeHistoryFile() {
  if (!m_history) return 0;
  int rc = fclose(m_history);
  m_history = nullptr;
  return rc == 0 ? 0 : VXX_HistoryCloseError;
}

int VXHistorySource::openSource() {
  RAS1_ENTRY("VXHistorySource::openSource");
  if (m_fileLockName.empty()) {
    RAS1_ALWAYS("fileLockName not set, unable to call YWP_LockHistoryFile");
    return VXX_InternalError;
  }
  int st;
  // The lock is taken before the open, so the file is read only while this process holds the lock
  // name.
  int rc = YWP_LockHistoryFile(0, m_fileLockName.c_str(), &st);
  if (rc) {
    RAS1_ALWAYS("YWP_LockHistoryFile returned error %d for %s", rc, m_fileLockName.c_str());
    return VXX_InternalError;
  }
  m_locked = 1;
  int status = openHistoryFile();
  if (status) {
    RAS1_ALWAYS("openHistoryFile returned error status %d", status);
    RAS1_ALWAYS("Unlocking file access for %s due to open error", m_fileLockName.c_str());
    // On failure the lock is released, so it is never kept without an open file.
    YWP_UnlockHistoryFile(0, m_fileLockName.c_str(), &st);
    m_locked = 0;
    return VXX_HistoryFileNotfound;
  }
  return 0;
}

int VXHistorySource::closeSource() {
  RAS1_ENTRY("VXHistorySource::closeSource");
  int status = closeHistoryFile();
  if (status) RAS1_ALWAYS("closeHistoryFile returned error status %d", status);
  if (m_locked) {
    int st;
    // When the lock was held, the unlock result replaces any close error, which is only traced.
    status = YWP_UnlockHistoryFile(0, m_fileLockName.c_str(), &st);
    m_locked = 0;
  }
  return status;
}

int VXHistorySource::fetch() {
  RAS1_ENTRY("VXHistorySource::fetch");
  if (!m_history) return HistoryError(VXX_HistoryIOError, "readHistoryFile", "History file is not open", 24);
  // A read must return exactly one whole row; anything shorter at the end of the file is a partial
  // row, not data.
  size_t n = fread(m_row, 1, m_rowLength, m_history);
  if (n == static_cast<size_t>(m_rowLength)) {
    ++rowsFetched;
    return 0;
  }
  if (ferror(m_history)) {
    RAS1_ALWAYS("History file I/O Error");
    return HistoryError(VXX_HistoryIOError, "readHistoryFile", nullptr, 0);
  }
  // A trailing partial row is traced and reported to the event log, then treated as the end of
  // data.
  if (n > 0) {
    RAS1_ALWAYS("History file %s ends with a partial row of %zu bytes (row length %d); it is not read",
                m_historyPath.c_str(), n, m_rowLength);
    if (TheEventLog)
      formatReportEvent(TheEventLog, 11, 2, "History file %s ends with a partial row of %zu bytes",
                        m_historyPath.c_str(), n);
  }
  clearLimitReached();
  return VXX_EndOfData;
}

int VXHistorySource::HistoryError(int code, const char* operation, const char* message, int length) {
  RAS1_ENTRY("VXHistorySource::HistoryError");
  RAS1_ALWAYS("Error executing %s\n", operation);
  // The code passed in is stored as the secondary code, while the primary code is always
  // VXX_HistoryIOError.
  storeError(VXX_HistoryIOError, 3, "ywpxhist", "HistoryError", __LINE__, code, 0, nullptr, operation);
  RAS1_ALWAYS("History File I/O Error Code = %d\n", code);
  // The precision prints exactly length bytes, for example 24 for "History file is not open".
  if (message) RAS1_ALWAYS("Error Msg = %.*s\n", length, message);
  return VXX_HistoryIOError;
}

int VXHistorySource::close(int status) {
  RAS1_ENTRY("VXHistorySource::close");
  // A loop that failed before closing the source must not keep the lock.
  if (m_locked || m_history) closeSource();
  int result = 0;
  // The trim runs when the export limit was not hit and either the export succeeded or a replace
  // or newer-rows option is set.
  bool options = parameters && (parameters->replaceRows() || parameters->newerRowsOnly());
  if (limitStatus() == 0 && (status == 0 || options)) {
    if (m_fileLockName.empty()) {
      RAS1_ALWAYS("fileLockName not set, unable to call YWP_LockHistoryFile for %s", tableName ? tableName : "");
      result = VXX_InternalError;
    } else {
      int st;
      // The lock is taken again for the rename and copy, so the file stays whole while it is
      // rewritten.
      int rc = YWP_LockHistoryFile(0, m_fileLockName.c_str(), &st);
      if (rc) {
        RAS1_ALWAYS("YWP_LockHistoryFile returned error %d for %s", rc, m_fileLockName.c_str());
        result = VXX_InternalError;
      } else {
        // The copy runs only after a successful rename, because it reads the rows back through the
        // rename file.
        if (renameHistoryFile() == 0) copyHistoryFile();
        result = YWP_UnlockHistoryFile(0, m_fileLockName.c_str(), &st);
      }
    }
  }
  // The configuration records are updated only when highTime is set and the export succeeded.
  if (highTime[0]) {
    if (!objectName) {
      RAS1_ALWAYS("objectName is NULL, unable to replace config records, obj @%p.", static_cast<void*>(this));
    } else if (status == 0) {
      if (!TheConfigurationMgr) initConfigurationMgr();
      if (TheConfigurationMgr) {
        HistoryConfig2 d2{};
        d2.startNum = highNum;
        memcpy(d2.startTime, highTime, 16);
        RAS1_LINE(RAS1_DETAIL, "Updating HistConfigRecord2: startTime %s, startNum %u, key %s", highTime, highNum,
                  objectName);
        // The type 2 record, holding the time and row number, is written first; the type 1 record
        // follows only if that succeeds.
        result = TheConfigurationMgr->replaceConfigRecord(HISTORYCONFIG2, objectName, &d2, 24, true, false);
        if (result) {
          RAS1_ALWAYS("Unable to update type2 export status record, error %d, %s", result, objectName);
        } else {
          HistoryConfig1 d1{};
          memcpy(d1.startTime, highTime, 16);
          RAS1_LINE(RAS1_DETAIL, "Updating HistConfigRecord1: startTime %s, key %s", highTime, objectName);
          result = TheConfigurationMgr->replaceConfigRecord(HISTORYCONFIG1, objectName, &d1, 17, true, true);
          if (result) RAS1_ALWAYS("Unable to update type1 export status record, error %d, %s", result, objectName);
        }
      }
    }
  } else {
    RAS1_LINE(RAS1_DETAIL, "highTime is NULL, not replacing config records for %s.", tableName ? tableName : "");
  }
  RAS1_LINE(RAS1_DETAIL, "%s - %d rows fetched, %d skipped", m_historyPath.c_str(), rowsFetched, rowsSkipped);
  // The result reflects the last step taken, so a configuration error replaces the unlock status.
  return result;
}

// The trim keeps the history file whole at every moment: the old rows get a second name
// (the rename file), the kept rows are written into a temporary copy that replaces the
// history file atomically, and only then does the second name go. A crash anywhere leaves
// the old or the trimmed file under the history file's name, never a mix.
int VXHistorySource::renameHistoryFile() {
  RAS1_ENTRY("VXHistorySource::renameHistoryFile");
  if (m_renamePath.empty()) return 0;
  std::string from = Native(m_historyPath);
  std::string to = Native(m_renamePath);
  // A rename file left from an earlier run is removed first so that the link can take its name.
  if (platform::DeleteFile(to) == ERROR_SUCCESS) {
    RAS1_ALWAYS("Found an earlier version of %s", m_renamePath.c_str());
    RAS1_ALWAYS("%s will be replaced with new %s", m_renamePath.c_str(), m_renamePath.c_str());
  }
  // Makes up to six attempts with a 2-second sleep between them, about 10 seconds in all.
  for (int attempt = 1;; ++attempt) {
    // A hard link gives the same data a second name while the history file keeps its own.
    DWORD rc = platform::CreateHardLink(to, from);
    if (rc == ERROR_SUCCESS) {
      RAS1_LINE(RAS1_DETAIL, "Rename succeeded: %s renamed to %s", m_historyPath.c_str(), m_renamePath.c_str());
      return 0;
    }
    if (attempt == 6) {
      RAS1_ALWAYS("Unable to rename %s to %s - %u: giving up", m_historyPath.c_str(), m_renamePath.c_str(), rc);
      return 1;  // nothing renamed, so nothing to copy back
    }
    RAS1_ALWAYS("Unable to rename %s to %s - %u: Will retry in 2 seconds", m_historyPath.c_str(),
                m_renamePath.c_str(), rc);
    BSS1_Sleep(2);
  }
}

int VXHistorySource::copyHistoryFile() {
  RAS1_ENTRY("VXHistorySource::copyHistoryFile");
  // Without a rename file there is nothing to trim.
  if (m_renamePath.empty()) return 0;
  char cutoff[17] = {};
  // Rows whose time sorts before this cutoff are dropped.
  genTimestamp(-1, 0, 0, 0, cutoff);
  std::string oldPath = Native(m_renamePath);
  std::string newPath = Native(m_historyPath);
  char message[700];
  FILE* in = fopen(oldPath.c_str(), "rb");
  if (!in) {
    snprintf(message, sizeof message, "Unable to open old history data file <%s>", m_renamePath.c_str());
    int rc = setError(VXX_HistoryFileNotfound, 3, "ywpxhist", "copyHistoryFile", __LINE__, errno, 0, message, "fopen");
    // The rename file is removed even when it cannot be opened, leaving the history file as the
    // only name.
    platform::DeleteFile(oldPath);
    return rc;
  }
  const char* time = nullptr;
  // The time column is chosen as in startSession: Global_Timestamp for newer-rows-only, otherwise
  // WRITETIME; with neither, every whole row is kept.
  VXExporterColumn* timeColumn = (parameters && parameters->newerRowsOnly()) ? m_globalTimestamp : m_writeTime;
  if (timeColumn) time = reinterpret_cast<const char*>(timeColumn->inData);
  int read = 0, skipped = 0, written = 0, corrupted = 0;
  bool failed = false;
  // RewriteFile replaces the history file only when the callback returns ERROR_SUCCESS.
  DWORD rc = platform::RewriteFile(newPath, [&](platform::File& out) -> DWORD {
    std::string chunk;
    auto flush = [&] {
      DWORD w = out.Write(chunk);
      chunk.clear();
      return w;
    };
    for (;;) {
      // m_row is reused as the copy buffer, which also fills the bound time column for each row.
      size_t n = fread(m_row, 1, m_rowLength, in);
      if (n != static_cast<size_t>(m_rowLength)) {
        if (ferror(in)) {
          snprintf(message, sizeof message, "History file <%s> read error - %d", m_renamePath.c_str(), errno);
          setError(VXX_HistoryIOError, 3, "ywpxhist", "copyHistoryFile", __LINE__, errno, 0, message, "fread");
          failed = true;
          return ERROR_READ_FAULT;
        }
        if (n > 0) RAS1_ALWAYS("%zu trailing bytes of %s dropped: not a whole row", n, m_renamePath.c_str());
        break;
      }
      ++read;
      if (time) {
        // Rows whose time is not a valid timestamp are dropped and counted as corrupted.
        if (!VXIsTimestamp(time)) {
          ++corrupted;
          continue;
        }
        // Timestamps have a fixed 16-character form, so byte order matches time order.
        if (memcmp(time, cutoff, 16) < 0) {
          ++skipped;
          continue;
        }
      }
      if (s_copyFault && s_copyFault(written)) return ERROR_WRITE_FAULT;
      chunk.append(reinterpret_cast<const char*>(m_row), size_t(m_rowLength));
      // Rows are gathered in memory and written in blocks of at least 64 KiB; the last, smaller
      // block is written after the loop.
      if (chunk.size() >= 65536) {
        if (DWORD w = flush(); w != ERROR_SUCCESS) return w;
      }
      ++written;
    }
    return flush();
  });
  fclose(in);
  if (rc != ERROR_SUCCESS) {
    // failed marks a read error that has already been recorded, so only a write failure is
    // recorded here.
    if (!failed) {
      snprintf(message, sizeof message, "History file <%s> write error.", m_historyPath.c_str());
      setError(VXX_HistoryIOError, 3, "ywpxhist", "copyHistoryFile", __LINE__, int(rc), 0, message, "fwrite");
    }
    // The history file was not replaced: it still holds every row.
    platform::DeleteFile(oldPath);
    RAS1_ALWAYS("History file %s restored untrimmed", m_historyPath.c_str());
    return VXX_HistoryIOError;
  }
  RAS1_LINE(RAS1_DETAIL, "%d read, %d skipped, %d written, %d corrupted from \"%s\"", read, skipped, written,
            corrupted, tableName ? tableName : "");
  // After a successful rewrite the second name is no longer needed.
  platform::DeleteFile(oldPath);
  return 0;
}

// Frees the row buffer and the schema together because the bound columns point into the buffer; a
// new session must run startSession again before fetching.
int VXHistorySource::endSession() {
  VXFree(m_row);
  m_row = nullptr;
  delete schema;
  schema = nullptr;
  return 0;
}

// Dumps the raw bytes of the current row to the trace, or traces that there is no buffer.
void VXHistorySource::dumpFetchBuffer() {
  RAS1_ENTRY("VXHistorySource::dumpFetchBuffer");
  if (m_row)
    RAS1_Dump(&RAS1__epb, __LINE__, m_row, m_rowLength, "Fetch buffer, \n\t object: %s, rowsFetched: %u, rowsSkipped: %u",
              objectName ? objectName : "", rowsFetched, rowsSkipped);
  else
    RAS1_ALWAYS("Unable to dump fetch buffer contents");
}
