// CExFile: a text file with a stored path that opens on demand, in-place insertion and
// deletion of byte runs, and the parts of its path.
#pragma once

#include <cstdio>

#include "framework/file.h"

class CExFile : public CStdioFile {
 public:
  CExFile() = default;
  explicit CExFile(FILE* stream);
  CExFile(const char* path, UINT flags);
  ~CExFile() override;

  virtual void SetFilePath(const char* path) { m_strFileName = path ? path : ""; }
  int IsOpen() const { return CFile::IsOpen() ? 1 : 0; }
  // Opens the stored path unless the file is open already (then 1).
  BOOL Open(UINT flags);
  using CStdioFile::Open;
  void SetPath(const char* path) { SetFilePath(path); }
  CString GetPath() const { return m_strFileName; }

  int Insert(ULONGLONG offset, ULONGLONG count, char fill);
  int Delete(ULONGLONG offset, ULONGLONG count);

  CString GetFileExt() const;
  CString GetFileDir() const;
  CString GetFileDrv() const;
  CString GetFilePrj() const;

 protected:
  int MoveFwd(ULONGLONG offset, ULONGLONG count);
  int MoveBwd(ULONGLONG offset, ULONGLONG count);
};
