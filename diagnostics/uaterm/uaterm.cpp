// The console's main routine: read and verify one command, then run it locally or send it to
// a data provider and report the reply.
#include <ctype.h>
#include <stdlib.h>
#include <string.h>

#include <string>
#include <vector>

#include "diagnostics/uaterm/console_messages.h"
#include "diagnostics/uaterm/internal/mask.h"
#include "diagnostics/uaterm/internal/replies.h"
#include "diagnostics/uaterm/uaterm.h"
#include "runtime/yrs/ras1.h"
#include "runtime/yuq0/yuq0.h"
#include "runtime/yuqp/yuqp.h"

RAS1_UNIT("uaterm");

namespace {

constexpr const char* kUsage[] = {
    "Usage:",
    "       uaterm Delete   [metafile name | application name]",
    "               Import   [metafile name | application name]",
    "               Refresh  [metafile name | application name]",
    "               Show     [metafile name | application name]",
    "               Unpack   [metafile name]",
    "               Validate [metafile name]",
    "               Generate [ODBC source name user= pswd=]",
    "               List",
    "               LoadComm",
    "               LoadName",
    "               LoadList [List file name]",
    "               Trapcnfg",
    "               Set       Target DP name",
    "               SHUTdown [Immed]",
};

// Holds the parse state that YUQP_VerifyConsoleInput fills in through its reference parameters.
// The same object is reused across calls, so each later Verify call sees what the earlier ones
// left, such as a command word from one input and its parameter from the next.
struct InputState {
  int ConCmd = CMD_NONE;
  std::string InputParm;
  int commandReceived = 0;
  int parmPresent = 0;
  int messageNumber = MSG_BLANK;

  int Verify(const char* text) {
    return YUQP_VerifyConsoleInput(text, ConCmd, InputParm, commandReceived, parmPresent, messageNumber);
  }
  // Returns null when no parameter was given, so a console message is shown without parameter text
  // rather than with an empty one.
  const char* Parm() const { return parmPresent ? InputParm.c_str() : nullptr; }
  // Resets every field to its default so that, after a SET has been consumed, the next input is
  // parsed as a new command.
  void Clear() { *this = InputState(); }
};

// Splits on any of the delimiter characters. Runs of delimiters produce no empty tokens, and null
// text gives an empty vector. For example, "0 a;b" split on " ;" gives "0", "a", "b".
std::vector<std::string> Tokens(const char* text, const char* delimiters) {
  std::vector<std::string> out;
  // strtok writes terminators into the string it scans, so it works on this copy and the caller's
  // text stays unchanged.
  std::string copy = text ? text : "";
  for (char* t = strtok(copy.data(), delimiters); t; t = strtok(nullptr, delimiters)) out.push_back(t);
  return out;
}

// True for "Immed" or "i" in either case, false for empty text; this lets SHUTDOWN Immed skip
// selection and confirmation.
bool BeginsWithI(const std::string& text) { return !text.empty() && toupper(static_cast<unsigned char>(text[0])) == 'I'; }

// The GENERATE parameter from the command line: the parameter and the further arguments joined
// by blanks; a single quote closes the text (at the last argument) or becomes a blank.
std::string GenerateParms(const std::string& parm, int argc, char** argv, int firstExtra) {
  // Trace with parm "src", then "user=a" and "pswd=b'": after "user=a" the text is "src user=a "
  // (a blank is added because more arguments follow); the final argument adds "pswd=b'", and the
  // quote found there cuts the text to "src user=a pswd=b".
  std::string text = parm + " ";
  for (int i = firstExtra; i < argc; ++i) {
    text += argv[i];
    bool more = i + 1 < argc;
    size_t quote = text.find('\'');
    if (quote != std::string::npos) {
      if (more)
        text[quote] = ' ';
      else
        text.resize(quote);
    } else if (more) {
      text += ' ';
    }
    // The length cap is applied after every argument, so the result never exceeds
    // GENERATE_PARMS_SIZE - 1 characters.
    if (text.size() > GENERATE_PARMS_SIZE - 1) text.resize(GENERATE_PARMS_SIZE - 1);
  }
  return text;
}

// Carries out one command's exchange with the providers. Run sends the buffer and reads the reply
// into the same buffer. Reply interprets the status and may queue a follow-up command through
// Send, which makes Run loop again. The buffer is owned here and freed by the destructor.
class ProviderExchange {
 public:
  // Copies the command and parameter at construction, so later changes to the InputState do not
  // affect an exchange already in progress.
  ProviderExchange(DPSB& dpsb, const InputState& in, bool noConfirm)
      : m_dpsb(dpsb), m_command(in.ConCmd), m_parm(in.InputParm), m_hasParm(in.parmPresent), m_noConfirm(noConfirm) {}
  ~ProviderExchange() { free(m_buffer); }

