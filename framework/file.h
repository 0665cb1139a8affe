// CFile and CStdioFile on the platform's files.
//
// Names are Windows or native paths (platform::ResolvePath: drive letters, backslashes,
// case-insensitive look-up). Failures are return values (Open FALSE with the Windows error
// in the optional CFileException and in GetLastError); nothing here throws.
//
// CStdioFile opens in text mode unless typeBinary is given: WriteString turns "\n" into
// "\r\n", ReadString drops the line end ("\n" or "\r\n"). Seek and GetPosition count bytes
// of the file as stored. Every byte goes through platform::File, so the environment seam
// (platform/env.h) sees each write.
//
//   CStdioFile f;
//   if (f.Open("C:\\Srv\\ycq.ini", CFile::modeRead)) {
//     CString line;
//     while (f.ReadString(line)) { ... }
//   }
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

#include "framework/cstring.h"
#include "platform/file.h"

using ULONGLONG = uint64_t;
using LONGLONG = int64_t;

class CFileException {
 public:
  enum { none = 0, genericException, fileNotFound, badPath, tooManyOpenFiles, accessDenied,
         invalidFile, removeCurrentDir, directoryFull, badSeek, hardIO, sharingViolation,
         lockViolation, diskFull, endOfFile };
  int m_cause = none;
  LONG m_lOsError = 0;  // Windows error code
  CString m_strFileName;
  void Delete() {}
};

class CFile {
 public:
  enum OpenFlags : UINT {
    modeRead = 0x0000, modeWrite = 0x0001, modeReadWrite = 0x0002,
    shareCompat = 0x0000, shareExclusive = 0x0010, shareDenyWrite = 0x0020,
    shareDenyRead = 0x0030, shareDenyNone = 0x0040, modeNoInherit = 0x0080,
    modeCreate = 0x1000, modeNoTruncate = 0x2000, typeText = 0x4000, typeBinary = 0x8000,
  };
  enum SeekPosition { begin = 0, current = 1, end = 2 };
  static constexpr int hFileNull = -1;

  CFile() = default;
  CFile(const char* name, UINT flags) { Open(name, flags); }
  virtual ~CFile();
  CFile(const CFile&) = delete;
  CFile& operator=(const CFile&) = delete;

  virtual BOOL Open(const char* name, UINT flags, CFileException* error = nullptr);
  virtual void Close();
  virtual void Abort() { Close(); }
  virtual UINT Read(void* buf, UINT count);
  virtual BOOL Write(const void* buf, UINT count);
  virtual ULONGLONG Seek(LONGLONG off, UINT from);
  void SeekToBegin() { Seek(0, begin); }
  ULONGLONG SeekToEnd() { return Seek(0, end); }
  virtual ULONGLONG GetPosition() const;
  virtual ULONGLONG GetLength() const;
  virtual BOOL SetLength(ULONGLONG length);
  virtual BOOL Flush();
  BOOL IsOpen() const { return m_file.IsOpen(); }
  CString GetFilePath() const { return m_strFileName; }
  CString GetFileName() const;

  // Static helpers on names, as the framework has them.
  static BOOL Remove(const char* name);
  static BOOL Rename(const char* from, const char* to);

  // Writes to an already open C stream (standard output, a redirected log): appended at its
  // end, through a descriptor of its own.
  BOOL AttachStream(FILE* stream);

 protected:
  platform::File m_file;
  CString m_strFileName;
};

class CStdioFile : public CFile {
 public:
  CStdioFile() = default;
  CStdioFile(const char* name, UINT flags) { Open(name, flags); }
  ~CStdioFile() override;

  BOOL Open(const char* name, UINT flags, CFileException* error = nullptr) override;
  void Close() override;
  UINT Read(void* buf, UINT count) override;
  BOOL Write(const void* buf, UINT count) override;
  ULONGLONG Seek(LONGLONG off, UINT from) override;
  ULONGLONG GetPosition() const override;
  BOOL SetLength(ULONGLONG length) override;

  // One line without its line end; FALSE at the end of the file when nothing was read.
  BOOL ReadString(CString& line);
  // Up to max-1 bytes of one line, keeping "\n" (a "\r\n" becomes "\n" in text mode).
  char* ReadString(char* buf, UINT max);
  BOOL WriteString(const char* text);

 private:
  BOOL Fill();
  void DropBuffer();
  bool m_text = true;
  std::string m_buf;  // read-ahead bytes not yet handed out
  size_t m_bufPos = 0;
};
