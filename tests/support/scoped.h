// Scoped guards for process-wide state a test changes: an environment variable, or any
// override variable, put back as it was when the guard ends.
//
//   vxtest::ScopedEnv trace("YRS_RAS1", "ERROR");
//   vxtest::ScopedEnvironment only({{"TZ", "UTC0"}});   // nothing else set
//   vxtest::ScopedValue<int> retries(g_nRetries, 0);
#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace vxtest {

// The whole process environment replaced by the given variables for the guard's life; the old
// one comes back afterwards (reports that list the environment compare against a fixture).
class ScopedEnvironment {
 public:
  explicit ScopedEnvironment(const std::vector<std::pair<std::string, std::string>>& variables);
  ~ScopedEnvironment();
  ScopedEnvironment(const ScopedEnvironment&) = delete;
  ScopedEnvironment& operator=(const ScopedEnvironment&) = delete;

 private:
  std::vector<std::string> m_saved;
};

class ScopedEnv {
 public:
  // Sets `name` to `value`; a null `value` removes it for the guard's life.
  ScopedEnv(std::string name, const char* value);
  ~ScopedEnv();
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

 private:
  std::string m_name;
  std::optional<std::string> m_old;
};

template <typename T>
class ScopedValue {
 public:
  ScopedValue(T& target, T value) : m_target(target), m_old(std::move(target)) { m_target = std::move(value); }
  ~ScopedValue() { m_target = std::move(m_old); }
  ScopedValue(const ScopedValue&) = delete;
  ScopedValue& operator=(const ScopedValue&) = delete;

 private:
  T& m_target;
  T m_old;
};

}  // namespace vxtest
