/*
 * Gives the POSIX process environment Windows rules by working on `environ` directly, with names
 * compared without regard to case. Every read or change of `environ` here holds the single mutex
 * from EnvMutex. EntryName, Spellings and Find scan `environ` under that lock, and the public
 * functions check the name and take the lock themselves. The Win32-style wrappers turn the results
 * into buffer-size returns and last-error codes. A COMPUTERNAME that is not set is answered from
 * LocalComputerName, both in look-ups and in the block for child processes.
 */
#include "platform/environment.h"

#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <mutex>

#include "platform/errors.h"
#include "platform/root.h"
#include "platform/strings.h"

extern char** environ;

namespace platform {

namespace {

// A function-local static is constructed on first use, so the mutex is ready even for calls made
// during static initialization.
std::mutex& EnvMutex() {
  static std::mutex m;
  return m;
}

// Name part of an environment entry; a leading "=" (Windows's "=C:" entries) belongs to it.
std::string_view EntryName(const char* entry) {
  std::string_view e(entry);
  // The search starts at index 1 so that an entry such as "=C:=C:\dir" gets the name "=C:". An
  // entry without "=" is all name.
  size_t eq = e.find('=', 1);
  return e.substr(0, eq == std::string_view::npos ? e.size() : eq);
}

// Every spelling of `name` in the environment, exact spelling first. Lock held.
std::vector<std::string> Spellings(std::string_view name) {
  std::vector<std::string> out;
  for (char** e = environ; e && *e; ++e) {
    std::string_view n = EntryName(*e);
    if (!EqualsNoCase(n, name)) continue;
    // An exact match goes to the front, so names[0] is the exact spelling when one exists,
    // otherwise the first match in `environ` order.
    if (n == name) out.insert(out.begin(), std::string(n));
    else out.emplace_back(n);
  }
  return out;
}

// Value of the first matching entry, exact spelling preferred. Lock held.
std::optional<std::string> Find(std::string_view name) {
  const char* hit = nullptr;
  for (char** e = environ; e && *e; ++e) {
    std::string_view n = EntryName(*e);
    if (!EqualsNoCase(n, name)) continue;
    if (n == name) {
      hit = *e;
      break;
    }
    // The first case-insensitive match is kept as a fallback while the scan goes on looking for
    // the exact spelling.
    if (!hit) hit = *e;
  }
  if (!hit) return std::nullopt;
  std::string_view e(hit);
  size_t eq = e.find('=', 1);
  // An entry with no "=" reads as an empty value.
  return eq == std::string_view::npos ? std::string() : std::string(e.substr(eq + 1));
}

bool ValidName(std::string_view name) {
  // An embedded NUL is refused because the name is later passed to C functions, which would cut it
  // short.
  return !name.empty() && name.find('=') == std::string_view::npos && name.find('\0') == std::string_view::npos;
}

std::optional<std::string> Lookup(std::string_view name) {
  {
    std::lock_guard<std::mutex> lock(EnvMutex());
    // The lock is released before LocalComputerName is called, so that call never runs under
    // EnvMutex.
    if (auto v = Find(name)) return v;
  }
  if (EqualsNoCase(name, "COMPUTERNAME")) return LocalComputerName();
  return std::nullopt;
}

}  // namespace

std::optional<std::string> GetEnvironmentValue(std::string_view name) {
  if (!ValidName(name)) return std::nullopt;
  return Lookup(name);
}

DWORD SetEnvironmentValue(std::string_view name, std::string_view value) {
  if (!ValidName(name) || value.find('\0') != std::string_view::npos) return ERROR_INVALID_PARAMETER;
  std::lock_guard<std::mutex> lock(EnvMutex());
  // Example: with "Path" and "PATH" in `environ` and `name` "path", names is {"Path", "PATH"} in
  // `environ` order, so PATH is unset and Path gets the value.
  std::vector<std::string> names = Spellings(name);
  // The variable keeps its existing spelling; other spellings (possible on this platform)
  // are folded into it.
  std::string keep = names.empty() ? std::string(name) : names[0];
  for (const std::string& n : names)
    if (n != keep) ::unsetenv(n.c_str());
  if (::setenv(keep.c_str(), std::string(value).c_str(), 1) != 0) return ErrorFromErrno(errno);
  return ERROR_SUCCESS;
}

DWORD DeleteEnvironmentValue(std::string_view name) {
  if (!ValidName(name)) return ERROR_INVALID_PARAMETER;
  std::lock_guard<std::mutex> lock(EnvMutex());
  // When the variable is missing, Spellings is empty and this still reports success.
  for (const std::string& n : Spellings(name)) ::unsetenv(n.c_str());
  return ERROR_SUCCESS;
}

std::string ExpandEnvironment(std::string_view text) {
  std::string out;
  size_t i = 0;
  while (i < text.size()) {
    if (text[i] != '%') {
      out += text[i++];
      continue;
    }
    size_t close = text.find('%', i + 1);
    if (close == std::string_view::npos) {
      out.append(text.substr(i));
      break;
    }
    std::string_view name = text.substr(i + 1, close - i - 1);
    // An empty name from "%%" is treated as unknown: "%" is emitted and the second "%" is scanned
    // next. For "%%" that one has no closing partner, so the output is "%%".
    std::optional<std::string> v = name.empty() ? std::nullopt : GetEnvironmentValue(name);
    if (v) {
      out += *v;
      i = close + 1;
    } else {
      // Unknown: keep "%NAME" and let the closing "%" start the next reference.
      out += '%';
      out.append(name);
      i = close;
    }
  }
  return out;
}

DWORD GetEnvironmentVariable(const char* name, char* buffer, DWORD size) {
  if (!name) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  std::optional<std::string> v = GetEnvironmentValue(name);
  if (!v) {
    SetLastError(ERROR_ENVVAR_NOT_FOUND);
    return 0;
  }
  // `size` <= length means there is no room for the terminator. "hello" with size 5 returns 6 and
  // copies nothing; a null buffer also gets the size needed.
  if (!buffer || size <= v->size()) {
    SetLastError(ERROR_SUCCESS);
    return DWORD(v->size() + 1);
  }
  std::memcpy(buffer, v->c_str(), v->size() + 1);
  SetLastError(ERROR_SUCCESS);
  return DWORD(v->size());
}

BOOL SetEnvironmentVariable(const char* name, const char* value) {
  // A null value deletes the variable; the resulting code becomes the last error, ERROR_SUCCESS
  // included.
  DWORD rc = !name ? ERROR_INVALID_PARAMETER : value ? SetEnvironmentValue(name, value) : DeleteEnvironmentValue(name);
  SetLastError(rc);
  return rc == ERROR_SUCCESS ? TRUE : FALSE;
}

DWORD ExpandEnvironmentStrings(const char* source, char* buffer, DWORD size) {
  if (!source) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  std::string s = ExpandEnvironment(source);
  // Copied only when the buffer holds the expansion and its terminator; the size needed is
  // returned either way.
  if (buffer && size > s.size()) std::memcpy(buffer, s.c_str(), s.size() + 1);
  SetLastError(ERROR_SUCCESS);
  return DWORD(s.size() + 1);
}

std::vector<std::string> EnvironmentBlock() {
  std::vector<std::string> out;
  bool haveComputerName = false;
  {
    std::lock_guard<std::mutex> lock(EnvMutex());
    for (char** e = environ; e && *e; ++e) {
      out.emplace_back(*e);
      // Only an entry whose name is COMPUTERNAME in any case counts, so a value that merely
      // contains the word does not suppress the added entry.
      haveComputerName = haveComputerName || EqualsNoCase(EntryName(*e), "COMPUTERNAME");
    }
  }
  if (!haveComputerName) out.push_back("COMPUTERNAME=" + LocalComputerName());
  // The stable sort keeps the `environ` order of entries whose names differ only in case.
  std::stable_sort(out.begin(), out.end(), [](const std::string& a, const std::string& b) {
    return CompareNoCase(EntryName(a.c_str()), EntryName(b.c_str())) < 0;
  });
  return out;
}

ScopedEnvironmentVariable::ScopedEnvironmentVariable(std::string name, std::optional<std::string> value)
    : m_name(std::move(name)) {
  {
    std::lock_guard<std::mutex> lock(EnvMutex());
    // Find runs under its own lock scope because SetEnvironmentValue and DeleteEnvironmentValue
    // take EnvMutex themselves, and std::mutex cannot be locked twice by one thread.
    m_old = Find(m_name);
  }
  if (value) SetEnvironmentValue(m_name, *value);
  else DeleteEnvironmentValue(m_name);
}

ScopedEnvironmentVariable::~ScopedEnvironmentVariable() {
  // An unset variable is deleted rather than set to empty, so the earlier absence is restored.
  // Result codes are ignored.
  if (m_old) SetEnvironmentValue(m_name, *m_old);
  else DeleteEnvironmentValue(m_name);
}

}  // namespace platform
