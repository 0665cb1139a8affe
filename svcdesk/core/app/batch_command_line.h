// The batch command line of the configuration manager: options turned into an ordered list
// of operation codes with one operand each.
//
//   CBatchCommandLineInfo info;
//   AfxGetApp()->ParseCommandLine(info);        // "-sYOE -pYOE -Lc:\log.txt"
//   info.m_operations[0] == BATCH_OP_START, info.m_operands[0] == "YOE"
//
// Option letters and product codes are upper-cased; the log-file and -is texts keep their
// case; the database word of -dS/-dSn is lower-cased.
#pragma once

#include "framework/afxwin.h"

enum BatchOperation : UINT {
  BATCH_OP_STOP_ALL = 0x01,
  BATCH_OP_START = 0x02,
  BATCH_OP_START_NOWAIT = 0x03,
  BATCH_OP_STOP = 0x04,
  BATCH_OP_CONFIGURE = 0x05,
  BATCH_OP_CONFIGURE_MANUAL = 0x06,
  BATCH_OP_SEED_RESIDENT = 0x07,
  BATCH_OP_SEED_VPQ = 0x08,
  BATCH_OP_SEED_HSV = 0x09,
  BATCH_OP_SEED_BOTH = 0x0a,
  BATCH_OP_RECONFIGURE = 0x0b,
  BATCH_OP_RECONFIGURE_OPTIONS = 0x0c,
  BATCH_OP_AGENT_DEFAULTS_DIALOG = 0x0d,
  BATCH_OP_AGENT_DEFAULTS_NOSECONDARY = 0x0e,
  BATCH_OP_HSV_DIALOG = 0x0f,
  BATCH_OP_VPQS_DIALOG = 0x10,
  BATCH_OP_VPQS_DIALOG_NOFILES = 0x11,
  BATCH_OP_VPQS_RECONFIGURE = 0x12,
  BATCH_OP_VPQS_MANUAL = 0x14,
  BATCH_OP_HSV_DEFAULTS = 0x15,
  BATCH_OP_AGENT_DEFAULTS = 0x16,
  BATCH_OP_HELP = 0x17,
  BATCH_OP_CONFIGURE_HSV_AGENT = 0x1a,
  BATCH_OP_START_VPQ = 0x1b,
  BATCH_OP_OPTION_A = 0x1c,
  BATCH_OP_SILENT = 0x1d,
  BATCH_OP_UNCONFIGURE = 0x1e,
};

// The start modes of -is (not operations).
constexpr UINT BATCH_START_ALL = 0x18;
constexpr UINT BATCH_START_LISTED = 0x19;


class CBatchCommandLineInfo : public CCommandLineInfo {
 public:
  void ParseParam(const char* param, BOOL flag, BOOL last) override;

  CDWordArray m_operations;
  CStringArray m_operands;
  CString m_strLogFile;
  CString m_strSeedWait;
  CString m_strDatabase;
  CStringArray m_reconfigureOptions;
  BOOL m_bStartAll = FALSE;
  UINT m_nStartMode = 0;
  CStringList m_startList;

 private:
  void Add(UINT op, const CString& operand);
  // One operation per "|"-separated piece of `rest` (a bar at the very end adds nothing).
  void AddPieces(UINT op, const CString& rest);
};

// The help text of -? (lines separated by "\n", no line feed at the end).
const char* GetBatchHelpText();
