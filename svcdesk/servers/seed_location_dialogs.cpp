/*
 * Builds two seeding dialogs from control templates registered at static start-up: one asks only
 * where the management server is, the other also asks which data to seed. Both open through
 * InitLocation, which sets the caller's caption and greys "On this computer" when no server is
 * installed here. ChooseLocation keeps the two radio buttons exclusive by hand, because they are
 * BS_RADIOBUTTON and not auto radio buttons. Each OnOK reads the location into m_bThisComputer;
 * the options dialog first refuses to close while neither data box is checked.
 */
#include "svcdesk/servers/seed_location_dialogs.h"

#include "svcdesk/servers/seed_kind.h"

namespace {

// OK is the default button, so Enter confirms the dialog.
std::vector<vx::ControlTemplate> LocationControls() {
  return {
      {vx::Ctl::PushButton, IDOK, "OK", BS_DEFPUSHBUTTON},
      {vx::Ctl::PushButton, IDCANCEL, "Cancel"},
      {vx::Ctl::GroupBox, IDC_STATIC, "HSV Location", 0, 2},
      {vx::Ctl::RadioButton, IDC_SEED_THIS_COMPUTER, "On this computer", BS_RADIOBUTTON},
      {vx::Ctl::RadioButton, IDC_SEED_OTHER_COMPUTER, "On a different computer", BS_RADIOBUTTON},
  };
}

// Starts from the location controls so both dialogs use the same IDs, and the shared location
// handlers work in either one.
std::vector<vx::ControlTemplate> OptionsControls() {
  std::vector<vx::ControlTemplate> controls = LocationControls();
  controls.push_back({vx::Ctl::GroupBox, IDC_STATIC, "Seeding Data to Use", WS_GROUP, 2});
  controls.push_back(
      {vx::Ctl::CheckBox, IDC_SEED_HSV_DATA, "Monitoring and automation definitions", BS_AUTOCHECKBOX | WS_TABSTOP});
  controls.push_back({vx::Ctl::CheckBox, IDC_SEED_VPQ_DATA, "VarnixNet Portal definitions", BS_AUTOCHECKBOX | WS_TABSTOP});
  return controls;
}

// Registers the caption, the message and both dialog templates under "svcdesk" during static
// initialisation, before any of these dialogs can be created.
const vx::ResourceRegistrar kResources(
    "svcdesk",
    {{IDS_SEED_CAPTION, "Seed HSV"}, {IDS_SEED_SELECT_DATA, "At least one seed data item must be selected."}},
    {{CSeedLocationDialog::IDD, "Seed HSV", LocationControls()},
     {CSeedOptionsDialog::IDD, "Seed HSV", OptionsControls()}});

// The opening of both dialogs: the caller's caption, and "On this computer" only when a
// management server is installed here.
void InitLocation(CDialog& dlg, const CString& caption, BOOL hsvHere, CWnd*& thisComputer, CWnd*& otherComputer) {
  dlg.SetWindowText(caption);
  thisComputer = dlg.GetDlgItem(IDC_SEED_THIS_COMPUTER);
  otherComputer = dlg.GetDlgItem(IDC_SEED_OTHER_COMPUTER);
  // With no server here, only the other-computer choice is checked and usable.
  if (!hsvHere) {
    dlg.CheckDlgButton(IDC_SEED_OTHER_COMPUTER, 1);
    dlg.CheckDlgButton(IDC_SEED_THIS_COMPUTER, 0);
    if (thisComputer) thisComputer->EnableWindow(FALSE);
  } else {
    dlg.CheckDlgButton(IDC_SEED_THIS_COMPUTER, 1);
    dlg.CheckDlgButton(IDC_SEED_OTHER_COMPUTER, 0);
  }
}

// Plain radio buttons do not uncheck one another, so each click sets both states explicitly.
void ChooseLocation(CDialog& dlg, BOOL thisComputer) {
  dlg.CheckDlgButton(IDC_SEED_THIS_COMPUTER, thisComputer ? 1 : 0);
  dlg.CheckDlgButton(IDC_SEED_OTHER_COMPUTER, thisComputer ? 0 : 1);
}

}  // namespace

