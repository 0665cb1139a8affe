/*
 * Reads one console line into a fresh calloc buffer that the caller must free, with CR and LF
 * stripped. Unless allowEmpty is set, empty lines are refused with a message and the read is
 * repeated. End of input gives nullptr.
 */
#include <ctype.h>
#include <stdlib.h>
#include <string.h>

#include "diagnostics/uaterm/console_messages.h"
#include "diagnostics/uaterm/uaterm.h"
#include "runtime/yrs/ras1.h"
#include "runtime/yuq0/yuq0.h"

RAS1_UNIT("yuqprcin");

char* YUQP_RetrieveConsoleInput(int allowEmpty) {
  RAS1_ENTRY("YUQP_RetrieveConsoleInput");
  RAS1_ENTER();
  FILE* in = YUQP_ConsoleIn();
  for (;;) {
    char* line = static_cast<char*>(calloc(CONSOLE_LINE_SIZE, 1));
    if (!line) {
      RAS1_EXIT(0);
      return nullptr;
    }
    fflush(YUQP_ConsoleOut());
    if (!fgets(line, CONSOLE_LINE_SIZE, in)) {
      free(line);
      RAS1_LINE(RAS1_DETAIL, "end of console input");
      RAS1_EXIT(0);
      return nullptr;
    }
    // A line longer than the buffer is cut: the rest of it is read and dropped.
    size_t n = strlen(line);
    // A full buffer without a newline means the line was longer. The rest up to the newline is
    // consumed so the next read starts on a new line.
    if (n == CONSOLE_LINE_SIZE - 1 && line[n - 1] != '\n')
      for (int c; (c = fgetc(in)) != EOF && c != '\n';) {
      }
    YUQ0_RemoveCRandLF(line, YUQ0_REMOVE_CR_LF);
    if (*line || allowEmpty) {
      RAS1_EXIT(1);
      return line;
    }
    free(line);
    YUQP_ShowConsoleMessage(MSG_NOTHING_ENTERED, nullptr);
  }
}

// Any answer beginning with y or Y is yes. An empty line or end of input is no.
bool YUQP_ConsoleConfirmation() {
  char* line = YUQP_RetrieveConsoleInput(1);
  bool yes = line && toupper(static_cast<unsigned char>(line[0])) == 'Y';
  free(line);
  return yes;
}
