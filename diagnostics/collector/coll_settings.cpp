// The settings record, its loader and the debug switches.
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <new>

#include "diagnostics/collector/collector.h"
#include "diagnostics/collector/internal/coll_state.h"

namespace coll_internal {

LogState& State() {
  // Every file in the collector shares this single state object.
  static LogState* s = new LogState;  // messages may be written from static destructors
  return *s;
}

// Frees the buffers that the state holds as raw allocations, including every kept block. It then
// rebuilds the state in place, so references already returned by State() stay valid, and resets
// the debug switches.
void ResetState() {
  LogState& s = State();
  std::free(s.current_dir);
  std::free(s.temp_dir);
  for (void* b : s.lasting) std::free(b);
  std::free(s.expanded);
  s.~LogState();
  new (&s) LogState;
  coll_debug() = CollDebug{};
}

// Case-insensitive substring match, so "db_Password" and "COLL_PSWD" are both treated as secret.
bool IsSecretName(const char* name) {
  if (!name) return false;
  std::string upper;
  for (const char* p = name; *p; ++p) upper.push_back(char(std::toupper(static_cast<unsigned char>(*p))));
  return upper.find("PASSWORD") != std::string::npos || upper.find("PSWD") != std::string::npos;
}

}  // namespace coll_internal

using coll_internal::State;

CollDebug& coll_debug() {
  static CollDebug d;
  return d;
}

// An optional leading '-' is skipped. The next character is consumed whatever it is, and 'd' turns
// on both debug_on flags. Each later character sets one slot: letters after 'c' (case-insensitive)
// give c - 0x63, so 'd' gives 1 and 'e' gives 2, and any other character gives 0. Slots past the
// end of the text become 0. For example, "-dde" sets slot 0 to 1 and slot 1 to 2.
void coll_set_debug(const char* text) {
  if (!text) return;
  CollDebug& d = coll_debug();
  const char* p = text;
  if (*p == '-') ++p;
  if (*p == 'd') d.debug_on = d.debug_on2 = 1;
  if (*p) ++p;
  for (int slot = 0; slot < kCollDebugSlots; ++slot) {
    if (!*p) {
      d.debug_levels[slot] = 0;
      continue;
    }
    int c = std::tolower(static_cast<unsigned char>(*p++));
    d.debug_levels[slot] = int16_t(c > 'c' ? c - 0x63 : 0);
  }
}

namespace {

// The record's texts live as long as the process.
char* Keep(char* text) {
  if (text) State().lasting.push_back(text);
  return text;
}

// Fills `field` from `name` while it is empty.
void Fill(char*& field, const char* name, int32_t mode, const char* fallback = nullptr) {
  if (!field) field = Keep(coll_getenv(name, mode, fallback));
}

// Joins a and b with a backslash: "C:\\tmp" and "joe" give "C:\\tmp\\joe" in la + lb + 2 bytes.
char* Joined(const char* a, const char* b) {
  size_t la = std::strlen(a), lb = std::strlen(b);
  char* out = static_cast<char*>(coll_malloc(la + lb + 2, __FILE__, __LINE__, "prefix"));
  std::memcpy(out, a, la);
  out[la] = '\\';
  std::memcpy(out + la + 1, b, lb + 1);
  return out;
}

}  // namespace

