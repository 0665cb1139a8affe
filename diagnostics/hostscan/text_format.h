// printf into a string, for the report's lines (one line's worth: cut at 1,023 bytes).
//
//   std::string line = FormatText("\r\nCPUs: %d\r\n", 4);
#pragma once

#include <string>

std::string FormatText(const char* format, ...) __attribute__((format(printf, 1, 2)));
