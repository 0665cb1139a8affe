/*
 * Asks for the node id and protocol of a management server on another computer and stores them in
 * that server object's settings. It then opens the protocol connection dialog on the same
 * settings. Only that dialog's OK closes this one with IDOK; cancelling it returns here with
 * HsvName and Protocol1 already changed.
 */
#include "svcdesk/servers/nonresident_node_dialog.h"

#include "svcdesk/core/trace_dialogs/text_report_dialog.h"
#include "svcdesk/servers/nonresident_hsv_object.h"
#include "svcdesk/servers/protocol_dialogs.h"
#include "svcdesk/servers/seed_kind.h"

namespace {

using F = CHsvSettings;
using D = CNonResidentNodeDialog;

constexpr const char* kHelpFileName = "\\hsvnodeid.txt";

const vx::ResourceRegistrar kResources(
    "svcdesk",
    {{IDS_NODE_ID_BLANK, "The HSV Node ID cannot be blank."},
     {IDS_NODE_ID_HAS_BLANKS, "The HSV Node ID cannot contain blanks."}},
    {{D::IDD,
      "Non-Resident HSV Connection",
      {{vx::Ctl::GroupBox, IDC_STATIC, "HSV Node ID", 0, 2},
       {vx::Ctl::Edit, D::IDC_NODE_ID, "", ES_AUTOHSCROLL, 0, nullptr, 30},
       {vx::Ctl::CheckBox, D::IDC_UPPERCASE, "Uppercase", BS_AUTOCHECKBOX | WS_TABSTOP},
       {vx::Ctl::GroupBox, IDC_STATIC, "Protocol", 0, 3},
       {vx::Ctl::RadioButton, D::IDC_PROTOCOL_IP, "IP (UDP)", WS_GROUP},
       {vx::Ctl::RadioButton, D::IDC_PROTOCOL_SNA, "SNA"},
       {vx::Ctl::RadioButton, D::IDC_PROTOCOL_IPPIPE, "IP.PIPE (TCP)"},
       {vx::Ctl::PushButton, D::IDC_WHATS_THIS, "What's this? ..."},
       {vx::Ctl::PushButton, IDOK, "OK", BS_DEFPUSHBUTTON},
       {vx::Ctl::PushButton, IDCANCEL, "Cancel"}}}});

}  // namespace

BEGIN_MESSAGE_MAP(CNonResidentNodeDialog, CDialog)
ON_BN_CLICKED(IDC_WHATS_THIS, OnWhatsThis)
END_MESSAGE_MAP()

CNonResidentNodeDialog::CNonResidentNodeDialog(const CString& helpFolder, CWnd* parent)
    : CDialog(IDD, parent), m_strHelpFolder(helpFolder) {}

void CNonResidentNodeDialog::DoDataExchange(CDataExchange* pDX) {
  CDialog::DoDataExchange(pDX);
  DDX_Control(pDX, IDC_UPPERCASE, m_uppercaseBox);
  DDX_Control(pDX, IDC_NODE_ID, m_nodeIdEdit);
  // DDX_Radio yields 0, 1 or 2 for IP, SNA and IP.PIPE, following the consecutive ids from the
  // WS_GROUP button.
  DDX_Radio(pDX, IDC_PROTOCOL_IP, m_nProtocol);
  DDX_Text(pDX, IDC_NODE_ID, m_strNodeId);
  DDX_Check(pDX, IDC_UPPERCASE, m_bUppercase);
}

BOOL CNonResidentNodeDialog::OnInitDialog() {
  CDialog::OnInitDialog();
  CString protocol = m_pServer ? m_pServer->GetSettings()->GetField(F::Protocol1) : CString();
  // Any Protocol1 other than SNA or IP.PIPE selects IP, including an empty one or no server
  // object.
  if (protocol.CompareNoCase(kProtocolSna) == 0) m_nProtocol = 1;
  else if (protocol.CompareNoCase(kProtocolIppipe) == 0) m_nProtocol = 2;
  else m_nProtocol = 0;
  // The node id always starts empty; a stored HsvName is not shown.
  m_strNodeId.Empty();
  m_nodeIdEdit.SetFocus();
  UpdateData(FALSE);
  // FALSE tells the dialog manager that focus was set here, so it stays on the node id field.
  return FALSE;
}

void CNonResidentNodeDialog::OnOK() {
  UpdateData(TRUE);
  // Only blanks are trimmed, so any blank left inside the id is refused below.
  m_strNodeId.Trim(" ");
  if (m_strNodeId.IsEmpty() || m_strNodeId.Find(' ') >= 0) {
    AfxMessageBox(m_strNodeId.IsEmpty() ? IDS_NODE_ID_BLANK : IDS_NODE_ID_HAS_BLANKS, MB_OK | MB_ICONEXCLAMATION);
    m_nodeIdEdit.SetFocus();
    return;
  }
  if (!m_pServer) return;
  CHsvSettings* settings = m_pServer->GetSettings();
  CString name = m_strNodeId;
  // Uppercase changes only the stored name, not the text in the field.
  if (m_bUppercase) name.MakeUpper();
  settings->SetField(F::HsvName, name);
  settings->SetField(F::Protocol1, m_nProtocol == 0 ? kProtocolTcpip : m_nProtocol == 1 ? kProtocolSna : kProtocolIppipe);
  // A cancel in the connection dialog keeps this dialog open for another try.
  CNonResidentHsvDialog connection(settings, nullptr);
  if (connection.DoModal() == IDOK) EndDialog(IDOK);
}

void CNonResidentNodeDialog::OnWhatsThis() {
  CTextReportDialog help;
  // The help folder is joined with a name that brings its own leading backslash.
  help.m_strFileName = m_strHelpFolder + kHelpFileName;
  help.DoModal();
}