// COLL_DEBUG and the directories are read once per state. The fields are then filled in order,
// because later defaults read earlier fields. The path parts are finally copied into the state for
// coll_outfile_path. The function always returns 1.
int coll_load_settings(CollSettings* s) {
  auto& st = State();
  if (!st.settings_loaded_once) {
    st.settings_loaded_once = true;
    if (char* debug = coll_getenv("COLL_DEBUG", kCollEnvSilent, nullptr)) {
      coll_set_debug(debug);
      coll_free(debug, __FILE__, __LINE__, "debug");
    }
  }
  if (!st.dirs_computed) {
    st.dirs_computed = true;
    st.current_dir = coll_shell_command("cd");
    st.temp_dir = coll_getenv("TEMP", kCollEnvSilent, nullptr);
    // Without TEMP, the system drive's root stands in as the temporary folder.
    if (!st.temp_dir) st.temp_dir = coll_shell_command("echo %SystemDrive%\\");
  }
  const char* cwd = st.current_dir ? st.current_dir : "";

  Fill(s->user_name, "USERNAME", kCollEnvSilent, "sys");
  // The home folders default to the current directory read above.
  Fill(s->home, "COLL_HOME", kCollEnvQuiet, cwd);
  Fill(s->ctl_home, "COLL_CTL_HOME", kCollEnvQuiet, cwd);
  Fill(s->bin_path, "COLL_BINPATH", kCollEnvQuiet);
  Fill(s->host_name, "COLL_HOSTNAME", kCollEnvQuiet);
  Fill(s->host_name, "COMPUTERNAME", kCollEnvSilent);
  Fill(s->server_id, "COLL_SERVERID", kCollEnvQuiet);
  Fill(s->logon, "COLL_LOGON", kCollEnvQuiet);
  Fill(s->logon, "COLL_LOGONID", kCollEnvSilent);
  Fill(s->password, "COLL_PASSWORD", kCollEnvQuiet);
  Fill(s->version, "COLL_VERSION", kCollEnvQuiet);
  Fill(s->version, "COLL_VERSION_HOME", kCollEnvSilent, "yqb");
  const char* user = s->user_name ? s->user_name : "";
  Fill(s->prefix, "COLL_PREFIX", kCollEnvQuiet);
  if (!s->prefix) {
    if (char* logdir = coll_getenv("YQBLOGDIR", kCollEnvSilent, nullptr)) {
      s->prefix = Keep(Joined(logdir, user));
      coll_free(logdir, __FILE__, __LINE__, "logdir");
    } else {
      s->prefix = Keep(Joined(st.temp_dir ? st.temp_dir : "", user));
    }
  }
  Fill(s->prefix_local, "COLL_PREFIX_LOCAL", kCollEnvQuiet);
  if (!s->prefix_local) s->prefix_local = Keep(coll_strdup(s->prefix));
  Fill(s->out_dir, "COLL_OUT", kCollEnvQuiet);
  if (!s->out_dir) {
    // When prefix_local is just a copy of prefix, output goes to home; otherwise it goes to
    // prefix_local.
    bool same = std::strcmp(s->prefix_local, s->prefix) == 0;
    s->out_dir = Keep(coll_strdup(same ? s->home : s->prefix_local));
  }
  Fill(s->error_log, "COLL_ERRORLOG", kCollEnvQuiet);
  Fill(s->db_version, "COLL_DBVERSION", kCollEnvQuiet);
  // 0 means not yet set, so a field the caller preset keeps its value.
  if (s->max_read_errorlog == 0) {
    if (char* v = coll_getenv("MAXREADSZ_ERRORLOG", kCollEnvSilent, nullptr)) {
      s->max_read_errorlog = int32_t(std::strtol(v, nullptr, 10));
      coll_free(v, __FILE__, __LINE__, "v");
    } else {
      s->max_read_errorlog = kCollDefaultMaxReadErrorlog;
      // The missing-value notice appears only while the context debug slot is on.
      if (coll_debug().debug_levels[kCollDebugContext])
        coll_log_message(nullptr, __FILE__, __LINE__, "t", "uen0021", "'%s' not set, using default of %d\n",
                         "MAXREADSZ_ERRORLOG", kCollDefaultMaxReadErrorlog);
    }
  }
  Fill(s->use_shm, "COLL_USESHM", kCollEnvQuiet);
  Fill(s->db_home, "COLL_DBHOME", kCollEnvQuiet);
  if (s->no_signals == 0) {
    if (char* v = coll_getenv("COLL_NOSIGNALS", kCollEnvQuiet, nullptr)) {
      s->no_signals = int16_t(std::strtol(v, nullptr, 10));
      coll_free(v, __FILE__, __LINE__, "v");
    }
  }
  Fill(s->no_sec, "COLL_NOSEC", kCollEnvQuiet);
  // The configuration folder defaults to ctl_home, which was filled earlier.
  Fill(s->cfg_dir, "YQBCFGDIR", kCollEnvQuiet, s->ctl_home);

  // coll_outfile_path builds the message file's path from these copies.
  st.out_dir = s->out_dir ? s->out_dir : "";
  st.host_name = s->host_name ? s->host_name : "";
  st.version = s->version ? s->version : "";
  st.server_id = s->server_id ? s->server_id : "";
  return 1;
}
