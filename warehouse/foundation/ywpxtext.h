// A plain exporter that renders each exported row as one comma-separated line of text. It
// filters rows the way the export client does, so an export from a history source runs end
// to end without a database or mail peer.
#pragma once

#include <string>
#include <vector>

#include "warehouse/foundation/ywpxdaex.h"

class VXTextExporter : public VXDataExporter {
 public:
  explicit VXTextExporter(VXExporterParameters* parameters, bool keepText = true);
  ~VXTextExporter() override;

  int startSession() override { return 0; }
  int extractRouteParameters(void*) override { return 0; }
  int exportRow(void*) override { return 0; }
  int connectDatasource() override { return 0; }
  int beginSample() override;
  int processRecord() override;
  int processRow() override;
  int endSample() override;

  using VXDataExporter::startSession;
  const std::string& text() const { return m_text; }
  long rowsWritten() const { return m_rowsWritten; }
  // Makes processRow fail from this row on (1-based; 0: never).
  void failAtRow(int row) { m_failAt = row; }

 private:
  std::vector<unsigned char> m_out;
  std::string m_text;
  bool m_keepText;
  long m_rowsWritten = 0;
  int m_failAt = 0;
};
