// The first step of seeding a management server on another computer: its node id and the
// protocol it is reached by, stored in the server object's settings, then the connection
// dialog of that protocol.
//
//   CNonResidentNodeDialog dlg(programDir);      // "What's this?" shows programDir\hsvnodeid.txt
//   dlg.SetServerObject(&server);                // before DoModal
//   if (dlg.DoModal() == IDOK) server.SeedDatabase(nullptr);
#pragma once

#include "framework/afxwin.h"

class CNonResidentHsvObject;

class CNonResidentNodeDialog : public CDialog {
 public:
  enum { IDD = 150 };
  enum {
    IDC_NODE_ID = 2205,
    IDC_PROTOCOL_IP = 2206,
    IDC_PROTOCOL_SNA = 2207,
    IDC_PROTOCOL_IPPIPE = 2208,
    IDC_WHATS_THIS = 2295,
    IDC_UPPERCASE = 2363
  };

  explicit CNonResidentNodeDialog(const CString& helpFolder, CWnd* parent = nullptr);
  void SetServerObject(CNonResidentHsvObject* server) { m_pServer = server; }

  CString m_strNodeId;
  int m_bUppercase = 1;
  int m_nProtocol = -1;
  CString m_strHelpFolder;
  CButton m_uppercaseBox;
  CEdit m_nodeIdEdit;

 protected:
  void DoDataExchange(CDataExchange* pDX) override;
  BOOL OnInitDialog() override;
  void OnOK() override;
  void OnWhatsThis();
  DECLARE_MESSAGE_MAP()

 private:
  CNonResidentHsvObject* m_pServer = nullptr;
};
