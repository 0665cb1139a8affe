/*
 * Implements IProfile on the platform profile functions, addressing every read and write by file
 * name and application. Each access resolves its application through application(), which falls
 * back to the default application and raises when none is set. Failures raise IAccessError; write
 * failures carry the Windows error code in the text.
 */
#include "runtime/daduva/iprofile.h"

#include <cerrno>
#include <cstdlib>
#include <filesystem>

#include "platform/errors.h"
#include "platform/path.h"
#include "platform/profile.h"
#include "platform/strings.h"

namespace {

// Appends GetLastError, so callers set the last error before raising.
[[noreturn]] void Raise(const std::string& what, const std::string& file) {
  throw IAccessError("profile " + file + ": " + what + " (error " + std::to_string(GetLastError()) + ")");
}

}  // namespace

IProfile::IProfile(const char* fileName) : m_fileName(fileName ? fileName : "") {
  if (m_fileName.empty()) throw IAccessError("profile: no file name");
  std::error_code ec;
  auto native = platform::ResolvePath(m_fileName);
  // A path that does not exist yet is accepted; only an existing non-file such as a folder is
  // refused.
  if (std::filesystem::exists(native, ec) && !std::filesystem::is_regular_file(native, ec))
    throw IAccessError("profile " + m_fileName + ": not a file");
}

IProfile::~IProfile() = default;

std::string IProfile::application(const char* given) const {
  // Only null selects the default; an empty given name raises just like an empty default.
  std::string app = given ? std::string(given) : m_default;
  if (app.empty()) throw IAccessError("profile " + m_fileName + ": no application name");
  return app;
}

bool IProfile::hasKey(const char* key, const char* app) const {
  if (!key) return false;
  // Enumerates the application's keys so the check ignores case, as the profile functions do.
  for (const std::string& k : platform::ProfileKeys(m_fileName, application(app)))
    if (platform::EqualsNoCase(k, key)) return true;
  return false;
}

std::string IProfile::textValue(const char* key, const char* app) const {
  if (!hasKey(key, app))
    throw IAccessError("profile " + m_fileName + ": no key " + (key ? key : "") + " in " + application(app));
  return platform::ProfileString(m_fileName, application(app), key);
}

long IProfile::integerValue(const char* key, const char* app) const {
  std::string v = textValue(key, app);
  errno = 0;
  // "abc" parses as 0, and an out-of-range value such as "99999999999999999999" also yields 0
  // instead of the clamped result.
  long n = std::strtol(v.c_str(), nullptr, 10);
  return errno == ERANGE ? 0 : n;
}

void IProfile::setValue(const char* key, const char* value, const char* app) {
  if (!key || !*key) throw IAccessError("profile " + m_fileName + ": no key name");
  DWORD rc = platform::SetProfileString(m_fileName, application(app), key, value ? value : "");
  if (rc != ERROR_SUCCESS) {
    // Stores the returned code as the last error so Raise reports it.
    SetLastError(rc);
    Raise("cannot write", m_fileName);
  }
}

void IProfile::setValue(const char* key, long value, const char* app) {
  setValue(key, std::to_string(value).c_str(), app);
}

void IProfile::deleteApplication(const char* app) {
  // A null key deletes the whole application section.
  if (!platform::WritePrivateProfileString(application(app).c_str(), nullptr, nullptr, m_fileName.c_str()))
    Raise("cannot write", m_fileName);
}

void IProfile::replaceApplication(const std::vector<std::pair<std::string, std::string>>& entries,
                                  const char* app) {
  // Builds "k=v\0" entries followed by one extra NUL: {{"Count","1"}} becomes "Count=1\0\0".
  std::string list;
  for (const auto& [k, v] : entries) {
    list += k + "=" + v;
    list.push_back('\0');
  }
  list.push_back('\0');
  if (!platform::WritePrivateProfileSection(application(app).c_str(), list.c_str(), m_fileName.c_str()))
    Raise("cannot write", m_fileName);
}
