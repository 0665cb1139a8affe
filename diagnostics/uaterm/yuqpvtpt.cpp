/*
 * Reads the transport letter case-insensitively, so "rpc" gives 'R'. Null, empty or any other text
 * gives 'I'.
 */
#include <ctype.h>

#include "diagnostics/uaterm/uaterm.h"
#include "runtime/yrs/ras1.h"

RAS1_UNIT("yuqpvtpt");

char YUQP_ValidateTransportType(const char* text) {
  RAS1_ENTRY("YUQP_ValidateTransportType");
  RAS1_ENTER();
  char type = 'I';
  if (text && *text) {
    char c = char(toupper(static_cast<unsigned char>(*text)));
    if (c == 'I' || c == 'R') type = c;
  }
  RAS1_EXIT(type);
  return type;
}
