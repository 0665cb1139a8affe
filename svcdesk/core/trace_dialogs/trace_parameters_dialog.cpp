/*
 * Edits one component's RAS1 trace filter, trace log file and YNW_DEBUG level. LoadSettings must
 * run before DoModal: it clears earlier state and has the component fill the active log file,
 * filters with their descriptions, the debug setting and the default log file. OnInitDialog turns
 * these into combo entries, and the change handlers keep the description box and the debug combo's
 * enabled state in step. OnOK reads that enabled state to choose between deleting and writing,
 * rejects log names with blanks, then hands the result to WriteTraceSettings.
 */
#include "svcdesk/core/trace_dialogs/trace_parameters_dialog.h"

#include <cstring>

#include "svcdesk/core/service_config_object.h"

namespace {

enum : int {
  IDC_TRACE_DESCRIPTION = 2230, IDC_TRACE_FILTER = 2231, IDC_TRACE_LOG = 2232, IDC_TRACE_DEBUG = 2233,
  IDC_TRACE_DELETE = 2234,
};

// The standard-error entry is recognised only by its "Use" prefix, and OnOK turns it into an empty
// log name.
constexpr const char* kStandardError = "Use standard error (for direct execution only, not services)";
constexpr const char* kStandardErrorPrefix = "Use";
constexpr const char* kNoFilter = "-none-";
constexpr const char* kNoDebug = "None";

const vx::ResourceRegistrar kResources(
    "svcdesk",
    {{IDS_LOG_NAME_BLANKS, "Invalid Log File Name, embedded blanks not allowed!"}},
    {{CTraceParametersDialog::IDD, "Trace Parameters", {
          {vx::Ctl::Static, IDC_STATIC, "Description:"},
          {vx::Ctl::Edit, IDC_TRACE_DESCRIPTION, "", ES_READONLY, 0, nullptr, 50},
          {vx::Ctl::Static, IDC_STATIC, "Enter RAS1 Filters:"},
          {vx::Ctl::ComboBox, IDC_TRACE_FILTER, "", 0, 0, nullptr, 50},
          {vx::Ctl::Static, IDC_STATIC, "Enter Trace Log File Name:"},
          {vx::Ctl::ComboBox, IDC_TRACE_LOG, "", 0, 0, kStandardError, 50},
          {vx::Ctl::Static, IDC_STATIC, "YNW_DEBUG Setting:"},
          {vx::Ctl::DropDownList, IDC_TRACE_DEBUG, "", 0, 0, "N (No)\nY ( Yes)\nA (All)\nM (Maximum)\nD (Detail)\nNone"},
          {vx::Ctl::CheckBox, IDC_TRACE_DELETE, "Delete Trace Parameters", VX_HIDDEN},
          {vx::Ctl::PushButton, IDOK, "OK", BS_DEFPUSHBUTTON},
          {vx::Ctl::PushButton, IDCANCEL, "Cancel"}}}});

// Case-insensitive; a text shorter than the prefix never matches.
bool StartsWithNoCase(const CString& text, const char* prefix) {
  int n = int(strlen(prefix));
  return text.GetLength() >= n && text.Left(n).CompareNoCase(prefix) == 0;
}

// The entry equal to `text` without regard to case, or -1.
int FindComboEntry(const CComboBox& combo, const CString& text) {
  for (int i = 0; i < combo.GetCount(); ++i) {
    CString entry;
    combo.GetLBText(i, entry);
    if (entry.CompareNoCase(text) == 0) return i;
  }
  return -1;
}

}  // namespace

BEGIN_MESSAGE_MAP(CTraceParametersDialog, CDialog)
  ON_CBN_SELCHANGE(IDC_TRACE_FILTER, OnFilterChosen)
  ON_CONTROL(CBN_EDITCHANGE, IDC_TRACE_FILTER, OnFilterTyped)
  ON_CBN_SELCHANGE(IDC_TRACE_LOG, OnLogFileChanged)
  ON_CONTROL(CBN_EDITCHANGE, IDC_TRACE_LOG, OnLogFileChanged)
  ON_BN_CLICKED(IDC_TRACE_DELETE, OnDeleteClicked)
