// The history source: a history file of fixed-length rows described by its metafile, read
// under the history-file lock, filtered by time and row counter, trimmed to the last 24
// hours after a successful export, with the progress kept in the export-progress file.
//
// Metafile: tab-separated definitions NAME(type,offset,length), NAME being COLUMN or
// TABLE.COLUMN; types char, int (4, 2 or 1 bytes), long, short, byte, bitstring. The row
// length is the largest offset + length.
#pragma once

#include <stdint.h>
#include <stdio.h>

#include <functional>
#include <string>

#include "warehouse/foundation/ywpxdsrc.h"

class VXExporterColumn;

int initVXHistorySource();

class VXHistorySource : public VXDataSource {
 public:
  explicit VXHistorySource(VXExporterParameters* parameters);
  ~VXHistorySource() override;

  int initInstance() override { return 0; }
  int startSession(VXDataExporter* exporter, int format) override;
  int open(ColumnSchema** schema) override;
  int fetch() override;
  int close(int status) override;
  int endSession() override;
  int describeColumns() override;
  void dumpFetchBuffer() override;
  int openSource() override;
  int closeSource() override;

  // Names are single path components under VXAGF_HIST_DIR; rename name "NO" keeps the file.
  int specifyConnectionParameters(const char* historyFile, const char* metaFile, const char* renameFile,
                                  const char* applName, const char* tableName, const char* objectName);

  const std::string& historyPath() const { return m_historyPath; }
  const std::string& metaPath() const { return m_metaPath; }
  const std::string& renamePath() const { return m_renamePath; }
  const std::string& lockName() const { return m_fileLockName; }
  int getRowLength() const { return m_rowLength; }

  // Tests: called before each row the copy step writes; true makes that write fail.
  static void setCopyFaultHook(std::function<bool(int row)> hook);

 private:
  int openHistoryFile();
  int closeHistoryFile();
  int renameHistoryFile();
  int copyHistoryFile();
  int HistoryError(int code, const char* operation, const char* message, int messageLength);
  int metaError(int status, const char* message);

  std::string m_historyPath, m_metaPath, m_renamePath;
  unsigned char* m_row = nullptr;
  int m_rowLength = 0;
  VXExporterColumn* m_writeTime = nullptr;
  VXExporterColumn* m_samples = nullptr;
  VXExporterColumn* m_globalTimestamp = nullptr;
  std::string m_fileLockName;
  int16_t m_locked = 0;
  FILE* m_history = nullptr;
};
