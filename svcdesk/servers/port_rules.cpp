/*
 * Checks and normalizes the port texts of the server dialogs. SplitAtBlanks cuts a text into
 * entries, and PortValue turns digit strings into numbers without overflowing.
 * ValidatePortsAndPools applies the rules entry by entry and reports through Boxes, which honours
 * silent mode and the owner window.
 */
#include "svcdesk/servers/port_rules.h"

#include <vector>

namespace {

constexpr const char* kPoolsForIpOnly = "Port pools can only be specified for IP protocol.";
constexpr const char* kNotAPortNumber = "Port numbers must be positive integers less than 65535.";
constexpr const char* kReservedPort =
    "Specifying a TCP/IP port number between 0 and 1024 may cause a\nconflict as these ports are reserved for "
    "well-known services.";
constexpr const char* kPoolTooLarge = "Port pool ranges must not exceed 1024 ports for one specified range.";
constexpr const char* kInvalidPortNumber = "Invalid Port Number";
constexpr const char* kInvalidPortPool = "Invalid Port Pool";

// Entries are runs of characters other than blanks and tabs, with any number of blanks or tabs
// between them; an empty or all-blank text gives no entries.
std::vector<CString> SplitAtBlanks(const CString& text) {
  std::vector<CString> entries;
  const std::string& s = text.str();
  size_t i = 0;
  for (;;) {
    while (i < s.size() && (s[i] == ' ' || s[i] == '\t')) ++i;
    size_t start = i;
    while (i < s.size() && s[i] != ' ' && s[i] != '\t') ++i;
    if (i == start) return entries;
    entries.emplace_back(s.substr(start, i - start));
  }
}

// A text of digits as a number, saturated above the highest port (an empty text is 0).
long PortValue(const CString& digits) {
  long n = 0;
  // Once the value passes kMaxPort it stops growing, so it never exceeds 655359. "123456" reads 1,
  // 12, 123, 1234, 12345, 123456, while "9999999" stops at 99999.
  for (char c : digits.str()) n = n > kMaxPort ? n : n * 10 + (c - '0');
  return n;
}

class Boxes {
 public:
  // Silent mode suppresses every box; without an owner the box has no parent window.
  Boxes(CWnd* owner, BOOL silent) : m_owner(owner), m_silent(silent) {}
  void Show(const char* text, const char* caption) const {
    if (m_silent) return;
    if (m_owner)
      m_owner->MessageBox(text, caption, MB_OK | MB_ICONEXCLAMATION);
    else
      ::MessageBox(nullptr, text, caption, MB_OK | MB_ICONEXCLAMATION);
  }

 private:
  CWnd* m_owner;
  BOOL m_silent;
};

}  // namespace

// Both ends count: 6014-6023 holds 10 ports, while 5000-7000 holds 2001, more than kMaxPoolSize.
BOOL IsPoolSizeValid(long low, long high) { return high - low + 1 <= kMaxPoolSize; }

BOOL IsAllDigits(const CString& text) {
  for (char c : text.str())
    if (c < '0' || c > '9') return FALSE;
  return TRUE;
}

BOOL IsNonReservedPort(long port) { return port >= kFirstNonReservedPort; }

BOOL ValidatePortsAndPools(CWnd* owner, int protocol, CString& text, BOOL silent, const char* reservedPoolCaption) {
  Boxes boxes(owner, silent);
  std::vector<CString> entries = SplitAtBlanks(text);
  int pools = 0;
  // An entry counts as a pool when it contains a dash.
  for (const CString& e : entries) pools += e.Find('-') >= 0;
  // Pools are refused for IP.PIPE before any entry is checked; this box bypasses Boxes, so it has
  // no owner window.
  if (protocol > kPortsTcpip && pools > 0) {
    if (!silent) AfxMessageBox(kPoolsForIpOnly, MB_OK | MB_ICONEXCLAMATION);
    return FALSE;
  }
  CString result;
  for (const CString& entry : entries) {
    int dash = entry.Find('-');
    if (dash < 0) {
      // Because PortValue saturates, a long digit string still compares above kMaxPort.
      if (!IsAllDigits(entry) || PortValue(entry) > kMaxPort) {
        boxes.Show(kNotAPortNumber, kInvalidPortNumber);
        return FALSE;
      }
      // A reserved port only warns; the entry is still accepted.
      if (!IsNonReservedPort(PortValue(entry))) boxes.Show(kReservedPort, kInvalidPortNumber);
    } else {
      // The text before the first dash is the low end and the rest is the high end, so "1-2-3"
      // fails the digit check on "2-3".
      CString lowText = entry.Left(dash), highText = entry.Mid(dash + 1);
      if (!IsAllDigits(lowText) || !IsAllDigits(highText) || PortValue(lowText) > kMaxPort ||
          PortValue(highText) > kMaxPort) {
        boxes.Show(kNotAPortNumber, kInvalidPortPool);
        return FALSE;
      }
      long low = PortValue(lowText), high = PortValue(highText);
      // A pool runs upwards: a high end below the low end names no ports.
      if (!IsPoolSizeValid(low, high) || high < low) {
        boxes.Show(kPoolTooLarge, kInvalidPortPool);
        return FALSE;
      }
      if (!IsNonReservedPort(low) || !IsNonReservedPort(high)) boxes.Show(kReservedPort, reservedPoolCaption);
    }
    if (!result.IsEmpty()) result += " ";
    result += entry;
  }
  // text is rewritten only when every entry passes, for example "1918   6014-6023" becomes "1918
  // 6014-6023".
  text = result;
  return TRUE;
}

void SharedDialogOnOK(CDialog& dlg) {
  dlg.UpdateData(TRUE);
  CWnd* ok = dlg.GetDlgItem(IDOK);
  if (ok && CWnd::GetFocus() && CWnd::GetFocus()->m_hWnd == ok->m_hWnd) dlg.EndDialog(IDOK);
}