  int Run();

 private:
  // Builds "WORD parameter", truncated so that a terminator still fits. It first zeroes m_length
  // bytes so that no tail of a longer earlier reply survives after the new text.
  void SetText(int word) {
    std::string text = ConsoleCommandWord[word];
    if (m_hasParm) text += " " + m_parm;
    if (text.size() > CONSOLE_BUFFER_SIZE - 1) text.resize(CONSOLE_BUFFER_SIZE - 1);
    memset(m_buffer, 0, m_length);
    memcpy(m_buffer, text.c_str(), text.size());
  }
  // Queues a follow-up round. The wait is replaced only when a nonzero value is given, so
  // Send(CMD_ACCEPT) keeps whatever wait the previous round used.
  void Send(int word, int wait = 0) {
    SetText(word);
    if (wait) m_wait = wait;
    m_again = true;
  }
  void Show(int message, const char* parm = nullptr) { YUQP_ShowConsoleMessage(message, parm); }
  bool Confirm() { return YUQP_ConsoleConfirmation(); }
  void Reply(int status, const std::string& statusToken);

  DPSB& m_dpsb;
  int m_command;
  std::string m_parm;
  bool m_hasParm;
  bool m_noConfirm;
  // Serves as both the outgoing command text and the incoming reply; it is passed by reference to
  // the send routine.
  char* m_buffer = nullptr;
  size_t m_length = CONSOLE_BUFFER_SIZE;
  int m_wait = 0;
  bool m_again = false;
  // Set when the user declines an imported definition and a DELETE is sent to remove it, so the
  // following status 0 is reported as a cancellation rather than a success.
  bool m_removalSent = false;
};

int ProviderExchange::Run() {
  RAS1_ENTRY("ProviderExchange");
  // On failure, the port shown is derived here: for example, a product offset of "3" gives 7703,
  // but YUQP_DPCONSOLE_PORT=8000 overrides it to 8000. The port is used only for the message and
  // the trace line.
  if (!YUQP_InitializeConsoleTransportInterface(&m_dpsb)) {
    int port = CONSOLE_BASE_PORT + atoi(YUQ0_QueryProductSpec(YUQ0_SPEC_CONSOLE_PORT_OFFSET) ?: "0");
    if (const char* p = YUQ0_GetEnv("YUQP_DPCONSOLE_PORT", 0); p && *p) port = atoi(p);
    const char* host = m_dpsb.targetHost ? m_dpsb.targetHost : YUQ0_LocalHostNameString();
    char where[CONSOLE_MESSAGE_SIZE];
    snprintf(where, sizeof where, "%s[%d]", host, port);
    Show(MSG_DP_NOT_ACTIVE, where);
    RAS1_LINE(RAS1_ERROR,
              "Failed to initialize command line interface to console port %d. Target DP may be inactive.\n", port);
    return 0;
  }
  m_buffer = static_cast<char*>(calloc(m_length, 1));
  if (!m_buffer) return 0;
  // DELETE, IMPORT and REFRESH first send CHECK with the same parameter; the status of that reply
  // decides which real command Reply queues.
  bool check = m_command == CMD_DELETE || m_command == CMD_IMPORT || m_command == CMD_REFRESH;
  SetText(check ? CMD_CHECK : m_command);

  // An immediate shutdown targets slot 0, meaning every known provider, and skips both the
  // selection prompt and the confirmation.
  bool immediate = m_command == CMD_SHUTDOWN && BeginsWithI(m_parm);
  // With zero or one known provider there is nothing to choose, so CurrDP is left as it is.
  if (m_dpsb.numDP > 1) {
    if (immediate) {
      m_dpsb.CurrDP = 0;
    } else {
      YUQP_SetTargetDP(&m_dpsb, m_command);
      if (m_dpsb.CurrDP < 0) return 0;  // no choice was made
    }
  }
  if (m_command == CMD_SHUTDOWN && !immediate) {
    Show(MSG_CONFIRM_SHUTDOWN);
    if (!Confirm()) {
      Show(MSG_SHUTDOWN_CANCELLED);
      return 0;
    }
  }

  do {
    m_again = false;
    // A failed or timed-out round ends the loop; LIST gives no message in that case.
    if (!YUQP_SendReceiveDPcommand(&m_dpsb, m_buffer, int(m_length), m_wait, m_command)) {
      if (m_command != CMD_LIST) Show(MSG_TIMED_OUT);
      break;
    }
    // Grows the recorded length to cover the reply plus its terminator, so the next SetText clears
    // the whole reply.
    m_length = std::max(m_length, strlen(m_buffer) + 1);
    std::vector<std::string> t = Tokens(m_buffer, " ");
    std::string status = t.empty() ? "" : t[0];
    // Status 7 means a command is still in progress, and its second token is that command's
    // number. For example, "7 3" shows ConsoleCommandWord[3], while "7 x" or an out-of-range
    // number shows the raw token.
    if (status == "7") {
      std::string running = t.size() > 1 ? t[1] : "";
      char* end = nullptr;
      long n = strtol(running.c_str(), &end, 10);
      bool valid = !running.empty() && !*end && n >= 0 && n < CMD_COUNT;
      Show(MSG_STILL_IN_PROGRESS, valid ? ConsoleCommandWord[n] : running.c_str());
      break;
    }
    if (status == "13") {
      Show(MSG_NOT_SUPPORTED_PACKAGED);
      break;
    }
    // Every other status goes to Reply both as a number and as the raw token, which some failure
    // messages print verbatim.
    Reply(atoi(status.c_str()), status);
  } while (m_again);
  return 0;
}

void ProviderExchange::Reply(int status, const std::string& statusToken) {
  const char* name = m_parm.c_str();
  FILE* out = YUQP_ConsoleOut();
  switch (m_command) {
    case CMD_DELETE:
      // Status 3 from CHECK means no such definition. Status 4 means it exists, so the real DELETE
      // is queued with a 60-second wait, after confirmation unless NoConfirm is set. A status 0
      // shows success whether it answers CHECK or the follow-up DELETE.
      if (status == 3) {
        Show(MSG_DELETE_NOT_DEFINED);
      } else if (status == 4) {
        if (!m_noConfirm) {
          Show(MSG_CONFIRM_DELETE, name);
          if (!Confirm()) {
            Show(MSG_DELETE_CANCELLED, name);
            return;
          }
        }
        Send(CMD_DELETE, DELETE_IMPORT_WAIT_SECONDS);
      } else if (status == 0) {
        Show(MSG_DELETE_OK);
      } else {
        Show(MSG_DELETE_LOGIC_ERROR);
      }
      return;
    case CMD_IMPORT:
    case CMD_REFRESH: {
      bool import = m_command == CMD_IMPORT;
      switch (status) {
        case 0:
          // Once a removal DELETE has been sent, this 0 answers that DELETE, so the user sees a
          // cancellation instead of an import or refresh success.
          if (import)
            m_removalSent ? Show(MSG_IMPORT_CANCELLED) : Show(MSG_IMPORT_OK, name);
          else
            Show(m_removalSent ? MSG_REFRESH_CANCELLED : MSG_REFRESH_OK);
          return;
        // For CHECK, 3 means not yet defined, so an import can go ahead, while a refresh has
        // nothing to replace.
        case 3:
          if (import)
            Send(CMD_IMPORT, DELETE_IMPORT_WAIT_SECONDS);
          else
            Show(MSG_REFRESH_NOT_DEFINED);
          return;
        // Status 4 means already defined: an import stops here, while a refresh is queued with a
        // 90-second wait after confirmation.
        case 4:
          if (import) {
            Show(MSG_ALREADY_DEFINED, name);
            return;
          }
          if (!m_noConfirm) {
            Show(MSG_CONFIRM_REFRESH, name);
            if (!Confirm()) {
              Show(MSG_REFRESH_CANCELLED_FOR, name);
              return;
            }
          }
          Send(CMD_REFRESH, REFRESH_WAIT_SECONDS);
          return;
        // A refresh with status 5 falls through to the generic refresh error below.
        case 5:
          if (import) {
            Show(MSG_IMPORT_DEFINITION_ERROR);
            return;
          }
          break;
        case 6: {
          Show(MSG_ALREADY_KNOWN);
          // A refresh asks even with NoConfirm.
          bool accept = true;
          if (!import || !m_noConfirm) {
            Show(MSG_CONFIRM_ACCEPT, name);
            accept = Confirm();
          }
          // Accepting sends ACCEPT. Declining sends DELETE with the previous wait unchanged and
          // sets m_removalSent, so the final 0 reads as cancelled.
          if (accept) {
            Send(CMD_ACCEPT);
          } else {
            Send(CMD_DELETE);
            m_removalSent = true;
            Show(MSG_REMOVING_IMPORTED);
          }
          return;
        }
        case 8: Show(MSG_METAFILE_NOT_FOUND); return;
        case 12: Show(MSG_SNMP_INCOMPLETE); return;
        // An import with status 14 falls through to the generic failure below; a refresh with 14
        // shows nothing.
        case 14:
          if (!import) return;
          break;
        case 15: Show(import ? MSG_IMPORT_DP_MISMATCH : MSG_REFRESH_DP_MISMATCH); return;
        case 16: Show(import ? MSG_IMPORT_APPL_IN_USE : MSG_REFRESH_APPL_IN_USE); return;
        case 17: Show(import ? MSG_IMPORT_NO_APPL : MSG_REFRESH_NO_APPL); return;
        case 18: Show(import ? MSG_IMPORT_NO_NAME : MSG_REFRESH_NO_NAME); return;
        default: break;
      }
      // Import failures show the raw status token, for example "21", while refresh failures show
      // one fixed message.
      if (import)
        Show(MSG_IMPORT_FAILED_RC, statusToken.c_str());
      else
        Show(MSG_REFRESH_SPEC_ERROR);
      return;
    }
    case CMD_SHOW:
      // Any status other than 3 is treated as a definition reply and printed.
      if (status == 3) {
        Show(MSG_NOT_DEFINED, name);
        return;
      }
      Show(MSG_BLANK);
      Show(MSG_DEFINED_SPECIFICATION);
      uaterm_internal::PrintDefinition(out, m_buffer);
      fflush(out);
      return;
    case CMD_LIST:
      if (status == 0) {
        Show(MSG_BLANK);
        Show(MSG_ACTIVE_DEFINITIONS);
        // The names follow the first blank and are separated by semicolons; for example, "0 A;B"
        // prints "  A" and "  B". A reply with no blank prints only the headings.
        const char* rest = strchr(m_buffer, ' ');
        for (const std::string& item : Tokens(rest ? rest + 1 : "", ";")) fprintf(out, "  %s\n", item.c_str());
        fflush(out);
      } else if (status == 2) {
        Show(MSG_NO_APPLICATION);
      }
      return;
    case CMD_SHUTDOWN:
      if (status == 0)
        Show(MSG_SHUTDOWN_OK);
      else
        Show(MSG_SHUTDOWN_FAILED, statusToken.c_str());
      return;
    case CMD_TRAPCNFG:
      Show(status == 0 ? MSG_TRAPCNFG_OK : status == 10 ? MSG_TRAPCNFG_REJECTED
                       : status == 11 ? MSG_TRAPCNFG_NOT_FOUND : MSG_TRAPCNFG_FAILED);
      return;
    case CMD_LOADCOMM:
      Show(status == 0 ? MSG_LOADCOMM_OK : status == 10 ? MSG_LOADCOMM_REJECTED : MSG_LOADCOMM_FAILED);
      return;
    case CMD_LOADNAME:
      Show(status == 0 ? MSG_LOADNAME_OK : status == 10 ? MSG_LOADNAME_REJECTED : MSG_LOADNAME_FAILED);
      return;
    case CMD_LOADLIST:
      Show(status == 0 ? MSG_LOADLIST_OK : status == 10 ? MSG_LOADLIST_REJECTED
                       : status == 60 ? MSG_LOADLIST_NOT_FOUND : MSG_LOADLIST_FAILED);
      return;
    // Commands such as SET and PING get no report from their reply.
    default:
      return;
  }
}

}  // namespace

