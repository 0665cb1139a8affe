/*
 * Implements CFile on platform::File, turning its error codes into return values, the thread's
 * last error and optional CFileException fields. CStdioFile adds a read-ahead buffer and text-mode
 * line-end conversion. The buffer holds bytes already read from the handle but not yet handed out.
 * Every operation that moves the handle or writes therefore first gives them back through
 * DropBuffer, and GetPosition subtracts them.
 */
#include "framework/file.h"

#include <string>

#include "platform/errors.h"
#include "platform/path.h"

static int CauseOf(DWORD err) {
  switch (err) {
    case ERROR_FILE_NOT_FOUND: return CFileException::fileNotFound;
    case ERROR_PATH_NOT_FOUND: return CFileException::badPath;
    case ERROR_ACCESS_DENIED: return CFileException::accessDenied;
    case ERROR_TOO_MANY_OPEN_FILES: return CFileException::tooManyOpenFiles;
    case ERROR_SHARING_VIOLATION: return CFileException::sharingViolation;
    // Codes not listed map to genericException.
    default: return CFileException::genericException;
  }
}

CFile::~CFile() { CFile::Close(); }

BOOL CFile::Open(const char* name, UINT flags, CFileException* error) {
  // Any file already open is closed first, so a failed Open leaves the object closed.
  Close();
  auto fail = [&](DWORD err) {
    platform::SetLastError(err);
    if (error) {
      error->m_cause = CauseOf(err);
      error->m_lOsError = LONG(err);
      error->m_strFileName = name;
    }
    return FALSE;
  };
  if (!name || !*name) return fail(ERROR_PATH_NOT_FOUND);
  DWORD access = platform::File::kRead;
  // The low two bits choose the access; modeRead and the unused value 3 both read only.
  switch (flags & 3) {
    case modeWrite: access = platform::File::kWrite; break;
    case modeReadWrite: access = platform::File::kRead | platform::File::kWrite; break;
    default: break;
  }
  DWORD disposition = platform::OPEN_EXISTING;
  // modeCreate alone truncates or creates, and with modeNoTruncate an existing file is kept as is.
  if (flags & modeCreate) disposition = (flags & modeNoTruncate) ? platform::OPEN_ALWAYS : platform::CREATE_ALWAYS;
  DWORD rc = m_file.Open(name, access, disposition);
  if (rc != ERROR_SUCCESS) {
    // With modeCreate, a missing file can only mean a missing directory, so it is reported as path
    // not found.
    if (rc == ERROR_FILE_NOT_FOUND && (flags & modeCreate)) rc = ERROR_PATH_NOT_FOUND;
    return fail(rc);
  }
  m_strFileName = name;
  return TRUE;
}

// Flushes the C stream first so its buffered output lands before ours. It then opens the stream's
// descriptor again through /proc/self/fd for writing in append mode, which gives a descriptor of
// its own.
BOOL CFile::AttachStream(FILE* stream) {
  Close();
  if (!stream) return FALSE;
  fflush(stream);
  std::string self = "/proc/self/fd/" + std::to_string(fileno(stream));
  if (m_file.Open(self, platform::File::kWrite, platform::OPEN_EXISTING, platform::File::kAppend) != ERROR_SUCCESS)
    return FALSE;
  m_strFileName = self.c_str();
  return TRUE;
}

void CFile::Close() { m_file.Close(); }

// Returns the bytes actually read, which is 0 when the file is closed or at its end.
UINT CFile::Read(void* buf, UINT count) {
  if (!m_file.IsOpen()) return 0;
  size_t got = 0;
  m_file.Read(buf, count, &got);
  return UINT(got);
}

