/*
 * Reads history data described by a metafile. YGT_SetupSampleMetafile opens the metafile, reads
 * its one line, parses it and closes it again; parsing fills the offset, length, type and time
 * flag of each listed column that the line names, and sets the record length. After the source
 * file is opened, each YGT_ReadHistorySample checks every column against the record and row
 * lengths, reads one fixed-length record and copies each column from the record into the row. The
 * columns must be parsed before samples are read: a zero record length makes every record read
 * fail.
 */
#include "agent/messaging/ygtbhist.h"

#include <errno.h>
#include <string.h>

#include <string>
#include <vector>

#include "platform/path.h"
#include "runtime/yrs/ras1.h"
#include "warehouse/foundation/ywpmeta.h"

RAS1_UNIT("ygtbhist");

namespace {

// Qualified names are cut to this many characters before the part after the first point is taken.
constexpr size_t kQualifiedNameMax = 49;
constexpr int kFormatMax = 0xFFFF;      // offsets and lengths are 16-bit in the format
constexpr int kTimestampLength = 16;
// In a time column of at least 16 characters, the 5 characters from this position are overwritten
// with '0' before the column is copied.
constexpr int kSecondsAt = 11;          // seconds and milliseconds of the timestamp
constexpr char kTimeColumn[] = "WRITETIME";

struct Keyword {
  const char* text;
  int code;
};
// "bitstring" shares the code of "byte"; a keyword not in this table maps to YGT_HIST_STRUCT.
constexpr Keyword kTypes[] = {
    {"struct", YGT_HIST_STRUCT}, {"int", YGT_HIST_INT},         {"uint", YGT_HIST_UINT},
    {"long", YGT_HIST_LONG},     {"ulong", YGT_HIST_ULONG},     {"short", YGT_HIST_SHORT},
    {"ushort", YGT_HIST_USHORT}, {"float", YGT_HIST_FLOAT},     {"double", YGT_HIST_DOUBLE},
    {"char", YGT_HIST_CHAR},     {"string", YGT_HIST_STRING},   {"byte", YGT_HIST_BYTE},
    {"bitstring", YGT_HIST_BYTE}, {"user defined", YGT_HIST_USER_DEFINED},
};

int TypeCode(const std::string& keyword) {
  for (const Keyword& k : kTypes)
    if (keyword == k.text) return k.code;
  return YGT_HIST_STRUCT;
}

// The reader's column name of an entry: after the first point of the (at most 49-character)
// qualified name, cut to 12 characters, upper case.
std::string ColumnName(const std::string& qualified) {
  // Only the first point counts. For example, "tab.pctBusy" becomes "PCTBUSY", and "a.b.c" becomes
  // "B.C".
  std::string name = qualified.substr(0, kQualifiedNameMax);
  size_t dot = name.find('.');
  if (dot != std::string::npos) name.erase(0, dot + 1);
  name.resize(std::min<size_t>(name.size(), YGT_HIST_COLUMN_NAME_MAX));
  for (char& c : name)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return name;
}

FILE* OpenNative(const char* name, const char* mode) {
  std::string path = name;
  // Backslashes are turned into slashes only in a name that starts with '/'; the path then goes
  // through platform::ResolvePath.
  if (!path.empty() && path[0] == '/')
    for (char& c : path)
      if (c == '\\') c = '/';
  return fopen(platform::ResolvePath(path).c_str(), mode);
}

// Any other selector yields null, so open and close refuse it as a bad argument.
FILE** Handle(YGT_HistoryData* h, short which) {
  if (which == YGT_HISTORY_METAFILE) return &h->fpMetaFile;
  if (which == YGT_HISTORY_SOURCE) return &h->fpSourceFile;
  return nullptr;
}

}  // namespace

