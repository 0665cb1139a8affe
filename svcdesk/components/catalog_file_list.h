// The transfer of the products' catalog and attribute files to a mainframe management
// server: the files below the portal server's folder ("hsvatr\*.atr", "ryhbcatl\*.cat"),
// the user's choice of them, and their put by FTP into a partitioned data set, one member a
// file, after the user was told which members the host already has.
//
//   CCatalogFileList list(doc->GetVpqsDirectory());
//   list.TransferCatalogFiles();        // dialogs, messages and status text of its own
//
// The connection asks for TLS; a host without it gets plain FTP only after the user agreed,
// before the password goes out. The password lives only for the transfer.
#pragma once

#include <memory>

#include "framework/afxwin.h"

namespace platform {
class FtpConnection;
}

// The default data set: high-level qualifier, then the data set below it.
constexpr const char* kDefaultTransferDsn = "hilev.midlev.TQZXDATV";
// The longest member name and qualifier a host takes.
constexpr int kMaxMemberName = 8;
constexpr int kMaxQualifier = 8;

class CCatalogFileList {
 public:
  explicit CCatalogFileList(const CString& baseFolder);
  virtual ~CCatalogFileList();

  bool TransferCatalogFiles();

  void FindLocalFiles(const CString& subfolder, const CString& extension, CStringArray& result);
  bool ChooseFiles(const CStringArray& attributes, const CStringArray& catalogs);
  CString GetProductTitle(const CString& path);
  // `port` 0: the FTP port.
  void FtpPutFiles(const CString& host, const CString& user, CString& password, const CString& dsn, int port = 0);
  bool CompareWithHost(CString& existingText, CString& newText, CStringArray& existing, CStringArray& fresh);
  bool PartitionedDatasetExists(const CString& name);
  void CloseFtp();

  const CStringArray& Files() const { return m_files; }
  const CStringArray& MemberNames() const { return m_memberNames; }
  // The member name a local file is sent under.
  static CString MemberNameOf(const CString& path);

 private:
  bool ListHost(std::vector<std::string>& lines);

  CString m_strBaseFolder;
  CStringArray m_files;
  CStringArray m_memberNames;
  CStringArray m_hostNames;
  std::unique_ptr<platform::FtpConnection> m_ftp;
};

// A stop box "text: code\nmessage": the internet library's or the system's message of the
// code, else the server's last reply (whose number then replaces the code).
void ShowInternetError(DWORD code, const CString& text, const platform::FtpConnection* ftp = nullptr);

// Host names, user ids and data set names without control characters; data set
// qualifiers of 1 to 8 letters, digits, "@", "#", "$" or "-" (the first qualifier may be
// empty when the name has no "."); member names of 1 to 8 letters, digits, "@", "#", "$".
bool IsTransferText(const CString& text);
bool IsTransferDsn(const CString& dsn);
bool IsMemberName(const CString& name);

class CTransferSelectDialog : public CDialog {
 public:
  enum { IDD = 215 };
  CTransferSelectDialog(const CStringArray& attributes, const CStringArray& catalogs, CWnd* parent = nullptr);

  CStringArray m_chosen;

 protected:
  BOOL OnInitDialog() override;
  void OnOK() override;
  void OnSelectAll();
  DECLARE_MESSAGE_MAP()

 private:
  CStringArray m_attributes, m_catalogs;
  std::vector<std::pair<int, int>> m_rows;  // (list, index) of each row
  CListCtrl m_list;
};

class CFtpTransferDialog : public CDialog {
 public:
  enum { IDD = 216 };
  explicit CFtpTransferDialog(CWnd* parent = nullptr);

  CString m_strHost, m_strUser, m_strPassword, m_strDsn;

 protected:
  void DoDataExchange(CDataExchange* pDX) override;
};