BEGIN_MESSAGE_MAP(CSeedLocationDialog, CDialog)
ON_BN_CLICKED(IDC_SEED_THIS_COMPUTER, OnThisComputer)
ON_BN_CLICKED(IDC_SEED_OTHER_COMPUTER, OnOtherComputer)
END_MESSAGE_MAP()

CSeedLocationDialog::CSeedLocationDialog(BOOL hsvHere, BOOL, BOOL, const CString& caption, CWnd* parent)
    : CDialog(IDD, parent), m_bHsvHere(hsvHere), m_strCaption(caption) {}

BOOL CSeedLocationDialog::OnInitDialog() {
  CDialog::OnInitDialog();
  InitLocation(*this, m_strCaption, m_bHsvHere, m_pThisComputer, m_pOtherComputer);
  return TRUE;
}

void CSeedLocationDialog::OnThisComputer() { ChooseLocation(*this, TRUE); }
void CSeedLocationDialog::OnOtherComputer() { ChooseLocation(*this, FALSE); }

void CSeedLocationDialog::OnOK() {
  UpdateData(TRUE);
  // Reads the location from the button itself rather than through data exchange.
  m_bThisComputer = IsDlgButtonChecked(IDC_SEED_THIS_COMPUTER) ? TRUE : FALSE;
  EndDialog(IDOK);
}

BEGIN_MESSAGE_MAP(CSeedOptionsDialog, CDialog)
ON_BN_CLICKED(IDC_SEED_THIS_COMPUTER, OnThisComputer)
ON_BN_CLICKED(IDC_SEED_OTHER_COMPUTER, OnOtherComputer)
END_MESSAGE_MAP()

CSeedOptionsDialog::CSeedOptionsDialog(BOOL hsvHere, BOOL noHsvData, BOOL noVpqData, const CString& caption,
                                       CWnd* parent)
    : CDialog(IDD, parent),
      m_bHsvHere(hsvHere),
      m_strCaption(caption),
      m_bNoHsvData(noHsvData),
      m_bNoVpqData(noVpqData) {}

// DDX_Control binds the two check-box members; DDX_Check copies their states into m_bHsvData and
// m_bVpqData when UpdateData(TRUE) runs.
void CSeedOptionsDialog::DoDataExchange(CDataExchange* pDX) {
  CDialog::DoDataExchange(pDX);
  DDX_Control(pDX, IDC_SEED_VPQ_DATA, m_vpqDataBox);
  DDX_Control(pDX, IDC_SEED_HSV_DATA, m_hsvDataBox);
  DDX_Check(pDX, IDC_SEED_HSV_DATA, m_bHsvData);
  DDX_Check(pDX, IDC_SEED_VPQ_DATA, m_bVpqData);
}

BOOL CSeedOptionsDialog::OnInitDialog() {
  CDialog::OnInitDialog();
  InitLocation(*this, m_strCaption, m_bHsvHere, m_pThisComputer, m_pOtherComputer);
  // A set "no data" flag leaves its box unchecked and disabled; otherwise the box starts checked
  // and enabled.
  m_hsvDataBox.SetCheck(m_bNoHsvData ? 0 : 1);
  m_hsvDataBox.EnableWindow(!m_bNoHsvData);
  m_vpqDataBox.SetCheck(m_bNoVpqData ? 0 : 1);
  m_vpqDataBox.EnableWindow(!m_bNoVpqData);
  return TRUE;
}

void CSeedOptionsDialog::OnThisComputer() { ChooseLocation(*this, TRUE); }
void CSeedOptionsDialog::OnOtherComputer() { ChooseLocation(*this, FALSE); }

void CSeedOptionsDialog::OnOK() {
  UpdateData(TRUE);
  // Returning before EndDialog keeps the dialog open after the warning, so the caller never sees
  // IDOK with no data chosen.
  if (!m_bHsvData && !m_bVpqData) {
    AfxMessageBox(IDS_SEED_SELECT_DATA, MB_ICONEXCLAMATION);
    return;
  }
  m_bThisComputer = IsDlgButtonChecked(IDC_SEED_THIS_COMPUTER) ? TRUE : FALSE;
  EndDialog(IDOK);
}
