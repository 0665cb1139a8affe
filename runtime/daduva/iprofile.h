// Profile: an ini-style file of applications (sections) holding keys with text values, on
// the platform's profile functions (names compare without regard to case, other lines stay
// as they are, every change replaces the file atomically).
//
//   IProfile prof("C:\\portal\\pkg.ini");
//   prof.setDefaultApplication("Packages");
//   if (prof.hasKey("Count")) n = prof.integerValue("Count");
//   prof.setValue("Count", 3L);
//
// A null application means the default one. Errors raise IAccessError.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "runtime/daduva/iexception.h"

class IProfile {
 public:
  // Raises IAccessError for an empty name or a path that is not a file.
  explicit IProfile(const char* fileName);
  virtual ~IProfile();
  IProfile(const IProfile&) = delete;
  IProfile& operator=(const IProfile&) = delete;

  const std::string& fileName() const { return m_fileName; }
  void setDefaultApplication(const char* application) { m_default = application ? application : ""; }
  const std::string& defaultApplication() const { return m_default; }

  bool hasKey(const char* key, const char* application = nullptr) const;
  // The value as a text; raises IAccessError when the key is missing.
  std::string textValue(const char* key, const char* application = nullptr) const;
  // Leading blanks, a sign and decimal digits; a value that is no number reads as 0.
  long integerValue(const char* key, const char* application = nullptr) const;

  void setValue(const char* key, const char* value, const char* application = nullptr);
  void setValue(const char* key, long value, const char* application = nullptr);
  void deleteApplication(const char* application = nullptr);
  // Replaces the application's keys with `entries` in one rewrite of the file.
  void replaceApplication(const std::vector<std::pair<std::string, std::string>>& entries,
                          const char* application = nullptr);

 private:
  std::string application(const char* given) const;

  std::string m_fileName;
  std::string m_default;
};