namespace uaterm_internal {

void PrintDefinition(FILE* out, const char* reply) {
  std::vector<std::string> t = Tokens(reply, " ;");
  size_t i = 2;  // after the status and the segment marker
  // Returns empty text once the tokens run out, so a truncated reply prints blanks instead of
  // reading past the vector.
  auto value = [&]() -> std::string { return i < t.size() ? t[i++] : std::string(); };
  while (i < t.size()) {
    int kind = atoi(t[i++].c_str());
    switch (kind) {
      case 0: fprintf(out, "   MetaFile: %s\n", value().c_str()); break;
      case 1: fprintf(out, "      Application: %s\n", value().c_str()); break;
      case 2: {
        std::string a = value(), b = value();
        fprintf(out, "\n            Group: %s %s\n", a.c_str(), b.c_str());
        break;
      }
      case 3: {
        std::string a = value(), b = value();
        fprintf(out, "           SOURCE: %s %s\n", a.c_str(), b.c_str());
        break;
      }
      case 4: {
        std::string a = value(), b = value();
        // %21.21s pads or cuts the first value to exactly 21 characters so the values line up.
        fprintf(out, "           %21.21s ", a.c_str());
        fprintf(out, "%s\n", b.c_str());
        break;
      }
      // An unknown kind consumes one value, so the next kind code is read from the expected
      // position.
      default: value(); break;
    }
  }
}

}  // namespace uaterm_internal

