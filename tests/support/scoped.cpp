#include "tests/support/scoped.h"

#include <stdlib.h>

#include "platform/environment.h"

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

// Through the platform's environment calls: they share one lock with every reader of the
// environment, so a thread of the code under test never reads it while it is being changed.
ScopedEnv::ScopedEnv(std::string name, const char* value) : m_name(std::move(name)) {
  m_old = platform::GetEnvironmentValue(m_name);
  if (value)
    platform::SetEnvironmentValue(m_name, value);
  else
    platform::DeleteEnvironmentValue(m_name);
}

ScopedEnv::~ScopedEnv() {
  if (m_old)
    platform::SetEnvironmentValue(m_name, *m_old);
  else
    platform::DeleteEnvironmentValue(m_name);
}

}  // namespace vxtest
