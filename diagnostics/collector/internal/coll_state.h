// Process-wide state of the collector library, shared by its modules.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "diagnostics/collector/collector.h"
#include "platform/file.h"

namespace coll_internal {

struct LogState {
  char path[kCollPathMax] = "";  // message file path, empty until first built
  std::unique_ptr<platform::File> file;
  uint16_t open_failures = 0;
  int32_t backups = -1;     // until COLL_NUMOUTBAK is read
  int32_t wrap_limit = -1;  // until COLL_WRAPLINES is read
  int32_t wrap_long = 0;
  int32_t wrap_short = 0;
  std::string console_prefix;
  uint16_t zero_fill = 0xFFFF;  // until COLL_ZEROMEM is read
  bool settings_loaded_once = false;
  bool dirs_computed = false;
  char* current_dir = nullptr;
  char* temp_dir = nullptr;
  // Blocks that live as long as the process: the texts of loaded settings records and the
  // environment entries of coll_setenv, whose values callers hold.
  std::vector<void*> lasting;
  // The last list of coll_expand_args.
  char** expanded = nullptr;
  // The fields of the loaded settings the message file path is built from.
  std::string out_dir, host_name, version, server_id;
};

LogState& State();
// Starts the process-wide state and the debug switches afresh, as in a new process (tests).
void ResetState();

// True for the names whose values are never shown (PASSWORD or PSWD in any case).
bool IsSecretName(const char* name);
constexpr const char* kMasked = "********";

// Splits an argument file's text in place into its words (pointers into the text).
void SplitWords(char* text, std::vector<char*>& words);

}  // namespace coll_internal
