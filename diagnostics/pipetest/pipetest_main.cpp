// pipetest: asks a running data collector for the rows of the cursors named on the command
// line, from several threads, over the transport COLL_USESHM chooses, and prints them.
#include <cstdio>

#include "diagnostics/collector/collector.h"
#include "diagnostics/pipetest/pipe_exchange.h"
#include "diagnostics/pipetest/pipe_prims.h"
#include "diagnostics/pipetest/probe.h"
#include "diagnostics/pipetest/shm_area.h"
#include "diagnostics/pipetest/yqbcomm.h"

namespace {
constexpr int kExitOk = 0;
constexpr int kExitUsage = 1;
}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::printf("Must specifiy one or more cursor names.\n");
    std::printf("\n");
    PrintProbeUsage();
    return kExitUsage;
  }
  probe_mode = 1;
  int code = kExitOk;
  {
    ProbeContext context;
    if (ParseProbeOptions(context, argc, argv) != 0) {
      code = kExitUsage;
    } else {
      CollSettings& settings = comm_settings();
      init_shm(settings.server_id, settings.ctl_home);
      context.anchor = static_cast<ipc_anchor*>(YQBCOMM("init", nullptr, nullptr));
      if (!context.anchor) {
        std::printf("Unable to initialize communications environment\n");
        code = kExitUsage;
      } else {
        RunProbeThreads(context);
        // Released, so the requester pipe of this run does not stay behind in the pipe folder.
        YQBCOMM("term", context.anchor, nullptr);
      }
      release_shm();
    }
  }
  std::fflush(stdout);
  return code;
}
