/*
 * Turns console input into a command and its parameter, keeping state across calls through the
 * reference arguments. On the first call, the leading token is matched to a command word. If the
 * command needs a parameter and none followed, the call returns 0 with a prompt message. The next
 * call, with commandReceived still set, takes the line as that parameter. The result is 1 when the
 * command is complete, except that a complete SET returns 0 with MSG_TARGET_SET.
 */
#include <string.h>

#include "diagnostics/uaterm/console_messages.h"
#include "diagnostics/uaterm/internal/mask.h"
#include "diagnostics/uaterm/uaterm.h"
#include "platform/strings.h"
#include "runtime/yrs/ras1.h"

RAS1_UNIT("yuqpvcin");

namespace {

// The first blank-separated token at or after `from`; `end` gets where it stops.
std::string BlankToken(const std::string& text, size_t from, size_t* end) {
  // For an empty or all-blank rest, this gives "" and sets end to the text's size.
  size_t start = text.find_first_not_of(' ', from);
  if (start == std::string::npos) {
    if (end) *end = text.size();
    return {};
  }
  size_t stop = text.find(' ', start);
  if (stop == std::string::npos) stop = text.size();
  if (end) *end = stop;
  return text.substr(start, stop - start);
}

// The word the token begins, or CMD_NONE. "G" and "GE" begin two words and match none.
int MatchCommand(const std::string& token) {
  std::string upper = platform::ToUpper(token);
  if (upper.empty() || upper == "G" || upper == "GE") return CMD_NONE;
  for (int i = 0; i < CMD_COUNT; ++i) {
    size_t wordLength = strlen(ConsoleCommandWord[i]);
    // A case-insensitive prefix match: the first table word the token begins wins, and a token
    // longer than the word never matches.
    if (upper.size() <= wordLength && strncmp(ConsoleCommandWord[i], upper.c_str(), upper.size()) == 0) return i;
  }
  return CMD_NONE;
}

// Words the console sends itself: typed, they are no command.
bool ConsoleOnly(int command) {
  return command == CMD_GETPORT || command == CMD_CHECK || command == CMD_PING || command == CMD_ACCEPT;
}

}  // namespace

int YUQP_VerifyConsoleInput(const char* input, int& ConCmd, std::string& InputParm, int& commandReceived,
                            int& parmPresent, int& messageNumber) {
  RAS1_ENTRY("YUQP_VerifyConsoleInput");
  RAS1_ENTER();
  std::string text = input ? input : "";
  messageNumber = MSG_BLANK;

  std::string token;
  size_t tokenEnd = 0;
  // A quoted token runs to the closing quote, or to the line's end when there is none. Empty
  // quotes fall back to the line's first blank-separated token, quotes included.
  if (!text.empty() && text[0] == '\'') {
    size_t close = text.find('\'', 1);
    token = text.substr(1, close == std::string::npos ? std::string::npos : close - 1);
    tokenEnd = close == std::string::npos ? text.size() : close + 1;
    if (token.empty()) token = BlankToken(text, 0, &tokenEnd);
  } else if (commandReceived && ConCmd == CMD_GENERATE) {
    token = text;
    tokenEnd = text.size();
  } else {
    token = BlankToken(text, 0, &tokenEnd);
  }

  // On a continuation call, the token read above is itself the parameter.
  std::string parm = token;
  if (!commandReceived) {
    int command = MatchCommand(token);
    if (command == CMD_NONE || ConsoleOnly(command)) {
      messageNumber = MSG_COMMAND_INVALID;
      ConCmd = CMD_NONE;
      commandReceived = 0;
      InputParm.clear();
      parmPresent = 0;
      RAS1_LINE(RAS1_DETAIL, "invalid console command <%s>", uaterm_internal::MaskPassword(text).c_str());
      RAS1_EXIT(0);
      return 0;
    }
    ConCmd = command;
    commandReceived = 1;
    if (command == CMD_GENERATE) {
      size_t blank = text.find(' ', tokenEnd);
      // Only one blank after the command word is skipped. For "gen  a b", the parameter keeps its
      // leading blank: " a b".
      parm = tokenEnd < text.size() ? text.substr(tokenEnd + (blank == tokenEnd ? 1 : 0)) : "";
    } else {
      // Other commands take just the next token; the rest of the line is dropped.
      parm = BlankToken(text, tokenEnd, nullptr);
    }
  }

  int rc = 0;
  switch (ConCmd) {
    // These commands take no parameter and are complete at once.
    case CMD_LIST:
    case CMD_TRAPCNFG:
    case CMD_LOADCOMM:
    case CMD_LOADNAME:
      rc = 1;
      break;
    default:
      if (!parm.empty()) {
        InputParm = parm;
        parmPresent = 1;
        rc = 1;
      } else if (ConCmd == CMD_SHUTDOWN) {
        rc = 1;
      } else {
        messageNumber = ConCmd == CMD_SET        ? MSG_ENTER_TARGET
                        : ConCmd == CMD_LOADLIST ? MSG_ENTER_LIST_FILE
                        : ConCmd == CMD_VALIDATE ? MSG_ENTER_METAFILE
                        : ConCmd == CMD_GENERATE ? MSG_ENTER_ODBC_SOURCE
                                                 : MSG_ENTER_NAME;
      }
  }
  if (rc && ConCmd == CMD_SET) {
    messageNumber = MSG_TARGET_SET;
    rc = 0;
  } else if (rc) {
    messageNumber = MSG_INPUT_ACCEPTED;
  }
  RAS1_LINE(RAS1_DETAIL, "command %d parameter <%s> complete %d message %d", ConCmd,
            uaterm_internal::MaskPassword(InputParm).c_str(), rc, messageNumber);
  RAS1_EXIT(rc);
  return rc;
}
