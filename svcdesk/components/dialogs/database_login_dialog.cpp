/*
 * Edits the database login, prefilling it from the registry and handing it back scrambled.
 * OnInitDialog saves the working directory, switches to the install folder and loads the scramble
 * library with its two entries. It then reads and unscrambles the stored user and password under
 * HKEY_LOCAL_MACHINE. OnOK validates the fields and scrambles copies of them into the
 * m_strScrambled members. OnOK's success path and OnCancel both restore the directory and unload
 * the library, and the destructor unloads it for any other exit.
 */
#include "svcdesk/components/dialogs/database_login_dialog.h"

#include <vector>

#include "platform/library.h"
#include "platform/registry.h"
#include "platform/root.h"
#include "svcdesk/core/current_dir.h"

namespace {

enum : int { IDC_USER_ID = 1031, IDC_PASSWORD = 1032, IDC_REENTERED = 1033 };

constexpr const char* kLoginKeyFormat = "SOFTWARE\\Varnix\\YWP\\Ver%s\\Primary\\Environment";
constexpr const char* kScrambleLibrary = "yszbase.dll";
// Largest value, in bytes, read from the registry; longer values make the read fail.
constexpr DWORD kMaxStoredValue = 80;

const vx::ResourceRegistrar kResources(
    "svcdesk", {},
    {{CDatabaseLoginDialog::IDD, "Enter User ID and Password", {
          {vx::Ctl::Static, IDC_STATIC, "Please enter User ID and Password for connection to the Warehouse Proxy database."},
          {vx::Ctl::Static, IDC_STATIC, "User ID:"},
          {vx::Ctl::Edit, IDC_USER_ID, "", ES_AUTOHSCROLL, 0, nullptr, 24},
          {vx::Ctl::Static, IDC_STATIC, "Password:"},
          {vx::Ctl::Edit, IDC_PASSWORD, "", ES_AUTOHSCROLL | ES_PASSWORD, 0, nullptr, 24},
          {vx::Ctl::Static, IDC_STATIC, "Reenter Password:"},
          {vx::Ctl::Edit, IDC_REENTERED, "", ES_AUTOHSCROLL | ES_PASSWORD, 0, nullptr, 24},
          {vx::Ctl::PushButton, IDOK, "OK", BS_DEFPUSHBUTTON},
          {vx::Ctl::PushButton, IDCANCEL, "Cancel"}}}});

BOOL ReadValue(HKEY key, const char* name, CString& out) {
  // One byte past the size passed in stays zero, so a value that fills the buffer without a
  // terminator still ends in NUL.
  char buffer[kMaxStoredValue + 1] = {};
  DWORD size = kMaxStoredValue;
  DWORD type = 0;
  // The value type is not checked; any failure, including a value over kMaxStoredValue bytes,
  // yields FALSE and leaves out unchanged.
  if (RegQueryValueEx(key, name, nullptr, &type, reinterpret_cast<BYTE*>(buffer), &size) != ERROR_SUCCESS) return FALSE;
  out = buffer;
  return TRUE;
}

}  // namespace

CString CDatabaseLoginDialog::DefaultLogin() {
  return CString(platform::RootSetting(platform::LocalRoot(), "warehouse", "dblogin", kDefaultWarehouseLogin));
}

CDatabaseLoginDialog::CDatabaseLoginDialog(const CString& installFolder, const CString& versionNumber, CWnd* parent)
    : CDialog(IDD, parent), m_strInstallFolder(installFolder), m_strVersionNumber(versionNumber) {
  // All three fields start equal, so an untouched dialog passes the match check in OnOK.
  m_strUserId = m_strPassword = m_strReenteredPassword = DefaultLogin();
}

// Covers a dialog destroyed without OK or Cancel; after those, the cleared handle makes this call
// do nothing.
CDatabaseLoginDialog::~CDatabaseLoginDialog() { ReleaseLibrary(); }

void CDatabaseLoginDialog::DoDataExchange(CDataExchange* pDX) {
  CDialog::DoDataExchange(pDX);
  DDX_Text(pDX, IDC_USER_ID, m_strUserId);
  DDX_Text(pDX, IDC_PASSWORD, m_strPassword);
  DDX_Text(pDX, IDC_REENTERED, m_strReenteredPassword);
}

