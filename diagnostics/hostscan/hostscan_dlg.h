// hostscan's main dialog: gathers a user's token report and the machine facts, shows them,
// and saves the machine facts to the report beside the program.
//
//   CHostscanDlg dlg;
//   dlg.DoModal();
#pragma once

#include <memory>
#include <string>

#include "diagnostics/hostscan/resource.h"
#include "diagnostics/hostscan/sys_info_collector.h"
#include "platform/handle.h"

class CHostscanDlg : public CDialog {
 public:
  // The output buffer's first reservation; it grows when a report needs more.
  static constexpr size_t kOutputReserve = 0x20000;

  CHostscanDlg();
  ~CHostscanDlg() override;
  BOOL OnInitDialog() override;
  void OnGather();
  void OnSave();

  // Copies `text` to the end of the output buffer.
  void AppendText(const std::string& text);
  // The Windows text of `code` (the last error when 0): mode 0 shows it, mode 1 appends it.
  void ShowError(int mode, DWORD code);
  // The text the buffer holds.
  std::string BufferText() const { return std::string(m_buffer ? m_buffer : "", m_fill); }
  // The report's path: the program's folder and the report's name.
  std::string ReportPath() const;

  CString m_logonId, m_password;
  BOOL m_userData = TRUE, m_systemData = TRUE;
  std::unique_ptr<SysInfoCollector> m_collector;
  std::string m_programPath;  // the running program's file

 protected:
  void DoDataExchange(CDataExchange* pDX) override;

 private:
  bool Reserve(size_t size);
  void ClearBuffer();

  char* m_buffer = nullptr;
  size_t m_reserved = 0;
  size_t m_fill = 0;
  HANDLE m_userToken = nullptr;

  DECLARE_MESSAGE_MAP()
};
