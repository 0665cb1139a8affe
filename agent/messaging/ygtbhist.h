// The history reader: where the wanted columns of a table lie in the records of its history
// file (from the table's metafile), then one record at a time into the caller's row. The
// formats are those of the warehouse foundation's history files, read with its grammar.
//
//   YGT_HistoryColumnList columns(sizeof(MyRow));
//   YGT_HistoryColumn node = {"ORIGINNODE"};  node.rowOffset = offsetof(MyRow, node);
//   columns.AppendEntry(&node);
//   YGT_HistoryData h = {&columns, "CPUTAB", "/hist/CPUTAB", "/hist/CPUTAB.hdr"};
//   YGT_SetupSampleMetafile(&h);                    // h.recordLength from the metafile
//   YGT_OpenHistoryFiles(&h, YGT_HISTORY_SOURCE);
//   std::vector<char> record(h.recordLength);
//   LinkedListIter it(&columns);
//   while (YGT_ReadHistorySample(&h, &row, record.data(), &it) == 0) Use(row);   // 11 at the end
//   YGT_CloseHistoryFiles(&h, YGT_HISTORY_SOURCE);
//
// Statuses: 0, 1 bad argument or metafile, 3001 open or read error, 11 end of the file.
#pragma once

#include <stdio.h>

#include "agent/messaging/ygtbulst.h"

constexpr short YGT_HISTORY_METAFILE = 1;
constexpr short YGT_HISTORY_SOURCE = 2;

constexpr int YGT_HIST_BAD_ARGUMENT = 1;
constexpr int YGT_HIST_END = 11;
constexpr int YGT_HIST_FILE_ERROR = 3001;

constexpr int YGT_HIST_COLUMN_NAME_MAX = 12;
constexpr int YGT_HIST_METAFILE_LINE_MAX = 4000;

// Type codes of the metafile's type keywords.
enum YGT_HistoryType {
  YGT_HIST_STRUCT = 0,
  YGT_HIST_INT = 1,
  YGT_HIST_UINT = 2,
  YGT_HIST_LONG = 3,
  YGT_HIST_ULONG = 4,
  YGT_HIST_SHORT = 5,
  YGT_HIST_USHORT = 6,
  YGT_HIST_FLOAT = 7,
  YGT_HIST_DOUBLE = 8,
  YGT_HIST_CHAR = 9,
  YGT_HIST_STRING = 10,
  YGT_HIST_BYTE = 11,
  YGT_HIST_USER_DEFINED = 12,
};

struct YGT_HistoryColumn {
  char name[YGT_HIST_COLUMN_NAME_MAX + 1];  // upper case
  int length = 0;         // 0 until the metafile names the column
  int rowOffset = 0;      // where the column goes in the caller's row
  int recordOffset = 0;   // where it lies in a history record
  int timeColumn = 0;     // 1 for WRITETIME
  int type = 0;
};

// The caller's columns, for rows of rowLength bytes: no column is copied past a row's end.
class YGT_HistoryColumnList : public LinkedList {
 public:
  explicit YGT_HistoryColumnList(int rowLength) : LinkedList(nullptr, nullptr), _rowLength(rowLength) {}
  YGT_HistoryColumn* findColumn(const char* name);
  int rowLength() const { return _rowLength; }

 private:
  int _rowLength;
};

struct YGT_HistoryData {
  YGT_HistoryColumnList* columnList;
  char tableName[13];
  char sourceFileName[257];
  char metaFileName[257];
  FILE* fpSourceFile;
  FILE* fpMetaFile;
  int recordLength;
  int requestType;
};

int YGT_OpenHistoryFiles(YGT_HistoryData* h, short which);
int YGT_CloseHistoryFiles(YGT_HistoryData* h, short which);
int YGT_SetupSampleMetafile(YGT_HistoryData* h);
int YGT_ReadMetafileRecord(YGT_HistoryData* h, char* buffer, int size);
int YGT_parseMetaBuffer(char* text, YGT_HistoryData* h);
int YGT_ReadHistoryRecord(YGT_HistoryData* h, void* buffer);
int YGT_ReadHistorySample(YGT_HistoryData* h, void* row, char* record, LinkedListIter* columns);
void YGT_CopyHistoryColumn(YGT_HistoryColumn* c, void* row, char* record);
int Print_YGT_HistoryData(YGT_HistoryData* h);