// The match is exact and case-sensitive, and the first matching column wins.
YGT_HistoryColumn* YGT_HistoryColumnList::findColumn(const char* name) {
  LinkedListIter it(this);
  while (YGT_HistoryColumn* c = static_cast<YGT_HistoryColumn*>(it.Next()))
    if (strcmp(c->name, name) == 0) return c;
  return nullptr;
}

int YGT_OpenHistoryFiles(YGT_HistoryData* h, short which) {
  RAS1_ENTRY("YGT_OpenHistoryFiles");
  FILE** handle = h ? Handle(h, which) : nullptr;
  if (!handle) {
    RAS1_LINE(RAS1_ERROR, "Invalid input arg hist_file=<%d>\n", which);
    return YGT_HIST_BAD_ARGUMENT;
  }
  const char* name = which == YGT_HISTORY_METAFILE ? h->metaFileName : h->sourceFileName;
  // Reopening a handle that is already open closes the old stream first.
  if (*handle) YGT_CloseHistoryFiles(h, which);
  *handle = OpenNative(name, which == YGT_HISTORY_METAFILE ? "r" : "rb");
  if (!*handle) {
    RAS1_LINE(RAS1_ERROR, "Error opening source file %s, errno = %d\n", name, errno);
    return YGT_HIST_FILE_ERROR;
  }
  return 0;
}

int YGT_CloseHistoryFiles(YGT_HistoryData* h, short which) {
  RAS1_ENTRY("YGT_CloseHistoryFiles");
  FILE** handle = h ? Handle(h, which) : nullptr;
  if (!handle) {
    RAS1_LINE(RAS1_ERROR, "Invalid input arg hist_file=<%d>\n", which);
    return YGT_HIST_BAD_ARGUMENT;
  }
  // Closing a handle that was never opened counts as success; an fclose failure is logged but
  // still returns 0.
  if (!*handle) return 0;
  if (fclose(*handle) != 0)
    RAS1_LINE(RAS1_ERROR, "Error closing source file %s, errno = %d\n",
              which == YGT_HISTORY_METAFILE ? h->metaFileName : h->sourceFileName, errno);
  // A closed handle is never used again.
  *handle = nullptr;
  return 0;
}

int YGT_ReadMetafileRecord(YGT_HistoryData* h, char* buffer, int size) {
  RAS1_ENTRY("YGT_ReadMetafileRecord");
  if (!h || !buffer || size <= 0 || !h->fpMetaFile) return YGT_HIST_BAD_ARGUMENT;
  // A failed fgets (end of file or error) leaves an empty string in the buffer. A line longer than
  // size-1 characters comes back cut short.
  if (!fgets(buffer, size, h->fpMetaFile)) {
    RAS1_LINE(RAS1_ERROR, "Error occured reading file <%s>\n", h->metaFileName);
    buffer[0] = '\0';
    return YGT_HIST_FILE_ERROR;
  }
  return 0;
}

int YGT_SetupSampleMetafile(YGT_HistoryData* h) {
  if (!h) return YGT_HIST_BAD_ARGUMENT;
  int status = YGT_OpenHistoryFiles(h, YGT_HISTORY_METAFILE);
  if (status) return status;
  // One byte more than the longest line, for the terminator that fgets writes.
  std::vector<char> line(YGT_HIST_METAFILE_LINE_MAX + 1);
  status = YGT_ReadMetafileRecord(h, line.data(), static_cast<int>(line.size()));
  if (status == 0) status = YGT_parseMetaBuffer(line.data(), h);
  // The metafile is closed whatever the outcome, and the read or parse status is returned.
  YGT_CloseHistoryFiles(h, YGT_HISTORY_METAFILE);
  return status;
}

