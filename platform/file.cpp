/*
 * Gives Windows-style file calls, returning Windows error codes, on top of POSIX. Paths go through
 * Native to become local paths, and every change goes through CurrentEnv(), so FaultEnv can
 * intercept it. File keeps a logical position m_pos, a read-ahead buffer used by ReadLine, and
 * text-mode conversion between "\r\n" and "\n". Whole-file replacement writes into a randomly
 * named temporary file beside the target, syncs it, renames it over the target and syncs the
 * folder. Most public functions set the last error through Fail or Ok as well as returning it.
 */
#include "platform/file.h"
#include "platform/internal/file_attributes.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <random>

#include "platform/errors.h"
#include "platform/path.h"
#include "platform/root.h"
#include "platform/strings.h"

namespace fs = std::filesystem;

namespace platform {

namespace {

// Seconds between 1601-01-01 and 1970-01-01.
constexpr uint64_t kEpochDiff = 11644473600ull;

// Fail and Ok set the last error and return the same code, so a caller can use either.
DWORD Fail(DWORD code) {
  SetLastError(code);
  return code;
}

DWORD Ok() {
  SetLastError(ERROR_SUCCESS);
  return ERROR_SUCCESS;
}

// ENOENT means "file not found" when the folder exists and "path not found" otherwise.
DWORD ErrnoFor(const fs::path& p, int err) {
  // Example: "a/b" missing while "a" exists gives ERROR_FILE_NOT_FOUND; with "a" missing too it
  // gives ERROR_PATH_NOT_FOUND.
  if (err == ENOENT) {
    std::error_code ec;
    fs::path parent = p.parent_path();
    if (!parent.empty() && !fs::is_directory(parent, ec)) return ERROR_PATH_NOT_FOUND;
    return ERROR_FILE_NOT_FOUND;
  }
  if (err == EISDIR) return ERROR_ACCESS_DENIED;
  return ErrorFromErrno(err);
}

int MakeFolders(const fs::path& p);

// Resolves a Windows path; on failure sets the error and returns an empty path.
fs::path Native(std::string_view path, DWORD& err) {
  err = ERROR_SUCCESS;
  if (path.empty()) {
    err = ERROR_PATH_NOT_FOUND;
    return {};
  }
  // The root folder of a local drive always exists, as on Windows.
  char drive = 0;
  // Drive letter paths such as "D:..." use their letter. A rooted path with a single leading
  // backslash uses drive C. UNC paths starting with "\\" or "\/" get no drive folder.
  if (path.size() >= 2 && path[1] == ':' && std::isalpha(static_cast<unsigned char>(path[0]))) drive = path[0];
  else if (path[0] == '\\' && !(path.size() > 1 && (path[1] == '\\' || path[1] == '/'))) drive = 'C';
  if (drive) MakeFolders(DriveFolder(LocalRoot(), drive));
  fs::path p = ResolvePath(path, &err);
  // An empty result with no error set is reported as ERROR_INVALID_NAME, so callers can rely on
  // err whenever the path is empty.
  if (p.empty() && err == ERROR_SUCCESS) err = ERROR_INVALID_NAME;
  return p;
}

FileTime FromTimespec(const struct timespec& ts) { return TimeToFileTime(ts.tv_sec, ts.tv_nsec); }

// Folders get DIRECTORY and everything else gets ARCHIVE. A missing owner-write bit adds READONLY
// and a leading dot adds HIDDEN. The result is then passed to internal::StoredAttributes.
DWORD AttributesOf(const fs::path& p, const struct stat& st) {
  DWORD a = 0;
  if (S_ISDIR(st.st_mode)) a |= FILE_ATTRIBUTE_DIRECTORY;
  else a |= FILE_ATTRIBUTE_ARCHIVE;
  if (!(st.st_mode & S_IWUSR)) a |= FILE_ATTRIBUTE_READONLY;
  std::string name = p.filename().string();
  if (!name.empty() && name[0] == '.') a |= FILE_ATTRIBUTE_HIDDEN;
  return internal::StoredAttributes(st, a);
}

DWORD InfoOf(const fs::path& p, FileInfo& info) {
  struct stat st;
  if (::stat(p.c_str(), &st) != 0) return ErrnoFor(p, errno);
  info.attributes = AttributesOf(p, st);
  info.lastWriteTime = FromTimespec(st.st_mtim);
  info.lastAccessTime = FromTimespec(st.st_atim);
  // Linux keeps no creation time in struct stat; the status change time is the closest
  // that never lies in the future of the last write.
  info.creationTime = FromTimespec(st.st_ctim.tv_sec < st.st_mtim.tv_sec ? st.st_ctim : st.st_mtim);
  // Folders report size 0.
  info.size = S_ISDIR(st.st_mode) ? 0 : uint64_t(st.st_size);
  info.name = p.filename().string();
  return ERROR_SUCCESS;
}

std::string RandomSuffix();

// Returns the folder sync's result as a Windows code, or ERROR_SUCCESS when the file system does
// not support it.
DWORD SyncFolder(const fs::path& dir) {
  int e = CurrentEnv().SyncDir(dir);
  // Some file systems cannot sync a folder (EINVAL); there is nothing more to do on them.
  return e == 0 || e == EINVAL ? ERROR_SUCCESS : ErrorFromErrno(e);
}

// Every missing folder of `p`, through the environment.
int MakeFolders(const fs::path& p) {
  std::error_code ec;
  // Recurses to the highest missing ancestor first, then creates folders downwards. EEXIST from a
  // folder made in the meantime counts as success; EEXIST from a file in the way is returned.
  if (p.empty() || fs::is_directory(p, ec)) return 0;
  if (int e = MakeFolders(p.parent_path()); e != 0) return e;
  int e = CurrentEnv().CreateDir(p, 0777);
  return e == EEXIST && fs::is_directory(p, ec) ? 0 : e;
}

// A new temporary file beside `target`, named so that no other process or thread picks it.
std::unique_ptr<EnvFile> CreateTemporary(const fs::path& target, fs::path& tmp, int* error) {
  std::unique_ptr<EnvFile> f;
  *error = 0;
  for (int attempt = 0; attempt < 16 && !f; ++attempt) {
    // The file sits in the target's own folder so the later rename stays on one file system.
    // Example: target "d/b.txt" gives "d/.b.txt.~<suffix>".
    tmp = target.parent_path() / ("." + target.filename().string() + ".~" + RandomSuffix());
    f = CurrentEnv().OpenFile(tmp, O_WRONLY | O_CREAT | O_EXCL, 0600, error);
    // O_EXCL makes the create fail when the name is taken. Only that case is retried, up to 16
    // attempts; any other error ends the loop with f null.
    if (!f && *error != EEXIST) break;
  }
  return f;
}

std::string RandomSuffix() {
  static std::mutex m;
  static std::mt19937_64 rng{std::random_device{}() ^ uint64_t(::getpid())};
  // The lock serialises the shared generator across threads.
  std::lock_guard<std::mutex> lock(m);
  // The process id keeps a forked child from repeating its parent's names.
  char buf[32];
  // The suffix is the process id in hex followed by 48 random bits as 12 hex digits.
  std::snprintf(buf, sizeof buf, "%x%012llx", unsigned(::getpid()),
                static_cast<unsigned long long>(rng() & 0xFFFFFFFFFFFFull));
  return buf;
}

// Copies the bytes of `from` into a new temporary file beside `to`, then renames it over.
DWORD CopyNative(const fs::path& from, const fs::path& to) {
  // The target is only touched by the final rename. Every failure before that removes the
  // temporary file and leaves the target as it was.
  Env& env = CurrentEnv();
  int e = 0;
  auto in = env.OpenFile(from, O_RDONLY, 0, &e);
  if (!in) return e == EISDIR ? ERROR_ACCESS_DENIED : ErrnoFor(from, e);
  struct stat st;
  if (::stat(from.c_str(), &st) != 0) return ErrnoFor(from, errno);
  fs::path tmp;
  auto out = CreateTemporary(to, tmp, &e);
  if (!out) return ErrnoFor(tmp, e);
  std::string buf(65536, '\0');
  DWORD rc = ERROR_SUCCESS;
  for (uint64_t pos = 0;;) {
    long r = in->ReadAt(pos, buf.data(), buf.size());
    if (r < 0) {
      rc = ERROR_READ_FAULT;
      break;
    }
    if (r == 0) break;
    if (!out->WriteAt(pos, buf.data(), size_t(r))) {
      rc = ErrorFromErrno(errno);
      break;
    }
    pos += uint64_t(r);
  }
  in.reset();
  // The copy first gets the source's bits plus owner-write. The source's exact bits, which may be
  // read-only, are applied by name only after the file is closed and its times set.
  if (rc == ERROR_SUCCESS && !out->SetMode((st.st_mode & 07777) | S_IWUSR)) rc = ErrorFromErrno(errno);
  if (rc == ERROR_SUCCESS && !out->Sync()) rc = ErrorFromErrno(errno);
  if (int c = out->Close(); rc == ERROR_SUCCESS && c != 0) rc = ErrorFromErrno(c);
  if (rc == ERROR_SUCCESS) {
    struct timespec times[2] = {st.st_atim, st.st_mtim};
    ::utimensat(AT_FDCWD, tmp.c_str(), times, 0);
    if (int c = env.ChangeFileMode(tmp, st.st_mode & 07777); c != 0) rc = ErrorFromErrno(c);
  }
  if (rc == ERROR_SUCCESS) {
    if (int r = env.RenameFile(tmp, to); r != 0) rc = ErrnoFor(to, r);
  }
  if (rc != ERROR_SUCCESS) {
    env.RemoveFile(tmp);
    return rc;
  }
  // After a successful rename, the result is the folder sync's result.
  return SyncFolder(to.parent_path());
}

}  // namespace

// Counts 100-nanosecond ticks since 1601. Example: t = 0 gives 11644473600 × 10^7 ticks. Times
// before 1601 give a zero FILETIME.
FILETIME TimeToFileTime(std::time_t t, long nanoseconds) {
  int64_t secs = int64_t(t) + int64_t(kEpochDiff);
  if (secs < 0) return {};
  return TicksToFileTime(uint64_t(secs) * 10000000ull + uint64_t(nanoseconds / 100));
}

// Sub-second ticks are dropped by the integer division.
std::time_t FileTimeToTime(const FILETIME& ft) {
  return std::time_t(int64_t(FileTimeTicks(ft) / 10000000ull) - int64_t(kEpochDiff));
}

LONG CompareFileTime(const FILETIME* a, const FILETIME* b) {
  uint64_t x = FileTimeTicks(*a), y = FileTimeTicks(*b);
  return x < y ? -1 : x > y ? 1 : 0;
}

// ---- File

File::~File() { Close(); }

File::File(File&& other) noexcept { *this = std::move(other); }

// Closes this object's own file before taking over the other's. The self-move check keeps it from
// closing the file it is about to take.
File& File::operator=(File&& other) noexcept {
  if (this != &other) {
    Close();
    m_file = std::move(other.m_file);
    m_pos = other.m_pos;
    m_flags = other.m_flags;
    m_native = std::move(other.m_native);
    m_rbuf = std::move(other.m_rbuf);
    m_rpos = other.m_rpos;
    m_lastWasCR = other.m_lastWasCR;
  }
  return *this;
}

DWORD File::Open(std::string_view path, DWORD access, DWORD disposition, unsigned flags) {
  Close();
  DWORD err;
  fs::path p = Native(path, err);
  if (p.empty()) return Fail(err);
  int mode = 0;
  // An open with neither access bit reads, so it can still be used for queries.
  bool rd = access & File::kRead, wr = access & File::kWrite;
  if (!rd && !wr) rd = true;  // query-only opens read
  mode = rd && wr ? O_RDWR : wr ? O_WRONLY : O_RDONLY;
  struct stat st;
  bool existed = ::stat(p.c_str(), &st) == 0;
  switch (disposition) {
    case CREATE_NEW: mode |= O_CREAT | O_EXCL; break;
    case CREATE_ALWAYS: mode |= O_CREAT | O_TRUNC; break;
    case OPEN_EXISTING: break;
    case OPEN_ALWAYS: mode |= O_CREAT; break;
    case TRUNCATE_EXISTING:
      if (!wr) return Fail(ERROR_INVALID_PARAMETER);
      mode |= O_TRUNC;
      break;
    default: return Fail(ERROR_INVALID_PARAMETER);
  }
  // An open that may create the file is made read-write even if only reading was asked for.
  if ((mode & O_CREAT) && !wr) mode = (mode & ~O_ACCMODE) | O_RDWR;
  if (flags & kAppend) mode |= O_APPEND;
  if (existed) {
    // These checks use the stat taken before the open, so an existing folder or read-only file is
    // refused before the Env sees anything.
    if (S_ISDIR(st.st_mode)) return Fail(ERROR_ACCESS_DENIED);
    // The read-only attribute holds even for root, as on Windows.
    if (wr && !(st.st_mode & S_IWUSR)) return Fail(ERROR_ACCESS_DENIED);
  }
  int e = 0;
  auto f = CurrentEnv().OpenFile(p, mode, 0666, &e);
  if (!f) {
    if (e == EEXIST) return Fail(ERROR_FILE_EXISTS);
    return Fail(ErrnoFor(p, e));
  }
  m_file = std::move(f);
  m_pos = 0;
  m_flags = flags;
  m_native = p;
  m_rbuf.clear();
  m_rpos = 0;
  m_lastWasCR = false;
  // Returns success but leaves ERROR_ALREADY_EXISTS as the last error when CREATE_ALWAYS or
  // OPEN_ALWAYS found the file already there.
  bool reported = existed && (disposition == CREATE_ALWAYS || disposition == OPEN_ALWAYS);
  SetLastError(reported ? ERROR_ALREADY_EXISTS : ERROR_SUCCESS);
  return ERROR_SUCCESS;
}

// m_pos lies past the read-ahead, so the unread bytes are subtracted. Example: 8192 bytes buffered
// from 0 with 100 consumed moves m_pos back from 8192 to 100.
void File::DropReadBuffer() {
  if (m_rpos < m_rbuf.size()) m_pos -= uint64_t(m_rbuf.size() - m_rpos);
  m_rbuf.clear();
  m_rpos = 0;
}

// Discards the consumed prefix, then appends up to 8192 bytes read at m_pos. It returns
// ERROR_HANDLE_EOF when nothing is left.
DWORD File::FillBuffer() {
  if (m_rpos > 0) {
    m_rbuf.erase(0, m_rpos);
    m_rpos = 0;
  }
  char buf[8192];
  long r = m_file->ReadAt(m_pos, buf, sizeof buf);
  if (r < 0) return ErrorFromErrno(errno);
  if (r == 0) return ERROR_HANDLE_EOF;
  m_pos += uint64_t(r);
  m_rbuf.append(buf, size_t(r));
  return ERROR_SUCCESS;
}

// Serves buffered bytes first, then makes one ReadAt for the rest, so *got can be less than size,
// or 0 at the end, with success.
DWORD File::Read(void* buffer, size_t size, size_t* got) {
  if (got) *got = 0;
  if (!m_file) return Fail(ERROR_INVALID_HANDLE);
  size_t n = 0;
  char* out = static_cast<char*>(buffer);
  if (m_rpos < m_rbuf.size()) {
    n = std::min(size, m_rbuf.size() - m_rpos);
    std::memcpy(out, m_rbuf.data() + m_rpos, n);
    m_rpos += n;
  }
  if (n < size) {
    long r = m_file->ReadAt(m_pos, out + n, size - n);
    if (r < 0) return Fail(ErrorFromErrno(errno));
    m_pos += uint64_t(r);
    n += size_t(r);
  }
  if (got) *got = n;
  return Ok();
}

// Any read-ahead is dropped first so the write lands at the logical position. In append mode,
// m_pos moves to the file's new end. m_lastWasCR is kept for the next Write's line-end conversion.
DWORD File::WriteRaw(std::string_view data) {
  if (!m_file) return Fail(ERROR_INVALID_HANDLE);
  DropReadBuffer();
  if (data.empty()) return Ok();
  if (m_flags & kAppend) {
    if (!m_file->Append(data.data(), data.size())) return Fail(ErrorFromErrno(errno));
    int64_t end = m_file->Size();
    if (end >= 0) m_pos = uint64_t(end);
  } else {
    if (!m_file->WriteAt(m_pos, data.data(), data.size())) return Fail(ErrorFromErrno(errno));
    m_pos += data.size();
  }
  m_lastWasCR = data.back() == '\r';
  return Ok();
}

// In text mode, adds '\r' before each '\n' that does not already follow one, including across
// calls. Example: "a\nb\r\n" becomes "a\r\nb\r\n".
DWORD File::Write(std::string_view data) {
  if (!(m_flags & kText)) return WriteRaw(data);
  std::string out;
  out.reserve(data.size() + data.size() / 16 + 2);
  bool cr = m_lastWasCR;
  for (char c : data) {
    if (c == '\n' && !cr) out += '\r';
    out += c;
    cr = c == '\r';
  }
  return WriteRaw(out);
}

DWORD File::WriteLine(std::string_view line) {
  std::string s(line);
  s += '\n';
  if (!(m_flags & kText)) return WriteRaw(s);
  return Write(s);
}

// Returns one line without its '\n' or a trailing '\r'. A last line without '\n' is still
// returned, and the call after it fails with ERROR_HANDLE_EOF.
DWORD File::ReadLine(std::string& line) {
  line.clear();
  if (!m_file) return Fail(ERROR_INVALID_HANDLE);
  for (;;) {
    size_t nl = m_rbuf.find('\n', m_rpos);
    if (nl != std::string::npos) {
      line.assign(m_rbuf, m_rpos, nl - m_rpos);
      m_rpos = nl + 1;
      if (!line.empty() && line.back() == '\r') line.pop_back();
      return Ok();
    }
    DWORD rc = FillBuffer();
    if (rc == ERROR_HANDLE_EOF) {
      if (m_rpos >= m_rbuf.size()) return Fail(ERROR_HANDLE_EOF);
      line.assign(m_rbuf, m_rpos, std::string::npos);
      m_rbuf.clear();
      m_rpos = 0;
      if (!line.empty() && line.back() == '\r') line.pop_back();
      return Ok();
    }
    if (rc != ERROR_SUCCESS) return Fail(rc);
  }
}

// Takes the unread buffer, then reads to the end. In text mode only "\r\n" pairs lose their '\r';
// a lone '\r' is kept.
DWORD File::ReadAll(std::string& out) {
  out.clear();
  if (!m_file) return Fail(ERROR_INVALID_HANDLE);
  out.assign(m_rbuf, m_rpos, std::string::npos);
  m_rbuf.clear();
  m_rpos = 0;
  char buf[65536];
  for (;;) {
    long r = m_file->ReadAt(m_pos, buf, sizeof buf);
    if (r < 0) return Fail(ErrorFromErrno(errno));
    if (r == 0) break;
    m_pos += uint64_t(r);
    out.append(buf, size_t(r));
  }
  if (m_flags & kText) {
    std::string t;
    t.reserve(out.size());
    for (size_t i = 0; i < out.size(); ++i) {
      if (out[i] == '\r' && i + 1 < out.size() && out[i + 1] == '\n') continue;
      t += out[i];
    }
    out.swap(t);
  }
  return Ok();
}

DWORD File::Seek(int64_t offset, int origin, uint64_t* newPos) {
  if (!m_file) return Fail(ERROR_INVALID_HANDLE);
  // The read-ahead is dropped first so origin 1 (current) counts from the logical position. Origin
  // 0 counts from the start and 2 from the end.
  DropReadBuffer();
  int64_t base;
  switch (origin) {
    case 0: base = 0; break;
    case 1: base = int64_t(m_pos); break;
    case 2: base = m_file->Size(); break;
    default: return Fail(ERROR_INVALID_PARAMETER);
  }
  // Windows: ERROR_NEGATIVE_SEEK family
  if (base < 0 || base + offset < 0) return Fail(ERROR_INVALID_PARAMETER);
  m_pos = uint64_t(base + offset);
  if (newPos) *newPos = m_pos;
  return Ok();
}

DWORD File::Size(uint64_t& size) const {
  size = 0;
  if (!m_file) return Fail(ERROR_INVALID_HANDLE);
  int64_t n = m_file->Size();
  if (n < 0) return Fail(ErrorFromErrno(errno));
  size = uint64_t(n);
  return Ok();
}

DWORD File::SetEnd() {
  if (!m_file) return Fail(ERROR_INVALID_HANDLE);
  DropReadBuffer();
  if (!m_file->Truncate(m_pos)) return Fail(ErrorFromErrno(errno));
  return Ok();
}

// Reports success on any open file without doing anything else.
DWORD File::Flush() {
  if (!m_file) return Fail(ERROR_INVALID_HANDLE);
  return Ok();
}

DWORD File::Sync() {
  if (!m_file) return Fail(ERROR_INVALID_HANDLE);
  if (!m_file->Sync()) return Fail(ErrorFromErrno(errno));
  return Ok();
}

void File::StartWriteback(uint64_t offset, uint64_t length) {
  if (m_file) m_file->StartWriteback(offset, length);
}

// Closing a closed file succeeds. m_pos is left as it was; Open resets it.
DWORD File::Close() {
  if (!m_file) return ERROR_SUCCESS;
  int rc = m_file->Close();
  m_file.reset();
  m_rbuf.clear();
  m_rpos = 0;
  return rc == 0 ? ERROR_SUCCESS : Fail(ErrorFromErrno(rc));
}

// ---- whole files

DWORD ReadFileBytes(std::string_view path, std::string& out) {
  out.clear();
  File f;
  if (DWORD rc = f.OpenRead(path); rc != ERROR_SUCCESS) return rc;
  return f.ReadAll(out);
}

DWORD ReadTextLines(std::string_view path, std::vector<std::string>& lines) {
  lines.clear();
  File f;
  if (DWORD rc = f.OpenRead(path, File::kText); rc != ERROR_SUCCESS) return rc;
  std::string line;
  DWORD rc;
  while ((rc = f.ReadLine(line)) == ERROR_SUCCESS) lines.push_back(line);
  return rc == ERROR_HANDLE_EOF ? Ok() : rc;
}

DWORD RewriteFile(std::string_view path, const std::function<DWORD(File&)>& fill, unsigned flags) {
  DWORD err;
  fs::path target = Native(path, err);
  if (target.empty()) return Fail(err);
  fs::path dir = target.parent_path();
  std::error_code ec;
  if (!dir.empty() && !fs::is_directory(dir, ec)) return Fail(ERROR_PATH_NOT_FOUND);
  if (fs::is_directory(target, ec)) return Fail(ERROR_ACCESS_DENIED);

  // A new file gets 0666 less the umask, which is read by setting it to 0 and restoring it at
  // once. An existing file keeps its own bits, and kOwnerOnly forces 0600.
  mode_t perms = 0666;
  struct stat st;
  bool existed = ::stat(target.c_str(), &st) == 0;
  if (existed) {
    // Windows refuses to replace a read-only file; so do we.
    if (!(st.st_mode & S_IWUSR)) return Fail(ERROR_ACCESS_DENIED);
    perms = st.st_mode & 07777;
  } else {
    mode_t mask = ::umask(0);
    ::umask(mask);
    perms = 0666 & ~mask;
  }
  if (flags & File::kOwnerOnly) perms = 0600;

  Env& env = CurrentEnv();
  fs::path tmp;
  int e = 0;
  auto tf = CreateTemporary(target, tmp, &e);
  if (!tf) return Fail(ErrnoFor(tmp, e));
  File f;
  // Builds the File directly around the temporary file. kAppend is dropped so fill writes from
  // offset 0; kOwnerOnly is dropped because it has already been applied.
  f.m_file = std::move(tf);
  f.m_flags = flags & ~unsigned(File::kAppend | File::kOwnerOnly);
  f.m_native = tmp;

  // Write, give the old file's permissions, sync, and only then rename: until the rename the
  // old file is untouched.
  DWORD rc = fill(f);
  // fill may close f; that case is reported as ERROR_INVALID_HANDLE so the rename is never tried.
  if (rc == ERROR_SUCCESS && !f.IsOpen()) rc = ERROR_INVALID_HANDLE;
  if (rc == ERROR_SUCCESS && !f.m_file->SetMode(perms)) rc = ErrorFromErrno(errno);
  if (rc == ERROR_SUCCESS) rc = ReplaceFileWith(f, target.string());
  if (rc != ERROR_SUCCESS) {
    f.Close();
    env.RemoveFile(tmp);
    return Fail(rc);
  }
  return Ok();
}

// Always closes temp. Success depends on the sync, the close, the rename and the folder sync,
// checked in that order.
DWORD ReplaceFileWith(File& temp, std::string_view target) {
  if (!temp.IsOpen()) return Fail(ERROR_INVALID_HANDLE);
  DWORD err;
  fs::path to = Native(target, err);
  if (to.empty()) {
    temp.Close();
    return Fail(err);
  }
  DWORD rc = temp.Sync();
  fs::path from = temp.m_native;
  if (DWORD c = temp.Close(); rc == ERROR_SUCCESS) rc = c;
  if (rc == ERROR_SUCCESS) {
    if (int r = CurrentEnv().RenameFile(from, to); r != 0) rc = ErrnoFor(to, r);
  }
  if (rc != ERROR_SUCCESS) return Fail(rc);
  // The rename is in place; a failing folder sync says it may not survive a power loss.
  if (DWORD s = SyncFolder(to.parent_path()); s != ERROR_SUCCESS) return Fail(s);
  return Ok();
}

DWORD RewriteFileBytes(std::string_view path, std::string_view content) {
  return RewriteFile(path, [&](File& f) { return f.Write(content); });
}

DWORD RewriteTextFile(std::string_view path, const std::vector<std::string>& lines) {
  return RewriteFile(
      path,
      [&](File& f) {
        std::string all;
        for (const std::string& l : lines) {
          all += l;
          all += '\n';
        }
        return f.Write(all);
      },
      File::kText);
}

// Collects fill's output in memory first, so nothing on disk changes when fill fails or the stream
// cannot be flushed.
DWORD RewriteFileStream(std::string_view path, const std::function<bool(FILE*)>& fill) {
  char* data = nullptr;
  size_t size = 0;
  FILE* mem = ::open_memstream(&data, &size);
  if (!mem) return Fail(ERROR_NOT_ENOUGH_MEMORY);
  bool ok = fill(mem);
  bool flushed = std::fclose(mem) == 0;
  std::string bytes(data ? data : "", size);
  std::free(data);
  if (!ok || !flushed) return Fail(ERROR_WRITE_FAULT);
  return RewriteFileBytes(path, bytes);
}

// ---- listing

bool MatchWildcard(std::string_view pattern, std::string_view name) {
  // Compares letters case-insensitively and treats '?' as any one character. On a mismatch it goes
  // back to the last '*' and lets it take one more character. Example: "a*c" against "abbc"
  // retries the star twice and then matches.
  if (pattern == "*.*" || pattern == "*") return true;
  // Iterative match with one back-track point for the last '*'.
  size_t p = 0, n = 0, starP = std::string_view::npos, starN = 0;
  while (n < name.size()) {
    if (p < pattern.size() && (pattern[p] == '?' || AsciiUpper(pattern[p]) == AsciiUpper(name[n]))) {
      ++p;
      ++n;
    } else if (p < pattern.size() && pattern[p] == '*') {
      starP = p++;
      starN = n;
    } else if (starP != std::string_view::npos) {
      p = starP + 1;
      n = ++starN;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  // "name.*" also matches "name" and "*." a name with no extension, as on Windows.
  if (p + 2 == pattern.size() && pattern[p] == '.' && pattern[p + 1] == '*') return true;
  if (p + 1 == pattern.size() && pattern[p] == '.' && name.find('.') == std::string_view::npos) return true;
  return p == pattern.size();
}

DWORD FileFinder::First(std::string_view pattern, FileInfo& info) {
  m_matches.clear();
  m_next = 0;
  // Splits at the last separator into a folder part and a mask; with no separator the current
  // folder is searched.
  size_t cut = pattern.find_last_of("\\/");
  std::string_view dirPart = cut == std::string_view::npos ? std::string_view() : pattern.substr(0, cut + 1);
  std::string_view mask = cut == std::string_view::npos ? pattern : pattern.substr(cut + 1);
  if (mask.empty()) return Fail(ERROR_FILE_NOT_FOUND);
  fs::path dir;
  if (dirPart.empty()) {
    dir = ".";
  } else {
    DWORD err;
    dir = Native(dirPart, err);
    if (dir.empty()) return Fail(err);
  }
  std::error_code ec;
  if (!fs::is_directory(dir, ec)) return Fail(ERROR_PATH_NOT_FOUND);
  std::vector<std::string> names;
  if (int e = CurrentEnv().ListDir(dir, names); e != 0) return Fail(ErrorFromErrno(e));
  for (const std::string& name : names) {
    if (!MatchWildcard(mask, name)) continue;
    FileInfo fi;
    // Names whose details cannot be read, for example ones removed since the listing, are left
    // out.
    if (InfoOf(dir / name, fi) == ERROR_SUCCESS) m_matches.push_back(std::move(fi));
  }
  // Sorts without regard to case, breaking ties by byte order, so the order is the same on every
  // run.
  std::sort(m_matches.begin(), m_matches.end(), [](const FileInfo& a, const FileInfo& b) {
    int c = CompareNoCase(a.name, b.name);
    return c != 0 ? c < 0 : a.name < b.name;
  });
  if (m_matches.empty()) return Fail(ERROR_FILE_NOT_FOUND);
  return Next(info);
}

DWORD FileFinder::Next(FileInfo& info) {
  if (m_next >= m_matches.size()) return Fail(ERROR_NO_MORE_FILES);
  info = m_matches[m_next++];
  return Ok();
}

// *error gets First's result, so an empty folder reports ERROR_FILE_NOT_FOUND with an empty
// vector.
std::vector<FileInfo> ListFiles(std::string_view pattern, DWORD* error) {
  FileFinder finder;
  FileInfo fi;
  std::vector<FileInfo> out;
  DWORD rc = finder.First(pattern, fi);
  if (error) *error = rc;
  while (rc == ERROR_SUCCESS) {
    out.push_back(fi);
    rc = finder.Next(fi);
  }
  return out;
}

// ---- facts

DWORD GetFileInfo(std::string_view path, FileInfo& info) {
  DWORD err;
  fs::path p = Native(path, err);
  if (p.empty()) return Fail(err);
  DWORD rc = InfoOf(p, info);
  return rc == ERROR_SUCCESS ? Ok() : Fail(rc);
}

DWORD GetFileAttributes(std::string_view path) {
  FileInfo fi;
  if (GetFileInfo(path, fi) != ERROR_SUCCESS) return INVALID_FILE_ATTRIBUTES;
  return fi.attributes;
}

DWORD SetFileAttributes(std::string_view path, DWORD attributes) {
  DWORD err;
  fs::path p = Native(path, err);
  if (p.empty()) return Fail(err);
  struct stat st;
  if (::stat(p.c_str(), &st) != 0) return Fail(ErrnoFor(p, errno));
  mode_t m = st.st_mode & 07777;
  // READONLY clears all three write bits. Clearing it adds back only the owner's write bit.
  if (attributes & FILE_ATTRIBUTE_READONLY) m &= ~mode_t(S_IWUSR | S_IWGRP | S_IWOTH);
  else m |= S_IWUSR;
  if (int e = CurrentEnv().ChangeFileMode(p, m); e != 0) return Fail(ErrorFromErrno(e));
  internal::StoreAttributes(st, attributes);
  return Ok();
}

DWORD GetFileSize(std::string_view path, uint64_t& size) {
  FileInfo fi;
  DWORD rc = GetFileInfo(path, fi);
  // size is copied even when the lookup fails.
  size = fi.size;
  return rc;
}

DWORD GetFileTimes(std::string_view path, FileTime* creation, FileTime* lastAccess, FileTime* lastWrite) {
  FileInfo fi;
  DWORD rc = GetFileInfo(path, fi);
  if (rc != ERROR_SUCCESS) return rc;
  if (creation) *creation = fi.creationTime;
  if (lastAccess) *lastAccess = fi.lastAccessTime;
  if (lastWrite) *lastWrite = fi.lastWriteTime;
  return ERROR_SUCCESS;
}

DWORD SetFileTimes(std::string_view path, const FileTime* lastAccess, const FileTime* lastWrite) {
  DWORD err;
  fs::path p = Native(path, err);
  if (p.empty()) return Fail(err);
  auto toTs = [](const FileTime* ft) {
    struct timespec ts;
    // A null time becomes UTIME_OMIT, which leaves that time unchanged.
    if (!ft) {
      ts.tv_sec = 0;
      ts.tv_nsec = UTIME_OMIT;
      return ts;
    }
    uint64_t t = FileTimeTicks(*ft);
    ts.tv_sec = time_t(int64_t(t / 10000000ull) - int64_t(kEpochDiff));
    ts.tv_nsec = long((t % 10000000ull) * 100);
    return ts;
  };
  struct timespec times[2] = {toTs(lastAccess), toTs(lastWrite)};
  if (::utimensat(AT_FDCWD, p.c_str(), times, 0) != 0) return Fail(ErrnoFor(p, errno));
  return Ok();
}

bool FileExists(std::string_view path) { return GetFileAttributes(path) != INVALID_FILE_ATTRIBUTES; }

bool DirectoryExists(std::string_view path) {
  DWORD a = GetFileAttributes(path);
  return a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_DIRECTORY);
}

// ---- copy, move, delete, folders

DWORD CopyFile(std::string_view from, std::string_view to, bool failIfExists) {
  DWORD err;
  fs::path src = Native(from, err);
  if (src.empty()) return Fail(err);
  fs::path dst = Native(to, err);
  if (dst.empty()) return Fail(err);
  struct stat st;
  if (::stat(src.c_str(), &st) != 0) return Fail(ErrnoFor(src, errno));
  if (S_ISDIR(st.st_mode)) return Fail(ERROR_ACCESS_DENIED);
  struct stat dt;
  if (::stat(dst.c_str(), &dt) == 0) {
    if (failIfExists) return Fail(ERROR_FILE_EXISTS);
    if (S_ISDIR(dt.st_mode) || !(dt.st_mode & S_IWUSR)) return Fail(ERROR_ACCESS_DENIED);
    // A target that is the same inode as the source, such as another name or a hard link, is
    // refused instead of being copied onto itself.
    if (dt.st_dev == st.st_dev && dt.st_ino == st.st_ino) return Fail(ERROR_SHARING_VIOLATION);
  }
  std::error_code ec;
  // A bare file name is in the current folder.
  fs::path parent = dst.has_parent_path() ? dst.parent_path() : fs::path(".");
  if (!fs::is_directory(parent, ec)) return Fail(ERROR_PATH_NOT_FOUND);
  DWORD rc = CopyNative(src, dst);
  return rc == ERROR_SUCCESS ? Ok() : Fail(rc);
}

DWORD MoveFile(std::string_view from, std::string_view to, DWORD flags) {
  DWORD err;
  fs::path src = Native(from, err);
  if (src.empty()) return Fail(err);
  fs::path dst = Native(to, err);
  if (dst.empty()) return Fail(err);
  struct stat st;
  // lstat makes a symbolic link be moved as the link itself.
  if (::lstat(src.c_str(), &st) != 0) return Fail(ErrnoFor(src, errno));
  struct stat dt;
  bool dstExists = ::lstat(dst.c_str(), &dt) == 0;
  bool sameFile = dstExists && dt.st_dev == st.st_dev && dt.st_ino == st.st_ino;
  if (sameFile) {
    // The target resolved to the source without regard to case: a rename that changes only
    // the letter case takes the spelling asked for, as on Windows.
    size_t cut = to.find_last_of("\\/");
    std::string_view leaf = cut == std::string_view::npos ? to : to.substr(cut + 1);
    if (!leaf.empty()) dst = dst.parent_path() / std::string(leaf);
  }
  if (dstExists && !sameFile) {
    if (!(flags & MOVEFILE_REPLACE_EXISTING)) return Fail(ERROR_ALREADY_EXISTS);
    if (S_ISDIR(dt.st_mode) || S_ISDIR(st.st_mode)) return Fail(ERROR_ACCESS_DENIED);
  }
  std::error_code ec;
  // The rename result comes next. Its folder sync is not checked.
  if (!fs::is_directory(dst.parent_path(), ec)) return Fail(ERROR_PATH_NOT_FOUND);
  int e = CurrentEnv().RenameFile(src, dst);
  if (e == 0) {
    SyncFolder(dst.parent_path());
    return Ok();
  }
  // Only a move across file systems (EXDEV) falls back to copying, and only for files and only
  // with MOVEFILE_COPY_ALLOWED. The source is removed afterwards without checking the result.
  if (e != EXDEV) return Fail(ErrnoFor(dst, e));
  if (S_ISDIR(st.st_mode)) return Fail(ERROR_NOT_SAME_DEVICE);
  if (!(flags & MOVEFILE_COPY_ALLOWED)) return Fail(ERROR_NOT_SAME_DEVICE);
  DWORD rc = CopyNative(src, dst);
  if (rc != ERROR_SUCCESS) return Fail(rc);
  CurrentEnv().RemoveFile(src);
  return Ok();
}

DWORD DeleteFile(std::string_view path) {
  DWORD err;
  fs::path p = Native(path, err);
  if (p.empty()) return Fail(err);
  struct stat st;
  if (::lstat(p.c_str(), &st) != 0) return Fail(ErrnoFor(p, errno));
  if (S_ISDIR(st.st_mode)) return Fail(ERROR_ACCESS_DENIED);
  // A symbolic link is removed whatever its mode bits. A regular file without owner-write is
  // refused as read-only.
  if (!S_ISLNK(st.st_mode) && !(st.st_mode & S_IWUSR)) return Fail(ERROR_ACCESS_DENIED);
  if (int e = CurrentEnv().RemoveFile(p); e != 0) return Fail(ErrnoFor(p, e));
  return Ok();
}

DWORD CreateHardLink(std::string_view newName, std::string_view existing) {
  DWORD err;
  fs::path to = Native(newName, err);
  if (to.empty()) return Fail(err);
  fs::path from = Native(existing, err);
  if (from.empty()) return Fail(err);
  if (int e = CurrentEnv().LinkFile(from, to); e != 0) {
    if (e == EEXIST) return Fail(ERROR_ALREADY_EXISTS);
    // A missing source is reported against the source path; any other ENOENT is reported against
    // the new name's folder.
    return Fail(ErrnoFor(e == ENOENT && !fs::exists(from) ? from : to, e));
  }
  SyncFolder(to.parent_path());
  return Ok();
}

DWORD CreateDirectory(std::string_view path) {
  DWORD err;
  fs::path p = Native(path, err);
  if (p.empty()) return Fail(err);
  // "C:\x\" names the folder x.
  if (p.filename().empty()) p = p.parent_path();
  if (int e = CurrentEnv().CreateDir(p, 0777); e != 0) {
    if (e == EEXIST) return Fail(ERROR_ALREADY_EXISTS);
    // ENOENT means a parent folder is missing, and it is reported as such without checking.
    if (e == ENOENT) return Fail(ERROR_PATH_NOT_FOUND);
    return Fail(ErrnoFor(p, e));
  }
  return Ok();
}

DWORD CreateDirectoryTree(std::string_view path) {
  DWORD err;
  fs::path p = Native(path, err);
  if (p.empty()) return Fail(err);
  std::error_code ec;
  if (fs::is_directory(p, ec)) return Ok();
  // EEXIST or ENOTDIR means a file stands where a folder is needed.
  if (int e = MakeFolders(p); e != 0) return Fail(e == EEXIST || e == ENOTDIR ? ERROR_PATH_NOT_FOUND : ErrorFromErrno(e));
  return Ok();
}

DWORD RemoveDirectory(std::string_view path) {
  DWORD err;
  fs::path p = Native(path, err);
  if (p.empty()) return Fail(err);
  if (p.filename().empty()) p = p.parent_path();
  if (int e = CurrentEnv().RemoveDir(p); e != 0) {
    // ENOTDIR means the path names a file.
    if (e == ENOTDIR) return Fail(ERROR_DIRECTORY);
    if (e == EEXIST || e == ENOTEMPTY) return Fail(ERROR_DIR_NOT_EMPTY);
    return Fail(ErrnoFor(p, e));
  }
  return Ok();
}

// ---- temporary files

std::string GetTempPath() {
  // The setting defaults to "C:\TEMP". Slashes become backslashes and a trailing backslash is
  // added. The folder is created, and the last error is cleared whether or not that worked.
  std::string dir = RootSetting(LocalRoot(), "paths", "temp", "C:\\TEMP");
  for (char& c : dir) if (c == '/') c = '\\';
  if (dir.empty() || dir.back() != '\\') dir += '\\';
  CreateDirectoryTree(dir);
  SetLastError(ERROR_SUCCESS);
  return dir;
}

DWORD GetTempPath(DWORD size, char* buffer) {
  std::string dir = GetTempPath();
  // With a null or too small buffer, returns the size needed including the terminator. Otherwise
  // returns the length without it. Example: "C:\TEMP\" with size 8 gives 9; with size 9 it is
  // copied and 8 is returned.
  if (!buffer || size <= dir.size()) return DWORD(dir.size() + 1);
  std::memcpy(buffer, dir.c_str(), dir.size() + 1);
  return DWORD(dir.size());
}

UINT GetTempFileName(std::string_view dir, std::string_view prefix, UINT unique, std::string& out) {
  out.clear();
  std::string base(dir);
  if (!base.empty() && base.back() != '\\' && base.back() != '/') base += '\\';
  // Keeps at most three prefix characters, and the number is printed in upper-case hex. Example:
  // prefix "abcd" with 0x1A2 gives "abc1A2.TMP".
  std::string pre(prefix.substr(0, 3));
  auto nameFor = [&](UINT n) {
    char hex[16];
    std::snprintf(hex, sizeof hex, "%X", n & 0xFFFFu);
    return base + pre + hex + ".TMP";
  };
  // A nonzero unique value only builds the name. No file is created and the folder is not checked.
  if (unique != 0) {
    out = nameFor(unique);
    SetLastError(ERROR_SUCCESS);
    return unique & 0xFFFFu;
  }
  if (!DirectoryExists(dir.empty() ? std::string_view(".") : dir)) {
    Fail(ERROR_DIRECTORY);
    return 0;
  }
  // Start from a value that differs between processes, then probe upwards.
  UINT start = UINT((uint64_t(::getpid()) * 2654435761u + std::random_device{}()) & 0xFFFFu);
  // Wraps within 16 bits and skips 0, which is reserved for "no file". CREATE_NEW claims each
  // name, so two callers never get the same one. Any error other than "exists" ends the search.
  for (UINT i = 0; i < 0xFFFFu; ++i) {
    UINT n = (start + i) & 0xFFFFu;
    if (n == 0) continue;
    std::string name = nameFor(n);
    File f;
    DWORD rc = f.Open(name, File::kWrite, CREATE_NEW);
    if (rc == ERROR_SUCCESS) {
      out = name;
      SetLastError(ERROR_SUCCESS);
      return n;
    }
    if (rc != ERROR_FILE_EXISTS) return 0;
  }
  Fail(ERROR_FILE_EXISTS);
  return 0;
}

UINT GetTempFileName(const char* dir, const char* prefix, UINT unique, char* out) {
  std::string name;
  UINT n = GetTempFileName(dir ? dir : "", prefix ? prefix : "", unique, name);
  if (n == 0) return 0;
  // A name of MAX_PATH characters or more is refused before anything is copied. The file made by
  // the search is left in place.
  if (name.size() >= MAX_PATH) {
    Fail(ERROR_BUFFER_OVERFLOW);
    return 0;
  }
  if (out) std::memcpy(out, name.c_str(), name.size() + 1);
  return n;
}

}  // namespace platform
