/*
 * CExFile extends the framework's stdio file with three things: opening from a stored path,
 * inserting or deleting a run of bytes in place, and splitting the stored path into its parts.
 * Insert makes room with MoveFwd and then writes the fill bytes. Delete lets MoveBwd shift the
 * tail back over the run and shorten the file. Both shift the tail in chunks of at most kChunk
 * bytes. The path parts are taken from a copy of the stored path in which every '/' has become
 * '\'.
 */
#include "registration/exfile.h"

#include <algorithm>
#include <string>
#include <vector>

#include "registration/exstring.h"

namespace {
// Upper bound of the move buffer, so a large file is shifted piece by piece.
constexpr ULONGLONG kChunk = 16384;

// The full path in Windows form, for the path-part operations.
std::string FullPath(const CString& path) {
  std::string p = path.str();
  for (char& c : p)
    if (c == '/') c = '\\';
  return p;
}
}  // namespace

// With a null stream nothing is attached and the file stays closed.
CExFile::CExFile(FILE* stream) {
  if (stream) AttachStream(stream);
}

// The result of opening is not kept; callers find out through IsOpen.
CExFile::CExFile(const char* path, UINT flags) { CStdioFile::Open(path, flags); }

CExFile::~CExFile() {
  if (CFile::IsOpen()) Close();
}

// An open file is kept as it is: the new flags are not applied and the result is TRUE.
BOOL CExFile::Open(UINT flags) {
  if (CFile::IsOpen()) return TRUE;
  return CStdioFile::Open(m_strFileName, flags);
}

// Copies the bytes from offset to the end up to offset+count, working from the end backwards so
// that no source byte is overwritten before it is read. For example, length 40000 and offset 100
// give the chunks [23616,40000), [7232,23616) and [100,7232). An offset at or past the end leaves
// nothing to move and gives 1.
int CExFile::MoveFwd(ULONGLONG offset, ULONGLONG count) {
  ULONGLONG length = GetLength();
  if (offset >= length) return 1;
  std::vector<char> buf;
  try {
    buf.resize(size_t(std::min(kChunk, length - offset)));
  } catch (...) {
    return 0;
  }
  ULONGLONG end = length;
  while (end > offset) {
    ULONGLONG start = end - std::min<ULONGLONG>(kChunk, end - offset);
    UINT n = UINT(end - start);
    Seek(LONGLONG(start), begin);
    if (CFile::Read(buf.data(), n) != n) return 0;
    // Writing past the old end grows the file by count.
    Seek(LONGLONG(start + count), begin);
    if (!CFile::Write(buf.data(), n)) return 0;
    end = start;
  }
  return 1;
}

// Copies the bytes from offset to the end down to offset-count, front to back, which is safe
// because the destination lies before the source. The file is then cut by count. A count larger
// than offset would reach before the file's start and gives 0.
int CExFile::MoveBwd(ULONGLONG offset, ULONGLONG count) {
  ULONGLONG length = GetLength();
  if (count > offset) return 0;
  std::vector<char> buf;
  try {
    buf.resize(size_t(kChunk));
  } catch (...) {
    return 0;
  }
  for (ULONGLONG pos = offset; pos < length;) {
    UINT n = UINT(std::min(kChunk, length - pos));
    Seek(LONGLONG(pos), begin);
    if (CFile::Read(buf.data(), n) != n) return 0;
    Seek(LONGLONG(pos - count), begin);
    if (!CFile::Write(buf.data(), n)) return 0;
    pos += n;
  }
  return SetLength(length >= count ? length - count : 0) ? 1 : 0;
}

// After MoveFwd, the range [offset, offset+count) still holds the old bytes; writing the fill over
// it completes the insertion.
int CExFile::Insert(ULONGLONG offset, ULONGLONG count, char fill) {
  if (count == 0 || !CFile::IsOpen()) return 0;
  if (!MoveFwd(offset, count)) return 0;
  std::string filler;
  try {
    filler.assign(size_t(count), fill);
  } catch (...) {
    return 0;
  }
  Seek(LONGLONG(offset), begin);
  return CFile::Write(filler.data(), UINT(count)) ? 1 : 0;
}

// The bytes after the run, from offset+count on, move back by count and the file is shortened by
// count.
int CExFile::Delete(ULONGLONG offset, ULONGLONG count) {
  if (count == 0 || !CFile::IsOpen()) return 0;
  MoveBwd(offset + count, count);
  return 1;
}

// The text after the last dot, but only when that dot comes after the last '\' or ':'.
// "C:\x\f.ini" gives "ini"; "C:\a.b\c" gives an empty string.
CString CExFile::GetFileExt() const {
  std::string p = FullPath(m_strFileName);
  size_t slash = p.find_last_of("\\:");
  size_t dot = p.rfind('.');
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return CString();
  return CString(p.substr(dot + 1));
}

// Everything up to and including the last backslash: "C:\V\etc\a.ini" gives "C:\V\etc\".
CString CExFile::GetFileDir() const {
  std::string p = FullPath(m_strFileName);
  size_t slash = p.rfind('\\');
  if (slash == std::string::npos) return CString();
  return CString(p.substr(0, slash + 1));
}

CString CExFile::GetFileDrv() const {
  std::string p = FullPath(m_strFileName);
  if (p.size() >= 2 && p[1] == ':') return CString(p.substr(0, 2));
  return CString();
}

// The first word of the folder, with blanks, slashes, ':', '|', '.' and parentheses as delimiters.
// "C:\V\etc\a.ini" gives "C".
CString CExFile::GetFilePrj() const {
  CExString dir(GetFileDir());
  return dir.Word(1, 1, " \\/:|.()");
}
