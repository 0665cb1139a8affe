// The partition-file editor: a list of partition names with their IP.PIPE hosts, read
// from and written to a partition file, and the dialog that adds or changes one entry.
//
//   CPartitionFileDialog editor(record.GetField(CHsvSettings::IppipePartFile));
//   editor.DoModal();             // OK rewrites the file; Cancel leaves it alone
//
// A file line: the partition name, then "IP.PIPE:<HOST>" for each host, each followed by
// two blanks. Lines that are empty or start with "#" are comments; the editor drops them.
#pragma once

#include <vector>

#include "framework/afxwin.h"

// One entry of a partition file.
struct PartitionEntry {
  CString name;
  std::vector<CString> hosts;
};

// The entries of a partition file's text lines (comments skipped).
std::vector<PartitionEntry> ParsePartitionLines(const std::vector<std::string>& lines);
// One line as the editor writes it, from a name and blank-separated host names.
CString FormatPartitionLine(const CString& name, const CString& hosts);

class CAddPartitionDialog : public CDialog {
 public:
  enum { IDD = 184 };
  explicit CAddPartitionDialog(CWnd* parent = nullptr);

  CString m_strHostNames;
  CString m_strPartitionName;

 protected:
  void DoDataExchange(CDataExchange* pDX) override;
  BOOL OnInitDialog() override;
  void OnOK() override;
};

class CPartitionFileDialog : public CDialog {
 public:
  enum { IDD = 183 };
  explicit CPartitionFileDialog(const CString& path, CWnd* parent = nullptr);

  const CString& GetPath() const { return m_strPath; }

 protected:
  void DoDataExchange(CDataExchange* pDX) override;
  BOOL OnInitDialog() override;
  void OnOK() override;
  void OnAdd();
  void OnRemove();
  void OnEdit();
  void UpdateOkButton();
  DECLARE_MESSAGE_MAP()

  CButton m_btnOK;
  CListCtrl m_list;
  CString m_strPath;
};