int UatermMain(int argc, char** argv) {
  RAS1_ENTRY("main");
  RAS1_ENTER();
  FILE* out = YUQP_ConsoleOut();
  YUQP_SetOutput(out);
  char spec[21] = {0};
  if (!YUQ0_InitializeProductSpec(spec)) {
    fprintf(out, "Product specification initialization failed.\n");
    RAS1_EXIT(0);
    return 0;
  }
  DPSB dpsb{};
  // Starting with INVALID_SOCKET ensures the socket is closed at the end only if the transport
  // actually opened one.
  dpsb.socket = INVALID_SOCKET;
  dpsb.instanceName[0] = '\0';
  std::string targetHost;
  const char* nc = YUQ0_GetEnv("YUQP_DPCONSOLE_NOCONFIRM", 0);
  // Only a value that starts with Y or y turns confirmations off; unset or any other value keeps
  // them.
  bool noConfirm = nc && (nc[0] == 'Y' || nc[0] == 'y');

  int nargs = argc - 1;
  if (nargs >= 1 && argv[1][0] == '?') {
    for (const char* line : kUsage) fprintf(out, "%s\n", line);
    RAS1_EXIT(0);
    return 0;
  }

  InputState in;
  int complete = 0;
  // A SET with a parameter is not the final command. It stores the host in targetHost, which
  // outlives every use of dpsb, points dpsb at it, and resets the input so the loop asks for the
  // real command.
  auto takeSet = [&] {
    if (in.ConCmd != CMD_SET || !in.parmPresent) return;
    targetHost = in.InputParm;
    dpsb.targetHost = targetHost.data();
    in.Clear();
    complete = 0;
  };

  if (nargs >= 1) {
    complete = in.Verify(argv[1]);
    // An unrecognised first word followed by two or more further arguments is rejected at once; of
    // the recognised commands, only GENERATE may take more than one argument.
    if (!in.commandReceived && nargs >= 3) {
      fprintf(out, "Error: %s is not a valid console command\n", argv[1]);
      RAS1_EXIT(0);
      return 0;
    }
    if (in.commandReceived && nargs >= 3 && in.ConCmd != CMD_GENERATE) {
      fprintf(out, "Error: Too many parameters being supplied to console command: %s\n", argv[1]);
      RAS1_EXIT(0);
      return 0;
    }
    bool quiet = false;
    // A second argument is used in one of two ways: as a continuation when the command still needs
    // a parameter, or, for a SHUTDOWN that is already complete without a parameter, taken as-is as
    // its parameter (e.g. "Immed").
    if (nargs >= 2) {
      if (!in.commandReceived) {
        quiet = true;  // the console prompts again without message 6
      } else if (!complete && !in.parmPresent) {
        complete = in.Verify(argv[2]);
      } else if (in.ConCmd == CMD_SHUTDOWN && !in.parmPresent) {
        in.InputParm = argv[2];
        in.parmPresent = 1;
      }
      if (in.ConCmd == CMD_GENERATE && nargs >= 3 && in.parmPresent)
        in.InputParm = GenerateParms(in.InputParm, argc, argv, 3);
    }
    if (!complete && !quiet) YUQP_ShowConsoleMessage(in.messageNumber, in.Parm());
    takeSet();
  }

  // The generic prompt appears only before any command word has been received; after that, the
  // verifier's message for the incomplete input serves as the prompt.
  while (!complete) {
    if (!in.commandReceived) YUQP_ShowConsoleMessage(MSG_ENTER_COMMAND, nullptr);
    char* line = YUQP_RetrieveConsoleInput(0);
    if (!line) {  // end of input ends the run
      RAS1_EXIT(0);
      return 0;
    }
    complete = in.Verify(line);
    free(line);
    if (!complete) YUQP_ShowConsoleMessage(in.messageNumber, in.Parm());
    takeSet();
  }
  YUQP_ShowConsoleMessage(MSG_INPUT_ACCEPTED, nullptr);
  // The parameter is masked before tracing because GENERATE can carry pswd=.
  RAS1_LINE(RAS1_DETAIL, "command %s parameter <%s>", ConsoleCommandWord[in.ConCmd],
            uaterm_internal::MaskPassword(in.InputParm).c_str());

  int rc = 0;
  switch (in.ConCmd) {
    // A failed validation gives exit code -1. Otherwise the user chooses Import or Refresh by the
    // first character of the answer, and anything else cancels the operation.
    case CMD_VALIDATE: {
      if (YUQP_ValidateMetaFile(in.InputParm.c_str()) != 0) {
        rc = -1;
        break;
      }
      YUQP_ShowConsoleMessage(MSG_BLANK, nullptr);
      YUQP_ShowConsoleMessage(MSG_IMPORT_OR_REFRESH, nullptr);
      char* line = YUQP_RetrieveConsoleInput(1);
      char answer = line ? char(toupper(static_cast<unsigned char>(line[0]))) : '\0';
      free(line);
      if (answer != 'I' && answer != 'R') {
        YUQP_ShowConsoleMessage(MSG_IMPORT_REFRESH_CANCELLED, in.InputParm.c_str());
        break;
      }
      in.ConCmd = answer == 'I' ? CMD_IMPORT : CMD_REFRESH;
      // The exchange then starts with CHECK, exactly as if IMPORT or REFRESH had been typed.
      rc = ProviderExchange(dpsb, in, noConfirm).Run();
      break;
    }
    case CMD_UNPACK:
      rc = YUQP_UnpackMetafileToText(in.InputParm.c_str());
      break;
    case CMD_GENERATE:
      rc = YUQP_GenerateMetaFile(in.InputParm.c_str());
      break;
    default:
      rc = ProviderExchange(dpsb, in, noConfirm).Run();
      break;
  }
  if (dpsb.socket != INVALID_SOCKET) platform::closesocket(dpsb.socket);
  fflush(out);
  RAS1_EXIT(rc);
  return rc;
}
