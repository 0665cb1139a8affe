#include "tests/support/scoped.h"

#include <stdlib.h>

extern char** environ;

namespace vxtest {

ScopedEnvironment::ScopedEnvironment(const std::vector<std::pair<std::string, std::string>>& variables) {
  for (char** e = environ; *e; ++e) m_saved.emplace_back(*e);
  for (const std::string& entry : m_saved) ::unsetenv(entry.substr(0, entry.find('=')).c_str());
  for (const auto& [name, value] : variables) ::setenv(name.c_str(), value.c_str(), 1);
}

ScopedEnvironment::~ScopedEnvironment() {
  std::vector<std::string> now;
  for (char** e = environ; *e; ++e) now.emplace_back(*e);
  for (const std::string& entry : now) ::unsetenv(entry.substr(0, entry.find('=')).c_str());
  for (const std::string& entry : m_saved) {
    size_t eq = entry.find('=');
    ::setenv(entry.substr(0, eq).c_str(), entry.substr(eq + 1).c_str(), 1);
  }
}

ScopedEnv::ScopedEnv(std::string name, const char* value) : m_name(std::move(name)) {
  if (const char* old = getenv(m_name.c_str())) m_old = old;
  if (value)
    setenv(m_name.c_str(), value, 1);
  else
    unsetenv(m_name.c_str());
}

ScopedEnv::~ScopedEnv() {
  if (m_old)
    setenv(m_name.c_str(), m_old->c_str(), 1);
  else
    unsetenv(m_name.c_str());
}

}  // namespace vxtest
