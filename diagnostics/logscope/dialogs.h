// logscope's dialogs: Log Data Selection (two time stamps), Filtering (keys of a
// category) and About.
//
//   CLogSelectionDlg dlg(doc->m_index.stamps);
//   if (dlg.DoModal() == IDOK) Load(dlg.m_first, dlg.m_second);
//   CFilteringDlg filters(doc->m_index.categories);
//   if (filters.DoModal() == IDOK) Apply(filters.m_chosen);
#pragma once

#include <string>
#include <unordered_map>
#include <vector>

#include "diagnostics/logscope/resource.h"

class CLogSelectionDlg : public CDialog {
 public:
  explicit CLogSelectionDlg(const std::vector<std::string>& stamps, CWnd* parent = nullptr);
  BOOL OnInitDialog() override;
  // Closes only with exactly two entries chosen.
  void OnOK() override;

  std::string m_first, m_second;  // the chosen texts in list order

 private:
  std::vector<std::string> m_stamps;
  std::vector<std::string> m_shown;
};

class CFilteringDlg : public CDialog {
 public:
  explicit CFilteringDlg(const std::unordered_map<std::string, std::string>& categories, CWnd* parent = nullptr);
  BOOL OnInitDialog() override;
  void OnOK() override;
  // A category chosen: the list holds that category's keys.
  void OnCategoryChanged();

  std::vector<std::string> m_chosen;

 private:
  const std::unordered_map<std::string, std::string>& m_categories;
  DECLARE_MESSAGE_MAP()
};

class CAboutDlg : public CDialog {
 public:
  CAboutDlg() : CDialog(IDD_ABOUTBOX) {}
};
