/*
 * Turns each flag argument of the batch command line into entries of two parallel arrays
 * (operation codes and operands), or into setting fields: log file, seed wait, database word,
 * start-on-launch mode and list, and reconfigure option texts. The command-line parser calls
 * ParseParam once per argument. It matches against an upper-cased copy and uses the original text
 * where case must survive. Whole words and prefixes are tried before the single-letter switch, so
 * the order of those checks decides what a word means. Add keeps m_operations and m_operands the
 * same length, and index i of one pairs with index i of the other.
 */
#include "svcdesk/core/app/batch_command_line.h"

#include <cstring>

namespace {

const char kHelpText[] =
    "Available Options:  \n"
    "\n"
    "-pA\tStop all Varnix Services.            \n"
    "-pXXX\tStop agent with product code XXX.    \n"
    "-sXXX\tStart agent with product code XXX.   \n"
    "-gXXX\tStart agent with product code XXX, do not wait.  \n"
    "-cXXX\tConfigure agent with product code XXX.\n"
    "-kXXX\tConfigure HSV agent with product code XXX.\n"
    "-mXXX\tConfigure agent with product code XXX, manual startup.\n"
    "-uXXX\tUnconfigure agent with product code XXX.  \n"
    "-n\tSilent mode. \n"
    "-rXXX\tReconfigure agent with product code XXX. \n"
    "-rXXXOOOO Reconfigure agent with product code XXX and options OOO. \n"
    "-x\tStart VarnixNet Portal.\n"
    "-e\tSeed the resident HSV with HSV data.\n"
    "-f\tSeed the HSV with VPQ data only.\n"
    "-fm\tSeed the HSV with HSV data only.\n"
    "-fb\tSeed the HSV with both VPQ and HSV data.\n"
    "-tx\tSpecify wait time for seeding x=S,M or L.\n"
    "-dC\tDisplay HSV config dialog only.\n"
    "-dD\tDisplay agent user defaults dialog only.\n"
    "-dSdb\tDisplay VPQ Server config dialogs - db = MSSQL, VRD or MSDE(V190 only).\n"
    "-dSndb\tSame as -ds but don't ask about presentationfiles.\n"
    "-dDNS\tSame as -dd except no secondary HSV allowed.\n"
    "-dN\tEstablish HSV defaults.\n"
    "-dA\tEstablish Agent defaults.\n"
    "-is\tStart all services on launch of interactive.\n"
    "-Lfile\tSpecify a log file.\n"
    "-mS\tChange VPQ Server config to manual startup.\n"
    "-rS\tReconfigure VPQ Server.";

// When s is shorter than the prefix, Left returns all of s, which cannot equal the longer prefix,
// so the result is false.
bool StartsWith(const CString& s, const char* prefix) { return s.Left(int(std::strlen(prefix))) == prefix; }

}  // namespace

const char* GetBatchHelpText() { return kHelpText; }

void CBatchCommandLineInfo::Add(UINT op, const CString& operand) {
  m_operations.Add(op);
  m_operands.Add(operand);
}

// "A|B||C" adds A, B, an empty operand and C. For "A|", the loop stops once start reaches the
// length, so only A is added.
void CBatchCommandLineInfo::AddPieces(UINT op, const CString& rest) {
  int start = 0;
  while (start < rest.GetLength()) {
    int bar = rest.Find('|', start);
    if (bar < 0) {
      Add(op, rest.Mid(start));
      return;
    }
    Add(op, rest.Mid(start, bar - start));
    start = bar + 1;
  }
}

