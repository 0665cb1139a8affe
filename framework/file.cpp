#include "framework/file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>

#include "platform/errors.h"
#include "platform/path.h"

static int CauseOf(DWORD err) {
  switch (err) {
    case ERROR_FILE_NOT_FOUND: return CFileException::fileNotFound;
    case ERROR_PATH_NOT_FOUND: return CFileException::badPath;
    case ERROR_ACCESS_DENIED: return CFileException::accessDenied;
    case ERROR_TOO_MANY_OPEN_FILES: return CFileException::tooManyOpenFiles;
    case ERROR_SHARING_VIOLATION: return CFileException::sharingViolation;
    default: return CFileException::genericException;
  }
}

static DWORD ErrnoToWindows(int e) {
  // A missing folder on the way is "path not found" on Windows.
  if (e == ENOTDIR) return ERROR_PATH_NOT_FOUND;
  return platform::ErrorFromErrno(e);
}

CFile::~CFile() { CFile::Close(); }

BOOL CFile::Open(const char* name, UINT flags, CFileException* error) {
  Close();
  DWORD mapErr = 0;
  std::filesystem::path p = platform::ResolvePath(name ? name : "", &mapErr);
  auto fail = [&](DWORD err) {
    platform::SetLastError(err);
    if (error) {
      error->m_cause = CauseOf(err);
      error->m_lOsError = LONG(err);
      error->m_strFileName = name;
    }
    return FALSE;
  };
  if (p.empty()) return fail(mapErr ? mapErr : ERROR_PATH_NOT_FOUND);
  int oflags = O_CLOEXEC;
  switch (flags & 3) {
    case modeWrite: oflags |= O_WRONLY; break;
    case modeReadWrite: oflags |= O_RDWR; break;
    default: oflags |= O_RDONLY; break;
  }
  if (flags & modeCreate) {
    oflags |= O_CREAT;
    if (!(flags & modeNoTruncate)) oflags |= O_TRUNC;
  }
  int fd = ::open(p.c_str(), oflags, 0644);
  if (fd < 0) {
    int e = errno;
    if (e == ENOENT && (flags & modeCreate)) return fail(ERROR_PATH_NOT_FOUND);
    return fail(ErrnoToWindows(e));
  }
  struct stat st;
  if (::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) {
    ::close(fd);
    return fail(ERROR_ACCESS_DENIED);
  }
  m_hFile = fd;
  m_strFileName = name;
  return TRUE;
}

void CFile::Close() {
  if (m_hFile != hFileNull) ::close(m_hFile);
  m_hFile = hFileNull;
}

UINT CFile::Read(void* buf, UINT count) {
  if (m_hFile == hFileNull) return 0;
  size_t done = 0;
  while (done < count) {
    ssize_t n = ::read(m_hFile, static_cast<char*>(buf) + done, count - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      if (n < 0) platform::SetLastError(ErrnoToWindows(errno));
      break;
    }
    done += size_t(n);
  }
  return UINT(done);
}

BOOL CFile::Write(const void* buf, UINT count) {
  if (m_hFile == hFileNull) { platform::SetLastError(ERROR_INVALID_HANDLE); return FALSE; }
  size_t done = 0;
  while (done < count) {
    ssize_t n = ::write(m_hFile, static_cast<const char*>(buf) + done, count - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) { platform::SetLastError(ErrnoToWindows(errno)); return FALSE; }
    done += size_t(n);
  }
  return TRUE;
}

ULONGLONG CFile::Seek(LONGLONG off, UINT from) {
  int whence = from == current ? SEEK_CUR : from == end ? SEEK_END : SEEK_SET;
  off_t r = m_hFile == hFileNull ? -1 : ::lseek(m_hFile, off_t(off), whence);
  if (r < 0) { platform::SetLastError(ERROR_INVALID_PARAMETER); return ULONGLONG(-1); }
  return ULONGLONG(r);
}

ULONGLONG CFile::GetPosition() const {
  off_t r = m_hFile == hFileNull ? -1 : ::lseek(m_hFile, 0, SEEK_CUR);
  return r < 0 ? 0 : ULONGLONG(r);
}

ULONGLONG CFile::GetLength() const {
  struct stat st;
  if (m_hFile == hFileNull || ::fstat(m_hFile, &st) != 0) return 0;
  return ULONGLONG(st.st_size);
}

BOOL CFile::SetLength(ULONGLONG length) {
  if (m_hFile == hFileNull || ::ftruncate(m_hFile, off_t(length)) != 0) {
    platform::SetLastError(m_hFile == hFileNull ? ERROR_INVALID_HANDLE : ErrnoToWindows(errno));
    return FALSE;
  }
  return TRUE;
}

BOOL CFile::Flush() { return m_hFile != hFileNull && ::fsync(m_hFile) == 0; }

CString CFile::GetFileName() const {
  int cut = -1;
  for (int i = 0; i < m_strFileName.GetLength(); ++i)
    if (m_strFileName[i] == '\\' || m_strFileName[i] == '/' || m_strFileName[i] == ':') cut = i;
  return m_strFileName.Mid(cut + 1);
}

