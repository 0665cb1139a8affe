// The choice of products before a seeding run: one row per seed file found, named after
// its product and version from the product's level file, and the chosen files handed back
// per component directory.
//
//   int kind = SEED_BOTH;
//   CSeedProductDialog dlg(TRUE, hsvFiles, vpqFiles, wksFiles, dirs, &kind,
//                          " Select Product to Seed HSV", FALSE);
//   if (dlg.DoModal() == IDOK) ...   // the three arrays hold only the chosen files
#pragma once

#include <memory>
#include <vector>

#include "framework/afxwin.h"

class CSeedProductDialog : public CDialog {
 public:
  enum { IDD = 139 };
  enum { IDC_SEED_LIST = 2138, IDC_SELECT_ALL = 2139 };

  // folders: the three component directories, each ending in "\" when not empty.
  CSeedProductDialog(BOOL localRun, CStringArray& hsvFiles, CStringArray& vpqFiles, CStringArray& wksFiles,
                     const CStringArray& folders, int* seedKind, const CString& caption, BOOL preselectAll,
                     CWnd* parent = nullptr);
  ~CSeedProductDialog() override;

  BOOL DestroyWindow() override;

  // One driver line of a level file.
  struct DriverLine {
    CString product;   // the token after "DRIVER"
    CString version;   // the token after that
    int level = 0;     // the version token less its first character
    BOOL built = FALSE;
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
  };
  static DriverLine ParseDriverLine(const CString& line);
  // Reads <folder><code><level name>: the description and version of the product; FALSE
  // when it fails the level gate. readingKind 1 for the management-server and workstation
  // directories, 2 for the portal server's.
  BOOL ReadLevelFile(const CString& levelPath, const CString& productCode, int readingKind, BOOL portalMarker,
                     BOOL updateMarker, CString& description, CString& version) const;
  // Appends a row unless the first row of the same description already names the file;
  // lower-cases `file` in place.
  void AddRow(const CString& description, CString& file, const CString& version, const CString& folder,
              const char* tag, const CString& productCode);

  CListCtrl m_list;

 protected:
  void DoDataExchange(CDataExchange* pDX) override;
  BOOL OnInitDialog() override;
  void OnOK() override;
  void OnSelectAll();
  void InsertColumns();
  void AddHsvFolderRows(BOOL hsvPass);
  void AddVpqFolderRows(BOOL hsvPass);
  void AddWksFolderRows(BOOL hsvPass);
  DECLARE_MESSAGE_MAP()

 private:
  // The description and version of one file from its level file (or a fixes file's date);
  // FALSE when the level gate refuses it.
  BOOL DescribeFile(int folder, const CString& file, int readingKind, BOOL portal, BOOL update, CString& description,
                    CString& version);
  void AddFolderRows(int folder, BOOL hsvPass);

  BOOL m_bLocalRun;
  CStringArray* m_files[3];
  CStringArray m_folders;
  int* m_pSeedKind;
  CString m_strCaption;
  BOOL m_bPreselectAll;
  std::vector<std::unique_ptr<CString>> m_itemData;  // the rows' tag-and-code texts
};