int YGT_parseMetaBuffer(char* text, YGT_HistoryData* h) {
  RAS1_ENTRY("YGT_parseMetaBuffer");
  if (!text || !h) return YGT_HIST_BAD_ARGUMENT;
  // The record length is reset first, so a refused line leaves it at 0 and YGT_ReadHistoryRecord
  // then refuses every read.
  h->recordLength = 0;
  VXMetaLine line;
  VXMetaError error = VXParseMetaLine(text, &line);
  switch (error) {
    case VXMETA_OK:
      break;
    case VXMETA_NO_OPEN_PAREN:
      RAS1_LINE(RAS1_DETAIL, "Parse error, opening paren not found.\n");
      return YGT_HIST_BAD_ARGUMENT;
    case VXMETA_NO_COMMA:
      RAS1_LINE(RAS1_DETAIL, "Premature end of data. Comma not found.\n");
      return YGT_HIST_BAD_ARGUMENT;
    case VXMETA_NO_CLOSE_PAREN:
      RAS1_LINE(RAS1_DETAIL, "Premature end of data. Closing paren not found.\n");
      return YGT_HIST_BAD_ARGUMENT;
    case VXMETA_UNEXPECTED_CHAR:
      RAS1_LINE(RAS1_DETAIL, "Error, found unexpected char <%x>\n", static_cast<unsigned char>(line.unexpected));
      return YGT_HIST_BAD_ARGUMENT;
    default:
      RAS1_LINE(RAS1_DETAIL, "Parse error at position %d: %s.\n", static_cast<int>(line.errorAt),
                VXMetaErrorText(error));
      return YGT_HIST_BAD_ARGUMENT;
  }
  // Every entry is checked before any column changes, so a refused metafile leaves the list as
  // it was.
  std::vector<YGT_HistoryColumn*> targets;
  for (const VXMetaEntry& e : line.entries) {
    std::string name = ColumnName(e.name);
    YGT_HistoryColumn* c = h->columnList ? h->columnList->findColumn(name.c_str()) : nullptr;
    // The entry must lie within the 16-bit format range. For example, offset 65530 with length 10
    // passes 0xFFFF and is refused.
    if (e.offset < 0 || e.length < 0 || e.offset + e.length > kFormatMax) {
      RAS1_LINE(RAS1_ERROR, "Metafile column %s lies outside a record: offset %d, length %d\n", name.c_str(),
                e.offset, e.length);
      return YGT_HIST_BAD_ARGUMENT;
    }
    // The timestamp length is checked only for a WRITETIME entry that matches a listed column.
    if (c && name == kTimeColumn && e.length < kTimestampLength) {
      RAS1_LINE(RAS1_ERROR, "Metafile column %s is %d bytes, not a 16-character timestamp\n", name.c_str(),
                e.length);
      return YGT_HIST_BAD_ARGUMENT;
    }
    // Unlisted names get a null target: they are logged in the second pass but change nothing.
    targets.push_back(c);
  }
  for (size_t i = 0; i < line.entries.size(); ++i) {
    const VXMetaEntry& e = line.entries[i];
    std::string name = ColumnName(e.name);
    int timeFlag = name == kTimeColumn ? 1 : 0;
    if (YGT_HistoryColumn* c = targets[i]) {
      c->length = e.length;
      c->recordOffset = e.offset;
      c->timeColumn = timeFlag;
      c->type = TypeCode(e.type);
    }
    RAS1_LINE(RAS1_STATE, "Metafile column name=<%s>,len=%d,mfoffset=%d,colflag=%d.\n", name.c_str(), e.length,
              e.offset, timeFlag);
  }
  RAS1_LINE(RAS1_STATE, "Found end of metafile string.\n");
  // The record length comes from the parsed line, not from the column ends.
  h->recordLength = line.recordLength;
  RAS1_LINE(RAS1_STATE, "History data record length set to <%d>", h->recordLength);
  return 0;
}

