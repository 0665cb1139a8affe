/*
 * Exports rows as comma-separated text: beginSample sizes one output buffer and binds the exported
 * columns to it, processRecord lets the source's filter skip rows or stop the loop, and processRow
 * counts each row and, when keepText is set, appends its trimmed fields as one line.
 */
#include "warehouse/foundation/ywpxtext.h"

#include "warehouse/foundation/ywpxcol.h"
#include "warehouse/foundation/ywpxdsrc.h"

VXTextExporter::VXTextExporter(VXExporterParameters* p, bool keepText) : VXDataExporter(2, p), m_keepText(keepText) {}
VXTextExporter::~VXTextExporter() {}

int VXTextExporter::beginSample() {
  // Each exported column gets the larger of its display and column lengths plus 2 bytes; columns
  // (16,16) and (4,11) need 18 + 13 + 1 = 32 bytes.
  size_t size = 0;
  schema->resetIterator();
  while (VXExporterColumn* c = schema->nextExportedColumn())
    size += static_cast<size_t>(c->dispLen > c->colLen ? c->dispLen : c->colLen) + 2;
  m_out.assign(size + 1, 0);
  // The columns are bound only once, on the first sample.
  if (!schema->outputBound()) {
    int rc = schema->bindOutputColumns(m_out.data());
    if (rc) return rc;
  }
  return source->openSource();
}

int VXTextExporter::endSample() { return source->closeSource(); }

// A nonzero filter result other than end-of-data skips only that row, and the loop goes on.
int VXTextExporter::processRecord() {
  int rc = source->filterRecord();
  if (rc == VXX_EndOfData) {
    ++rowsSkipped;  // the row that met the limit is not exported
    return VXX_EndOfData;
  }
  if (rc != 0) {
    ++rowsSkipped;
    return 0;
  }
  return VXDataExporter::processRecord();
}

int VXTextExporter::processRow() {
  // The fault is raised before the row is counted as written.
  if (m_failAt && rowsProcessed >= m_failAt) return VXX_InternalError;
  ++m_rowsWritten;
  if (!m_keepText) return 0;
  schema->resetIterator();
  bool first = true;
  while (VXExporterColumn* c = schema->nextExportedColumn()) {
    // Character format 1 reads dispLen + 1 bytes of each field, any other format outLen; spaces
    // and NULs are trimmed from both ends, so "  12\0\0" becomes "12".
    size_t len = format == 1 ? static_cast<size_t>(c->dispLen) + 1 : static_cast<size_t>(c->outLen);
    const char* p = reinterpret_cast<const char*>(c->outData);
    size_t b = 0, e = len;
    while (b < e && (p[b] == ' ' || p[b] == '\0')) ++b;
    while (e > b && (p[e - 1] == ' ' || p[e - 1] == '\0')) --e;
    if (!first) m_text += ',';
    m_text.append(p + b, e - b);
    first = false;
  }
  m_text += '\n';
  return 0;
}
