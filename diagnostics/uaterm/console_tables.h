// The console's message texts by number ("#" and "$" mark where a parameter goes).
#pragma once

#include "diagnostics/uaterm/console_messages.h"

extern const char* const ConsoleMessageText[MSG_COUNT];
