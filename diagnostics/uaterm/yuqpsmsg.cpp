#include <string.h>

#include "diagnostics/uaterm/console_tables.h"
#include "diagnostics/uaterm/uaterm.h"
#include "runtime/yrs/ras1.h"

RAS1_UNIT("yuqpsmsg");

std::string YUQP_ComposeConsoleMessage(int number, const char* parameter) {
  if (number < 0 || number >= MSG_COUNT) return {};
  std::string text = ConsoleMessageText[number];
  if (parameter) {
    // "$" at the front puts the parameter before the text (the "$" becomes the blank between
    // them); "#" ends a text and the parameter takes its place. A "$" or "#" inside the
    // parameter is text like any other.
    if (!text.empty() && text[0] == '$')
      text = std::string(parameter) + " " + text.substr(1);
    else if (size_t hash = text.find('#'); hash != std::string::npos)
      text = text.substr(0, hash) + parameter;
  }
  if (text.size() > CONSOLE_MESSAGE_SIZE - 1) text.resize(CONSOLE_MESSAGE_SIZE - 1);
  return text;
}

void YUQP_ShowConsoleMessage(int number, const char* parameter) {
  RAS1_ENTRY("YUQP_ShowConsoleMessage");
  RAS1_ENTER();
  if (number < 0 || number >= MSG_COUNT) {
    RAS1_LINE(RAS1_ERROR, "no console message %d", number);
    RAS1_EXIT_VOID();
    return;
  }
  std::string text = YUQP_ComposeConsoleMessage(number, parameter);
  RAS1_LINE(RAS1_DETAIL, "Console Message: %s", text.c_str());
  FILE* out = YUQP_ConsoleOut();
  fprintf(out, "%s\n", text.c_str());
  fflush(out);
  RAS1_EXIT_VOID();
}
