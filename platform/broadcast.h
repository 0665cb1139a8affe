// Messages sent to every top-level window of the computer. No other program's windows can be
// reached on this platform, so the computer root records each such message
// (<root>/broadcast.log) for whoever wants to know that the settings changed.
//
//   platform::RecordBroadcast(0x001A, "Environment");      // WM_SETTINGCHANGE
//   platform::RecordedBroadcasts();                         // {"0x001A Environment"}
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/wintypes.h"

namespace platform {

void RecordBroadcast(UINT message, std::string_view text);
// Oldest first, each "0x<message, 4 hex digits> <text>".
std::vector<std::string> RecordedBroadcasts();

}  // namespace platform