BOOL CDatabaseLoginDialog::Transform(ScrambleEntry entry, CString& text) {
  if (!entry) return FALSE;
  // The entry works in place on a NUL-terminated copy sized to the text plus its terminator ("abc"
  // gives 4 bytes), so its output cannot outgrow the input; the text is then cut at the first NUL.
  std::vector<char> buffer(text.str().begin(), text.str().end());
  buffer.push_back('\0');
  if (entry(buffer.data(), int(buffer.size()), 1) != 0) return FALSE;
  text = buffer.data();
  return TRUE;
}

void CDatabaseLoginDialog::ReleaseLibrary() {
  if (m_hLibrary) FreeLibrary(m_hLibrary);
  m_hLibrary = nullptr;
  // Clearing the entries keeps Transform from calling into an unloaded library.
  m_pfnScramble = m_pfnUnScramble = nullptr;
}

BOOL CDatabaseLoginDialog::OnInitDialog() {
  m_strSavedDirectory = GetCurrentDirectoryPath();
  // The directory stays switched until OK succeeds or Cancel is pressed.
  SetCurrentDirectoryPath(m_strInstallFolder);
  m_hLibrary = LoadLibrary((m_strInstallFolder + "\\" + kScrambleLibrary).str());
  if (m_hLibrary) {
    m_pfnScramble = reinterpret_cast<ScrambleEntry>(GetProcAddress(m_hLibrary, "EGG1_Scramble"));
    m_pfnUnScramble = reinterpret_cast<ScrambleEntry>(GetProcAddress(m_hLibrary, "EGG1_UnScramble"));
  }
  CString keyPath;
  // The version is spliced into the key path; "350" yields the segment Ver350.
  keyPath.Format(kLoginKeyFormat, m_strVersionNumber.GetString());
  HKEY key = nullptr;
  if (RegOpenKeyEx(HKEY_LOCAL_MACHINE, keyPath, 0, KEY_READ, &key) == ERROR_SUCCESS) {
    CString user, password;
    // Short-circuits, so the password is read only when the user ID was; the key is closed before
    // any decoding.
    BOOL both = ReadValue(key, "ODBCUSERID", user) && ReadValue(key, "ODBCPASSWORD", password);
    RegCloseKey(key);
    if (both && m_hLibrary) {
      // The fields change only when both values decode; a missing UnScramble entry also lands in
      // the failure box. The re-entry field keeps the default, so the password must be retyped
      // unless it equals that default.
      if (Transform(m_pfnUnScramble, user) && Transform(m_pfnUnScramble, password)) {
        m_strUserId = user;
        m_strPassword = password;
      } else {
        AfxMessageBox("Decoding failed", MB_OK | MB_ICONSTOP);
      }
    }
  }
  // Called after the members are set, because its data exchange pushes them into the controls.
  CDialog::OnInitDialog();
  for (int id : {IDC_PASSWORD, IDC_REENTERED})
    if (auto* edit = static_cast<CEdit*>(GetDlgItem(id))) edit->SetPasswordChar('*');
  return TRUE;
}

void CDatabaseLoginDialog::OnOK() {
  UpdateData(TRUE);
  auto refuse = [this](const char* text, int field) {
    AfxMessageBox(text, MB_OK | MB_ICONEXCLAMATION);
    GotoDlgCtrl(GetDlgItem(field));
  };
  if (m_strUserId.IsEmpty()) return refuse("Please provide a user ID.", IDC_USER_ID);
  if (m_strPassword.IsEmpty()) return refuse("Please provide a password.", IDC_PASSWORD);
  if (m_strReenteredPassword.IsEmpty()) return refuse("Please re-enter password for verification.", IDC_REENTERED);
  if (m_strPassword != m_strReenteredPassword)
    return refuse("The two passwords do not match.  Please re-enter one or both", IDC_REENTERED);
  CString user = m_strUserId, password = m_strPassword;
  // Copies are scrambled so the visible fields stay clear. Without the library or its Scramble
  // entry this fails, and the dialog stays open with the directory still switched and the library
  // still loaded.
  if (!Transform(m_pfnScramble, user) || !Transform(m_pfnScramble, password)) {
    AfxMessageBox("Encoding failed", MB_OK | MB_ICONSTOP);
    return;
  }
  m_strScrambledUserId = user;
  m_strScrambledPassword = password;
  SetCurrentDirectoryPath(m_strSavedDirectory);
  ReleaseLibrary();
  EndDialog(IDOK);
}

void CDatabaseLoginDialog::OnCancel() {
  SetCurrentDirectoryPath(m_strSavedDirectory);
  ReleaseLibrary();
  CDialog::OnCancel();
}