END_MESSAGE_MAP()

CTraceParametersDialog::CTraceParametersDialog(CServiceConfigObject* component, CWnd* parent)
    : CDialog(IDD, parent), m_pComponent(component), m_nDebugIndex(0), m_bDelete(FALSE), m_bActiveIsPreset(FALSE) {}

BOOL CTraceParametersDialog::LoadSettings() {
  m_bActiveIsPreset = FALSE;
  m_filters.RemoveAll();
  m_descriptions.RemoveAll();
  m_strDebug.Empty();
  return m_pComponent->ReadTraceSettings(m_strLogFile, m_filters, m_descriptions, m_strDebug, m_strDefaultLogFile);
}

void CTraceParametersDialog::DoDataExchange(CDataExchange* pDX) {
  CDialog::DoDataExchange(pDX);
  DDX_Control(pDX, IDC_TRACE_FILTER, m_comboFilter);
  DDX_Control(pDX, IDC_TRACE_LOG, m_comboLogFile);
  DDX_Control(pDX, IDC_TRACE_DEBUG, m_comboDebug);
  DDX_Control(pDX, IDC_TRACE_DESCRIPTION, m_editDescription);
}

BOOL CTraceParametersDialog::OnInitDialog() {
  CDialog::OnInitDialog();
  SetWindowText(m_pComponent->GetDescription() + " : " + "Trace Parameters");

  m_comboDescriptions.RemoveAll();
  // m_comboDescriptions runs parallel to the filter combo's entries. Filters equal regardless of
  // case share one entry, whose description is the first non-empty one; {"ERROR","error"} with
  // {"","Preset"} gives one entry described "Preset".
  for (INT_PTR i = 0; i < m_filters.GetSize(); ++i) {
    CString description = i < m_descriptions.GetSize() ? m_descriptions[i] : CString();
    int known = FindComboEntry(m_comboFilter, m_filters[i]);
    if (known < 0) {
      m_comboFilter.AddString(m_filters[i]);
      m_comboDescriptions.Add(description);
      continue;
    }
    if (m_comboDescriptions[known].IsEmpty()) {
      m_comboDescriptions[known] = description;
      // The first filter is the active one, so a later non-empty description for entry 0 marks the
      // active filter as a preset.
      if (known == 0) m_bActiveIsPreset = TRUE;
    }
  }
  if (m_comboFilter.GetCount() > 0) m_comboFilter.SetCurSel(0);
  m_editDescription.SetWindowText(m_comboDescriptions.GetSize() ? m_comboDescriptions[0] : CString());

  // The active log file goes first and is selected. With none, row 0 is the template's
  // standard-error entry. The default is appended only when no entry already equals it, ignoring
  // case.
  if (!m_strLogFile.IsEmpty()) m_comboLogFile.InsertString(0, m_strLogFile);
  if (!m_strDefaultLogFile.IsEmpty() && FindComboEntry(m_comboLogFile, m_strDefaultLogFile) < 0)
    m_comboLogFile.AddString(m_strDefaultLogFile);
  m_comboLogFile.SetCurSel(0);

  int debug = -1;
  // Selects the first entry that begins with the stored setting, so "y" selects "Y ( Yes)". An
  // empty or unmatched setting selects "None".
  for (int i = 0; !m_strDebug.IsEmpty() && i < m_comboDebug.GetCount() && debug < 0; ++i) {
    CString entry;
    m_comboDebug.GetLBText(i, entry);
    if (StartsWithNoCase(entry, m_strDebug)) debug = i;
  }
  m_comboDebug.SetCurSel(debug >= 0 ? debug : FindComboEntry(m_comboDebug, kNoDebug));
  UpdateDebugEnabled();
  return TRUE;
}