BOOL CFile::Remove(const char* name) {
  std::filesystem::path p = platform::ResolvePath(name ? name : "");
  if (p.empty() || ::unlink(p.c_str()) != 0) {
    platform::SetLastError(p.empty() ? ERROR_PATH_NOT_FOUND : ErrnoToWindows(errno));
    return FALSE;
  }
  return TRUE;
}

BOOL CFile::Rename(const char* from, const char* to) {
  std::filesystem::path a = platform::ResolvePath(from ? from : "");
  std::filesystem::path b = platform::ResolvePath(to ? to : "");
  if (a.empty() || b.empty()) { platform::SetLastError(ERROR_PATH_NOT_FOUND); return FALSE; }
  // Windows refuses to rename over an existing file.
  struct stat st;
  if (::lstat(b.c_str(), &st) == 0) { platform::SetLastError(ERROR_ALREADY_EXISTS); return FALSE; }
  if (::rename(a.c_str(), b.c_str()) != 0) { platform::SetLastError(ErrnoToWindows(errno)); return FALSE; }
  return TRUE;
}

// --- CStdioFile ---------------------------------------------------------------------------

CStdioFile::~CStdioFile() { Close(); }

BOOL CStdioFile::Open(const char* name, UINT flags, CFileException* error) {
  DropBuffer();
  m_text = !(flags & typeBinary);
  return CFile::Open(name, flags, error);
}

void CStdioFile::Close() {
  DropBuffer();
  CFile::Close();
}

void CStdioFile::DropBuffer() {
  // Give back read-ahead so the descriptor's offset is the logical position again.
  if (m_hFile != hFileNull && m_bufPos < m_buf.size())
    ::lseek(m_hFile, -off_t(m_buf.size() - m_bufPos), SEEK_CUR);
  m_buf.clear();
  m_bufPos = 0;
}

BOOL CStdioFile::Fill() {
  m_buf.erase(0, m_bufPos);
  m_bufPos = 0;
  char tmp[8192];
  ssize_t n;
  do n = ::read(m_hFile, tmp, sizeof tmp); while (n < 0 && errno == EINTR);
  if (n <= 0) return FALSE;
  m_buf.append(tmp, size_t(n));
  return TRUE;
}

UINT CStdioFile::Read(void* buf, UINT count) {
  if (m_hFile == hFileNull) return 0;
  char* out = static_cast<char*>(buf);
  UINT done = 0;
  while (done < count) {
    if (m_bufPos >= m_buf.size() && !Fill()) break;
    char c = m_buf[m_bufPos];
    if (m_text && c == '\r') {
      // A CR is dropped only when an LF follows it.
      if (m_bufPos + 1 >= m_buf.size()) Fill();
      if (m_bufPos + 1 < m_buf.size() && m_buf[m_bufPos + 1] == '\n') { ++m_bufPos; continue; }
    }
    out[done++] = c;
    ++m_bufPos;
  }
  return done;
}

BOOL CStdioFile::Write(const void* buf, UINT count) {
  DropBuffer();
  if (!m_text) return CFile::Write(buf, count);
  std::string s;
  s.reserve(count + count / 16);
  const char* p = static_cast<const char*>(buf);
  for (UINT i = 0; i < count; ++i) {
    if (p[i] == '\n') s += '\r';
    s += p[i];
  }
  return CFile::Write(s.data(), UINT(s.size()));
}

BOOL CStdioFile::WriteString(const char* text) {
  if (!text) return TRUE;
  return Write(text, UINT(std::char_traits<char>::length(text)));
}

BOOL CStdioFile::ReadString(CString& line) {
  std::string s;
  bool any = false;
  for (;;) {
    if (m_bufPos >= m_buf.size() && (m_hFile == hFileNull || !Fill())) break;
    any = true;
    size_t nl = m_buf.find('\n', m_bufPos);
    if (nl == std::string::npos) {
      s.append(m_buf, m_bufPos, std::string::npos);
      m_bufPos = m_buf.size();
      continue;
    }
    s.append(m_buf, m_bufPos, nl - m_bufPos);
    m_bufPos = nl + 1;
    if (m_text && !s.empty() && s.back() == '\r') s.pop_back();
    line = CString(std::move(s));
    return TRUE;
  }
  line = CString(std::move(s));
  return any;
}

char* CStdioFile::ReadString(char* buf, UINT max) {
  if (!buf || max == 0) return nullptr;
  UINT n = 0;
  while (n + 1 < max) {
    char c;
    if (Read(&c, 1) != 1) break;
    buf[n++] = c;
    if (c == '\n') break;
  }
  buf[n] = 0;
  return n ? buf : nullptr;
}

ULONGLONG CStdioFile::Seek(LONGLONG off, UINT from) {
  DropBuffer();
  return CFile::Seek(off, from);
}

ULONGLONG CStdioFile::GetPosition() const {
  return CFile::GetPosition() - (m_buf.size() - m_bufPos);
}

BOOL CStdioFile::SetLength(ULONGLONG length) {
  DropBuffer();
  return CFile::SetLength(length);
}