BOOL CFile::Write(const void* buf, UINT count) {
  if (!m_file.IsOpen()) {
    platform::SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  return m_file.Write(buf, count) == ERROR_SUCCESS;
}

ULONGLONG CFile::Seek(LONGLONG off, UINT from) {
  uint64_t pos = 0;
  // Anything other than current or end counts as begin.
  int origin = from == current ? 1 : from == end ? 2 : 0;
  if (!m_file.IsOpen() || m_file.Seek(off, origin, &pos) != ERROR_SUCCESS) {
    platform::SetLastError(ERROR_INVALID_PARAMETER);
    // Every failure returns all bits set and sets ERROR_INVALID_PARAMETER.
    return ULONGLONG(-1);
  }
  return pos;
}

ULONGLONG CFile::GetPosition() const {
  // Seeking by nothing moves nothing; the handle's position is its own state.
  uint64_t pos = 0;
  if (!m_file.IsOpen() || const_cast<platform::File&>(m_file).Seek(0, 1, &pos) != ERROR_SUCCESS) return 0;
  return pos;
}

ULONGLONG CFile::GetLength() const {
  uint64_t size = 0;
  if (!m_file.IsOpen() || m_file.Size(size) != ERROR_SUCCESS) return 0;
  return size;
}

BOOL CFile::SetLength(ULONGLONG length) {
  if (!m_file.IsOpen()) {
    platform::SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  // Saved before the seek that setting the end needs. From position 100, truncating to 40 leaves
  // 40, while growing to 200 keeps 100.
  uint64_t pos = GetPosition();
  if (m_file.Seek(LONGLONG(length), 0) != ERROR_SUCCESS || m_file.SetEnd() != ERROR_SUCCESS) return FALSE;
  // CFile::SetLength leaves the position where it was (or at the new end if it was beyond).
  m_file.Seek(LONGLONG(pos < length ? pos : length), 0);
  return TRUE;
}

BOOL CFile::Flush() { return m_file.IsOpen() && m_file.Sync() == ERROR_SUCCESS; }

CString CFile::GetFileName() const {
  // Cuts after the last backslash, slash or colon, so "C:\Dir\a.txt" gives "a.txt" and a name
  // without any separator is returned whole.
  int cut = -1;
  for (int i = 0; i < m_strFileName.GetLength(); ++i)
    if (m_strFileName[i] == '\\' || m_strFileName[i] == '/' || m_strFileName[i] == ':') cut = i;
  return m_strFileName.Mid(cut + 1);
}

BOOL CFile::Remove(const char* name) {
  if (!name || !*name) {
    platform::SetLastError(ERROR_PATH_NOT_FOUND);
    return FALSE;
  }
  // Success is judged only by the platform's result code.
  return platform::DeleteFile(name) == ERROR_SUCCESS;
}

BOOL CFile::Rename(const char* from, const char* to) {
  if (!from || !to || !*from || !*to) {
    platform::SetLastError(ERROR_PATH_NOT_FOUND);
    return FALSE;
  }
  // Windows refuses to rename over an existing file.
  return platform::MoveFile(from, to, 0) == ERROR_SUCCESS;
}

// --- CStdioFile ---------------------------------------------------------------------------

CStdioFile::~CStdioFile() { Close(); }

BOOL CStdioFile::Open(const char* name, UINT flags, CFileException* error) {
  // Unread bytes are given back before the old file closes; text mode is the default unless
  // typeBinary is set.
  DropBuffer();
  m_text = !(flags & typeBinary);
  return CFile::Open(name, flags, error);
}

void CStdioFile::Close() {
  DropBuffer();
  CFile::Close();
}

void CStdioFile::DropBuffer() {
  // Give back read-ahead so the handle's position is the logical position again.
  if (m_file.IsOpen() && m_bufPos < m_buf.size()) m_file.Seek(-int64_t(m_buf.size() - m_bufPos), 1);
  m_buf.clear();
  m_bufPos = 0;
}

BOOL CStdioFile::Fill() {
  // Discards consumed bytes, then appends up to 8192 new ones. It returns FALSE on end of file or
  // on an error.
  m_buf.erase(0, m_bufPos);
  m_bufPos = 0;
  char tmp[8192];
  size_t n = 0;
  if (m_file.Read(tmp, sizeof tmp, &n) != ERROR_SUCCESS || n == 0) return FALSE;
  m_buf.append(tmp, n);
  return TRUE;
}

UINT CStdioFile::Read(void* buf, UINT count) {
  if (!m_file.IsOpen()) return 0;
  char* out = static_cast<char*>(buf);
  UINT done = 0;
  while (done < count) {
    // In text mode only a CR directly followed by LF is dropped, so "a\r\nb" reads as "a\nb" while
    // a lone CR is kept.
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
  // The handle is moved back to the logical position first, so the write lands where reading
  // stopped.
  DropBuffer();
  if (!m_text) return CFile::Write(buf, count);
  std::string s;
  s.reserve(count + count / 16);
  const char* p = static_cast<const char*>(buf);
  for (UINT i = 0; i < count; ++i) {
    // Text mode writes a CR before every LF, so "a\nb" becomes "a\r\nb".
    if (p[i] == '\n') s += '\r';
    s += p[i];
  }
  return CFile::Write(s.data(), UINT(s.size()));
}

BOOL CStdioFile::WriteString(const char* text) {
  // A null text writes nothing and succeeds.
  if (!text) return TRUE;
  return Write(text, UINT(std::char_traits<char>::length(text)));
}

// Scans the raw buffer across fills up to the next LF. In text mode one trailing CR is removed,
// while a CR inside the line stays. A final line without LF still returns TRUE, and FALSE comes
// only when nothing was left to read.
BOOL CStdioFile::ReadString(CString& line) {
  std::string s;
  bool any = false;
  for (;;) {
    if (m_bufPos >= m_buf.size() && (!m_file.IsOpen() || !Fill())) break;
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
  // Reads through Read one byte at a time, so text-mode CR-LF becomes LF; with max 4, at most 3
  // bytes plus the terminator are stored.
  while (n + 1 < max) {
    char c;
    if (Read(&c, 1) != 1) break;
    buf[n++] = c;
    if (c == '\n') break;
  }
  buf[n] = 0;
  // Null when nothing was read.
  return n ? buf : nullptr;
}

ULONGLONG CStdioFile::Seek(LONGLONG off, UINT from) {
  DropBuffer();
  return CFile::Seek(off, from);
}

ULONGLONG CStdioFile::GetPosition() const {
  // The handle's position minus the unread buffered bytes: a handle at 8192 with 100 bytes unread
  // reports 8092.
  return CFile::GetPosition() - (m_buf.size() - m_bufPos);
}

BOOL CStdioFile::SetLength(ULONGLONG length) {
  // The buffer is dropped first so the saved position is the logical one and no stale bytes
  // survive the resize.
  DropBuffer();
  return CFile::SetLength(length);
}