void CTraceParametersDialog::UpdateDebugEnabled() {
  CString filter;
  int chosen = m_comboFilter.GetCurSel();
  if (chosen >= 0) m_comboFilter.GetLBText(chosen, filter);
  CString log;
  int logRow = m_comboLogFile.GetCurSel();
  if (logRow >= 0) m_comboLogFile.GetLBText(logRow, log);
  else m_comboLogFile.GetWindowText(log);
  // Debug is disabled only when the filter is "-none-" and a log file other than standard error is
  // named. "-none-" with C:\t.log disables it; "-none-" with the standard-error entry leaves it
  // on.
  bool off = filter.CompareNoCase(kNoFilter) == 0 && !log.IsEmpty() && !StartsWithNoCase(log, kStandardErrorPrefix);
  m_comboDebug.EnableWindow(!off);
}

void CTraceParametersDialog::OnFilterChosen() {
  int row = m_comboFilter.GetCurSel();
  m_editDescription.SetWindowText(row >= 0 && row < m_comboDescriptions.GetSize() ? m_comboDescriptions[row]
                                                                                   : CString());
  UpdateDebugEnabled();
}

void CTraceParametersDialog::OnFilterTyped() {
  CString typed;
  m_comboFilter.GetWindowText(typed);
  int row = FindComboEntry(m_comboFilter, typed);
  // Typed text that matches no entry clears the description.
  m_editDescription.SetWindowText(row >= 0 ? m_comboDescriptions[row] : CString());
}

void CTraceParametersDialog::OnLogFileChanged() { UpdateDebugEnabled(); }

void CTraceParametersDialog::OnDeleteClicked() {
  BOOL on = IsDlgButtonChecked(IDC_TRACE_DELETE) != 0;
  m_comboFilter.EnableWindow(!on);
  m_comboLogFile.EnableWindow(!on);
  m_comboDebug.EnableWindow(!on);
}

void CTraceParametersDialog::OnOK() {
  BOOL debugEnabled = m_comboDebug.IsWindowEnabled();
  CString debugText, debugLetter;
  m_comboDebug.GetWindowText(debugText);
  // Only the first letter is written, so "A (All)" gives "A". A disabled combo or "None" gives an
  // empty letter.
  if (debugEnabled && !debugText.IsEmpty() && debugText != kNoDebug) debugLetter = debugText.Left(1);

  m_comboFilter.GetWindowText(m_strFilter);
  // keepOld is TRUE when the filter text is not entry 0 (unlisted text gives -1) and the active
  // filter was not a preset.
  BOOL keepOld = FindComboEntry(m_comboFilter, m_strFilter) != 0 && !m_bActiveIsPreset;

  m_comboLogFile.GetWindowText(m_strLogFile);
  if (StartsWithNoCase(m_strLogFile, kStandardErrorPrefix)) m_strLogFile.Empty();

  // "-none-" is written as an empty filter. It requests deletion only while debug is disabled,
  // which means a real log file is named.
  if (m_strFilter.CompareNoCase(kNoFilter) == 0) {
    if (!debugEnabled) m_bDelete = TRUE;
    m_strFilter.Empty();
  } else {
    m_bDelete = FALSE;
  }

  if (!m_strLogFile.IsEmpty()) {
    // Only the text after the first backslash is checked, or the whole name when there is none,
    // after trimming outer blanks. C:\My Logs\t.log is rejected.
    int slash = m_strLogFile.Find('\\');
    CString rest = m_strLogFile.Mid(slash + 1);
    rest.Trim();
    if (rest.Find(' ') >= 0) {
      CString text;
      text.LoadString(IDS_LOG_NAME_BLANKS);
      MessageBox(text, nullptr, MB_ICONSTOP);
      // The dialog stays open and nothing is written, so the name can be corrected.
      return;
    }
  }
  m_pComponent->WriteTraceSettings(m_bDelete, m_strLogFile, m_strFilter, debugLetter, keepOld);
  EndDialog(IDOK);
}
