// Environment reading and writing with the library's messages and trace lines.
#include <cstring>
#include <string>

#include "diagnostics/collector/collector.h"
#include "diagnostics/collector/internal/coll_state.h"
#include "platform/environment.h"

using coll_internal::IsSecretName;
using coll_internal::kMasked;

// Returns a fresh copy of the variable's value, or of default_value when the variable is unset or
// empty and the default is non-empty, else nullptr. kCollEnvReport logs why the value was missing,
// and kCollEnvStore also writes the default into the environment.
char* coll_getenv(const char* name, int32_t mode, const char* default_value) {
  if (!name) return nullptr;
  const bool hasDefault = default_value && *default_value;
  // A missing variable is logged as information when a default will stand in for it, and as a
  // warning otherwise.
  const char* options = hasDefault ? "i" : "w";
  const bool secret = IsSecretName(name);
  char* result = nullptr;
  std::optional<std::string> value = platform::GetEnvironmentValue(name);
  // A set but empty variable falls back like an unset one, but is reported with its own id
  // (uen0010 rather than uen0015).
  if (value && !value->empty()) {
    result = coll_strdup(value->c_str());
  } else {
    if (mode == kCollEnvReport) {
      if (value) coll_log_message(nullptr, __FILE__, __LINE__, options, "uen0010",
                                  "Environment variable \"%s\" is not available\n", name);
      else coll_log_message(nullptr, __FILE__, __LINE__, options, "uen0015", "Environment variable \"%s\" not set\n",
                            name);
    }
    if (hasDefault) {
      if (mode == kCollEnvReport)
        coll_log_message(nullptr, __FILE__, __LINE__, "i", "uen0020", "Using default of %s\n",
                         secret ? kMasked : default_value);
      // In store mode the returned pointer is the value part of the "name=value" entry that
      // coll_setenv keeps; in the other modes it is a new copy of the default.
      result = mode == kCollEnvStore ? coll_setenv(name, default_value) : coll_strdup(default_value);
    }
  }
  // The trace is written only in modes other than silent and report, and only while the
  // environment debug slot is on. Secret names print kMasked in place of the value.
  if (coll_debug().debug_levels[kCollDebugEnv] && mode != kCollEnvSilent && mode != kCollEnvReport) {
    if (result) coll_log_message(nullptr, __FILE__, __LINE__, "t", "uen0025", "Env var %s=%s.\n", name,
                                 secret ? kMasked : result);
    else coll_log_message(nullptr, __FILE__, __LINE__, "t", "uen0026", "Env var %s was not set.\n", name);
  }
  return result;
}

// Builds "name=value" in one block of ln + lv + 2 bytes (for example "A" and "bc" give 5 bytes,
// "A=bc" plus terminator) and returns a pointer just past the '='. Returns nullptr when either
// argument is null or the platform refuses the value.
char* coll_setenv(const char* name, const char* value) {
  if (!name || !value) return nullptr;
  size_t ln = std::strlen(name), lv = std::strlen(value);
  // The entry stays allocated for the life of the process: callers hold its value.
  char* entry = static_cast<char*>(coll_malloc(ln + lv + 2, __FILE__, __LINE__, "entry"));
  std::memcpy(entry, name, ln);
  entry[ln] = '=';
  std::memcpy(entry + ln + 1, value, lv + 1);
  // Both log lines below print this masked form, so a secret value never reaches the log.
  std::string shown = IsSecretName(name) ? std::string(name) + "=" + kMasked : std::string(entry);
  if (platform::SetEnvironmentValue(name, value) != 0) {
    coll_log_message(nullptr, __FILE__, __LINE__, "e", "uen0045", "Environment variable \"%s\" could not be set.",
                     shown.c_str());
    // Nothing refers to the entry after a failure, so it is released here.
    coll_free(entry, __FILE__, __LINE__, "entry");
    return nullptr;
  }
  if (coll_debug().debug_levels[kCollDebugGeneral])
    coll_log_message(nullptr, __FILE__, __LINE__, "t", "uen0046", "Set environment variable \"%s\".", shown.c_str());
  // Kept blocks are released only by ResetState.
  coll_internal::State().lasting.push_back(entry);
  return entry + ln + 1;
}
