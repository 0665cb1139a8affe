// libFuzzer entry: random metafile lines into the history reader, then one sample read from
// random record bytes; the reader must refuse or read within its buffers, never crash.
#include <stddef.h>
#include <stdio.h>
#include <stdint.h>
#include <string.h>

#include <string>
#include <vector>

#include "agent/messaging/ygtbhist.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string line(reinterpret_cast<const char*>(data), size);
  YGT_HistoryColumn a{}, b{}, t{};
  strcpy(a.name, "A");
  strcpy(b.name, "B");
  b.rowOffset = 8;
  strcpy(t.name, "WRITETIME");
  t.rowOffset = 16;
  YGT_HistoryColumnList columns(32);
  columns.AppendEntry(&a);
  columns.AppendEntry(&b);
  columns.AppendEntry(&t);
  YGT_HistoryData h{};
  h.columnList = &columns;
  if (YGT_parseMetaBuffer(line.data(), &h) != 0 || h.recordLength <= 0) return 0;
  std::vector<char> record(static_cast<size_t>(h.recordLength));
  char row[32];
  // The input itself serves as the history file.
  h.fpSourceFile = fmemopen(line.data(), line.size(), "rb");
  if (!h.fpSourceFile) return 0;
  LinkedListIter it(&columns);
  while (YGT_ReadHistorySample(&h, row, record.data(), &it) == 0) {
  }
  YGT_CloseHistoryFiles(&h, YGT_HISTORY_SOURCE);
  return 0;
}
