// Menus with command update, dialogs with data exchange.
#pragma once

#include "framework/controls.h"

class CMenu : public CObject {
 public:
  CMenu() = default;
  ~CMenu() override;
  CMenu(const CMenu&) = delete;
  CMenu& operator=(const CMenu&) = delete;

  HMENU m_hMenu = nullptr;
  static CMenu* FromHandle(HMENU h);
  BOOL LoadMenu(UINT id);
  BOOL CreatePopupMenu();
  BOOL DestroyMenu();
  BOOL Attach(HMENU h) { m_hMenu = h; m_owned = false; return h != nullptr; }
  HMENU Detach() { HMENU h = m_hMenu; m_hMenu = nullptr; return h; }
  CMenu* GetSubMenu(int pos) const;
  UINT GetMenuItemCount() const;
  UINT GetMenuItemID(int pos) const;
  int GetMenuString(UINT item, CString& out, UINT flags) const;
  BOOL AppendMenu(UINT flags, UINT_PTR id = 0, const char* text = nullptr);
  UINT EnableMenuItem(UINT item, UINT enable);
  UINT CheckMenuItem(UINT item, UINT check);
  UINT GetMenuState(UINT item, UINT flags) const;
  // Shows the menu; the chosen command goes to `owner` as WM_COMMAND (or is returned with
  // TPM_RETURNCMD). Update handlers of the owner's command route run first.
  BOOL TrackPopupMenu(UINT flags, int x, int y, CWnd* owner, LPRECT = nullptr);

 private:
  bool m_owned = false;
};

// Runs the update handlers of every command of `menu` through `target` (as a menu does
// when it opens); with `disableIfNoHandler` commands nobody handles are greyed.
void AfxUpdateMenu(CMenu* menu, CCmdTarget* target, BOOL disableIfNoHandler = TRUE);

// The state of one command's user-interface element while its update handler runs.
class CCmdUI {
 public:
  virtual ~CCmdUI() = default;
  UINT m_nID = 0;
  UINT m_nIndex = 0;
  CMenu* m_pMenu = nullptr;
  CWnd* m_pOther = nullptr;
  BOOL m_bEnableChanged = FALSE;
  virtual void Enable(BOOL on = TRUE);
  virtual void SetCheck(int check = 1);
  virtual void SetRadio(BOOL on = TRUE) { SetCheck(on ? 1 : 0); }
  virtual void SetText(const char* text);
  // Runs the update handler through `target`'s route; with `disableIfNoHandler`, a command
  // that nothing handles is disabled.
  BOOL DoUpdate(CCmdTarget* target, BOOL disableIfNoHandler);
};

class CDataExchange {
 public:
  CDataExchange(CWnd* dlg, BOOL save) : m_bSaveAndValidate(save), m_pDlgWnd(dlg) {}
  BOOL m_bSaveAndValidate;
  CWnd* m_pDlgWnd;
  HWND m_idLastControl = nullptr;
  BOOL m_bEditLastControl = FALSE;
  HWND PrepareCtrl(int id);
  HWND PrepareEditCtrl(int id);
  // Ends the exchange as failed: the focus goes to the last control, UpdateData is FALSE.
  [[noreturn]] void Fail();
};

class CDialog : public CWnd {
  DECLARE_DYNAMIC(CDialog)
 public:
  CDialog() = default;
  explicit CDialog(UINT templateId, CWnd* parent = nullptr) : m_nIDTemplate(templateId), m_pParentWnd(parent) {}
  ~CDialog() override;

  virtual INT_PTR DoModal();
  virtual BOOL OnInitDialog();
  virtual void OnOK();
  virtual void OnCancel();
  void EndDialog(int result);
  BOOL UpdateData(BOOL save = TRUE);
  void GotoDlgCtrl(CWnd* ctl);
  void NextDlgCtrl();
  void PrevDlgCtrl();
  void SetDefID(UINT id) { m_nDefID = id; }
  DWORD GetDefID() const { return m_nDefID; }
  BOOL DestroyWindow() override;
  UINT GetTemplateId() const { return m_nIDTemplate; }

  // Builds the dialog's windows from its template without running it (backends' smoke
  // tests, and DoModal itself).
  BOOL CreateFromTemplate();

  UINT m_nIDTemplate = 0;
  UINT m_nIDHelp = 0;
  CWnd* m_pParentWnd = nullptr;

 protected:
  virtual void DoDataExchange(CDataExchange* pDX);
  UINT m_nDefID = IDOK;
  DECLARE_MESSAGE_MAP()
};

// Data exchange between dialog members and controls, in both directions.
void DDX_Control(CDataExchange* pDX, int id, CWnd& control);
void DDX_Text(CDataExchange* pDX, int id, CString& value);
void DDX_Text(CDataExchange* pDX, int id, int& value);
void DDX_Text(CDataExchange* pDX, int id, UINT& value);
void DDX_Text(CDataExchange* pDX, int id, long& value);
void DDX_Check(CDataExchange* pDX, int id, int& value);
void DDX_Radio(CDataExchange* pDX, int id, int& value);
void DDX_CBIndex(CDataExchange* pDX, int id, int& value);
void DDX_CBString(CDataExchange* pDX, int id, CString& value);
void DDX_CBStringExact(CDataExchange* pDX, int id, CString& value);
void DDX_LBIndex(CDataExchange* pDX, int id, int& value);
void DDX_LBString(CDataExchange* pDX, int id, CString& value);
// Maximum length of the last exchanged edit: limits it when pushing, refuses a longer
// value with the framework's standard message when pulling. Skipped entirely while the
// application's silent flag is set (CWinApp::IsSilent).
void DDV_MaxChars(CDataExchange* pDX, const CString& value, int max);
void DDV_MinMaxInt(CDataExchange* pDX, int value, int min, int max);
void DDV_MinMaxUInt(CDataExchange* pDX, UINT value, UINT min, UINT max);

// Standard messages of the framework's data exchange (string ids of module "framework").
constexpr UINT AFX_IDP_PARSE_INT = 0xF110, AFX_IDP_PARSE_REAL = 0xF111,
               AFX_IDP_PARSE_INT_RANGE = 0xF112, AFX_IDP_PARSE_STRING_SIZE = 0xF113,
               AFX_IDP_PARSE_UINT = 0xF116;