// Words without a switch character arrive with flag FALSE and add nothing.
void CBatchCommandLineInfo::ParseParam(const char* param, BOOL flag, BOOL /*last*/) {
  if (!flag || !param) return;
  const CString original(param);
  CString text = original;
  text.MakeUpper();
  const int len = text.GetLength();
  auto lowerRest = [&](int from) {
    CString rest = original.Mid(from);
    rest.MakeLower();
    return rest;
  };

  // The exact word "PA" is tested before the 'P' case, so "-pA" stops everything while "-pAB"
  // stops product "AB".
  if (text == "PA") return Add(BATCH_OP_STOP_ALL, "");
  if (text == "DD") return Add(BATCH_OP_AGENT_DEFAULTS_DIALOG, "");
  if (text == "DDNS") return Add(BATCH_OP_AGENT_DEFAULTS_NOSECONDARY, "");
  // DSN must come before DS, or "-dSnVRD" would read as -dS with database "nvrd".
  if (StartsWith(text, "DSN")) {
    // The database field is only overwritten when a word follows, so "-dSVRD -dS" keeps "vrd".
    if (len > 3) m_strDatabase = lowerRest(3);
    return Add(BATCH_OP_VPQS_DIALOG_NOFILES, "");
  }
  if (StartsWith(text, "DS")) {
    if (len > 2) m_strDatabase = lowerRest(2);
    return Add(BATCH_OP_VPQS_DIALOG, "");
  }
  if (text == "MS") return Add(BATCH_OP_VPQS_MANUAL, "");
  // Any longer RS word is dropped here, before the 'R' case could treat "SX" as a product code.
  if (StartsWith(text, "RS") && len > 2) return;
  if (text == "RS") return Add(BATCH_OP_VPQS_RECONFIGURE, "");
  // Both forms set m_bStartAll; a trailing list switches the mode to listed and keeps the list's
  // original case.
  if (StartsWith(text, "IS")) {
    m_bStartAll = TRUE;
    m_nStartMode = BATCH_START_ALL;
    if (len > 2) {
      m_startList.AddTail(original.Mid(2));
      m_nStartMode = BATCH_START_LISTED;
    }
    return;
  }
  if (text == "DC") return Add(BATCH_OP_HSV_DIALOG, "");
  if (text == "DN") return Add(BATCH_OP_HSV_DEFAULTS, "");
  if (text == "DA") return Add(BATCH_OP_AGENT_DEFAULTS, "");
  // These are tested before the 'F' case; the second letter picks HSV-only (M) or both (B).
  if (StartsWith(text, "FM") || StartsWith(text, "FB")) {
    UINT op = text[1] == 'M' ? BATCH_OP_SEED_HSV : BATCH_OP_SEED_BOTH;
    if (len > 2) return AddPieces(op, text.Mid(2));
    return Add(op, "");
  }
  // A bare "-" leaves nothing to switch on.
  if (len == 0) return;
  const CString rest = text.Mid(1);
  switch (text[0]) {
    case 'K': return Add(BATCH_OP_CONFIGURE_HSV_AGENT, rest);
    case 'C': return Add(BATCH_OP_CONFIGURE, rest);
    case 'R':
      // Length 4 is 'R' plus a three-character code: "RYCQ" reconfigures "YCQ". Any other length
      // stores the whole upper-cased word and uses up to three characters after 'R': "RYCQX" gives
      // "YCQ", "RY" gives "Y".
      if (len == 4) return Add(BATCH_OP_RECONFIGURE, text.Mid(1, 3));
      m_reconfigureOptions.Add(text);
      return Add(BATCH_OP_RECONFIGURE_OPTIONS, text.Mid(1, 3));
    case 'E':
    case 'F': {
      UINT op = text[0] == 'E' ? BATCH_OP_SEED_RESIDENT : BATCH_OP_SEED_VPQ;
      if (len > 1) return AddPieces(op, rest);
      return Add(op, "");
    }
    case 'M': return Add(BATCH_OP_CONFIGURE_MANUAL, rest);
    // Any word beginning with N means silent mode, so "-nonsense" counts too.
    case 'N': return Add(BATCH_OP_SILENT, "");
    case 'S': return Add(BATCH_OP_START, rest);
    case 'G': return Add(BATCH_OP_START_NOWAIT, rest);
    case 'P': return Add(BATCH_OP_STOP, rest);
    case 'U': return Add(BATCH_OP_UNCONFIGURE, rest);
    // Taken from the original text so the path keeps its case.
    case 'L': m_strLogFile = original.Mid(1); return;
    case 'T': m_strSeedWait = rest; return;
    case 'X': return Add(BATCH_OP_START_VPQ, "");
    case 'A': return Add(BATCH_OP_OPTION_A, "");
    default: break;
  }
  // Only the exact word "?" gets here as help; other unknown letters fall through with no effect.
  // The operation is recorded before the box is shown.
  if (text == "?") {
    Add(BATCH_OP_HELP, "");
    AfxMessageBox(kHelpText, MB_OK | MB_ICONINFORMATION);
  }
}