int YGT_ReadHistoryRecord(YGT_HistoryData* h, void* buffer) {
  RAS1_ENTRY("YGT_ReadHistoryRecord");
  // A record length of zero or less means no metafile was parsed.
  if (!h || !buffer || !h->fpSourceFile || h->recordLength <= 0) return YGT_HIST_BAD_ARGUMENT;
  size_t want = static_cast<size_t>(h->recordLength);
  size_t got = fread(buffer, 1, want, h->fpSourceFile);
  if (got == want) return 0;
  // A short read at end of file gives YGT_HIST_END, and the partial record is dropped; any other
  // short read is a file error.
  if (feof(h->fpSourceFile) && !ferror(h->fpSourceFile)) return YGT_HIST_END;
  RAS1_LINE(RAS1_ERROR, "Error reading file=%s,errno=%d, expected %d bytes, read %d bytes\n", h->sourceFileName,
            errno, h->recordLength, static_cast<int>(got));
  return YGT_HIST_FILE_ERROR;
}

int YGT_ReadHistorySample(YGT_HistoryData* h, void* row, char* record, LinkedListIter* columns) {
  RAS1_ENTRY("YGT_ReadHistorySample");
  if (!h || !row || !record || !columns || !h->columnList) return YGT_HIST_BAD_ARGUMENT;
  const int rowLength = h->columnList->rowLength();
  columns->Reset();
  while (YGT_HistoryColumn* c = static_cast<YGT_HistoryColumn*>(columns->Next())) {
    // Zero-length columns are skipped both here and in YGT_CopyHistoryColumn.
    if (c->length <= 0) continue;
    // For example, record offset 10 with length 8 against a record length of 16 ends at 18 and is
    // refused.
    bool inRecord = c->recordOffset >= 0 && c->recordOffset + c->length <= h->recordLength &&
                    (!c->timeColumn || c->length >= kTimestampLength);
    bool inRow = c->rowOffset >= 0 && c->rowOffset + c->length <= rowLength;
    if (!inRecord || !inRow) {
      RAS1_LINE(RAS1_ERROR,
                "Column %s refused: record offset %d + length %d passes record length %d, or row offset %d passes "
                "row length %d\n",
                c->name, c->recordOffset, c->length, h->recordLength, c->rowOffset, rowLength);
      // The iterator is reset on every exit, so the caller can use it again at once.
      columns->Reset();
      return YGT_HIST_BAD_ARGUMENT;
    }
  }
  int status = YGT_ReadHistoryRecord(h, record);
  columns->Reset();
  if (status) return status;
  while (YGT_HistoryColumn* c = static_cast<YGT_HistoryColumn*>(columns->Next())) YGT_CopyHistoryColumn(c, row, record);
  return 0;
}

void YGT_CopyHistoryColumn(YGT_HistoryColumn* c, void* row, char* record) {
  if (!c || c->length <= 0 || c->recordOffset < 0 || c->rowOffset < 0) return;
  // This zeroes the seconds and milliseconds in the record buffer itself, before the copy.
  if (c->timeColumn && c->length >= kTimestampLength) memcpy(record + c->recordOffset + kSecondsAt, "00000", 5);
  memcpy(static_cast<char*>(row) + c->rowOffset, record + c->recordOffset, static_cast<size_t>(c->length));
}

// This only traces the fields and returns 0 for any non-null structure.
int Print_YGT_HistoryData(YGT_HistoryData* h) {
  RAS1_ENTRY("Print_YGT_HistoryData");
  if (!h) {
    RAS1_LINE(RAS1_ERROR, "Input parm histdata is NULL");
    return YGT_HIST_BAD_ARGUMENT;
  }
  RAS1_LINE(RAS1_STATE, "YGT_HistoryData struct @%p columnList=%p, tablename=%s, SourceFileName=%s, MetaFileName=%s\n",
            static_cast<void*>(h), static_cast<void*>(h->columnList), h->tableName, h->sourceFileName,
            h->metaFileName);
  RAS1_LINE(RAS1_STATE, "fpSourceFile=%p, fpMetaFile=%p, recordLength=%d, request_type=%d\n",
            static_cast<void*>(h->fpSourceFile), static_cast<void*>(h->fpMetaFile), h->recordLength,
            h->requestType);
  return 0;
}
