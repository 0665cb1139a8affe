/*
 * Edits the SOAP server hubs file as a tree: a HUBS root, one sorted item per hub, and under each
 * hub its Protocol (with SNA details beneath it), Alias, Service Name and an optional Access
 * branch of Query and Update users. OnInitDialog loads the file through CHubsFileReader, whose
 * callback feeds each hub into AddHubToTree; Add Hub and Add User build items through the same
 * paths. The single m_hub field is shared scratch state: each producer fills it before calling
 * AddHubToTree or AddAccessItems, and WriteHubsFile refills it for each hub with ReadHubFromTree
 * before writing. Saving depends on the fixed child order under each hub, which the delete rules
 * protect.
 */
#include "svcdesk/servers/soap_hubs_dialog.h"

#include <vector>

#include "svcdesk/components/hsv_settings.h"
#include "svcdesk/core/install_dirs.h"
#include "svcdesk/core/service_config_object.h"
#include "svcdesk/core/view/qmg_view.h"

namespace {

// Control IDs used both by the dialog template in kResources and by the message map and data
// exchange below.
enum : int {
  IDC_HUB_TREE = 2326,
  IDC_ADD_HUB = 2332,
  IDC_ADD_USER = 2335,
  IDC_CLEAR_TREE = 2344,
  IDC_USER_NAME = 2354,
  IDC_ACCESS_QUERY = 2355,
  IDC_ACCESS_UPDATE = 2356,
  IDC_DELETE_ITEM = 2368,
};

// Each name starts with a backslash so it can be appended directly to a directory path.
constexpr const char* kHtmlFolder = "\\html";
constexpr const char* kHubsFileName = "\\yjpxhubs.xml";
constexpr const char* kHubsBackupName = "\\yjpxhubs.backup";
// How far right of the cursor the popup opens.
constexpr int kPopupOffset = 7;

// Registers under "svcdesk" the message strings, the dialog template and the one-item popup menu
// that this dialog loads by ID.
const vx::ResourceRegistrar kResources(
    "svcdesk",
    {{IDS_HUB_REPLACE, "The hub being specified already exists in the tree.\n\nWould you like to replace it?"},
     {IDS_HUBS_CANNOT_CREATE_DIR, "Unable to create directory: "},
     {IDS_HUBS_CANNOT_CREATE_FILE, "Unable to create file: "},
     {IDS_HUB_SELECT_FOR_USER, "Select the hub tree item to which the user will be added."},
     {IDS_HUB_NO_USER_NAME, "Please provide a user name."},
     {IDS_HUB_NO_ACCESS, "Please select at least one access privilege"},
     {IDS_HUB_NO_TRANSPORT, "Please select a transport."},
     {IDS_HUB_NO_ALIAS, "Please provide an alias."},
     {IDS_HUB_NO_HOST, "Please provide a host name."},
     {IDS_HUB_BAD_PORT, "Please provide a port number between 100 and 65535."},
     {IDS_HUB_NO_NETWORK_ID, "Please provide a network ID."},
     {IDS_HUB_NO_LU_NAME, "Please provide a logical unit name."},
     {IDS_HUB_NO_LOG_MODE, "Please provide a log mode."},
     {IDS_HUB_NO_TP_NAME, "Please select a TP Name."}},
    {{CSoapHubsDialog::IDD, "SOAP Server Hubs Configuration", {
          {vx::Ctl::TreeCtrl, IDC_HUB_TREE, "", TVS_HASBUTTONS | TVS_HASLINES | TVS_LINESATROOT | TVS_SHOWSELALWAYS},
          {vx::Ctl::PushButton, IDC_ADD_HUB, "Add Hub..."},
          {vx::Ctl::PushButton, IDC_ADD_USER, "Add User"},
          {vx::Ctl::PushButton, IDC_DELETE_ITEM, "Delete Item"},
          {vx::Ctl::PushButton, IDC_CLEAR_TREE, "Clear Tree"},
          {vx::Ctl::GroupBox, IDC_STATIC, "Add User Data", 0, 6},
          {vx::Ctl::Static, IDC_STATIC, "User name:"},
          {vx::Ctl::Edit, IDC_USER_NAME, "", ES_AUTOHSCROLL},
          {vx::Ctl::Static, IDC_STATIC, "Access:"},
          {vx::Ctl::RadioButton, IDC_ACCESS_QUERY, "Query", WS_GROUP},
          {vx::Ctl::RadioButton, IDC_ACCESS_UPDATE, "Update"},
          {vx::Ctl::Static, IDC_STATIC, "**Update access gives Query access"},
          {vx::Ctl::PushButton, IDOK, "OK", BS_DEFPUSHBUTTON},
          {vx::Ctl::PushButton, IDCANCEL, "Cancel"}}}},
    {{IDR_HUB_POPUP, {{"", 0, {{"Delete...", ID_HUB_DELETE_ITEM, {}}}}}}});

// Description kinds are the fixed items AddHubToTree creates under a hub or its Protocol item; the
// delete paths refuse them so the positional layout stays intact.
bool IsDescriptionKind(int kind) {
  return kind == kHubProtocol || kind == kHubAlias || kind == kHubServiceName || kind == kHubNetworkId ||
         kind == kHubLogicalUnit || kind == kHubLogMode || kind == kHubTpName;
}

// The text after the first ":" of a description item.
CString AfterColon(const CString& text) {
  // Splits at the first colon only, so "Alias:a:b" gives "a:b"; text with no colon gives an empty
  // string.
  int colon = text.Find(':');
  return colon < 0 ? CString() : text.Mid(colon + 1);
}

}  // namespace

BEGIN_MESSAGE_MAP(CSoapHubsDialog, CDialog)
  ON_BN_CLICKED(IDC_ADD_HUB, OnAddHub)
  ON_BN_CLICKED(IDC_ADD_USER, OnAddUser)
  ON_NOTIFY(NM_RCLICK, IDC_HUB_TREE, OnRClickTree)
  ON_NOTIFY(TVN_KEYDOWN, IDC_HUB_TREE, OnKeyDownTree)
  ON_COMMAND(ID_HUB_DELETE_ITEM, OnDeleteItem)
  ON_BN_CLICKED(IDC_CLEAR_TREE, OnClearTree)
  ON_BN_CLICKED(IDC_DELETE_ITEM, OnDeleteItemButton)
END_MESSAGE_MAP()

CSoapHubsDialog::CSoapHubsDialog(CWnd* view, CWnd* parent) : CDialog(IDD, parent), m_pView(view) {}

// DDX_Radio yields 0 for Query, 1 for Update and -1 when neither is checked, which OnAddUser
// tests.
void CSoapHubsDialog::DoDataExchange(CDataExchange* pDX) {
  CDialog::DoDataExchange(pDX);
  DDX_Control(pDX, IDC_HUB_TREE, m_tree);
  DDX_Text(pDX, IDC_USER_NAME, m_strUserName);
  DDX_Radio(pDX, IDC_ACCESS_QUERY, m_nAccess);
}

// Without a view window there is nothing to ask, so no component is returned and server type and
// name stay empty.
CServiceConfigObject* CSoapHubsDialog::FindHsvComponent() {
  if (!m_pView || !m_pView->m_hWnd) return nullptr;
  std::vector<QmgRow> rows;
  // SendMessage is synchronous, so the local vector is still alive while the view fills it.
  m_pView->SendMessage(WM_QMG_GET_ROWS, 0, LPARAM(&rows));
  // Returns the first row whose component reports HSV; later HSV rows are ignored.
  for (const QmgRow& r : rows)
    if (r.component && r.component->IsHsv()) return r.component;
  return nullptr;
}

BOOL CSoapHubsDialog::OnInitDialog() {
  CDialog::OnInitDialog();
  // The server type and name read here are only handed to CHubSpecDialog when a hub is added.
  if (CServiceConfigObject* hsv = FindHsvComponent()) {
    CHsvSettings settings;
    hsv->ReadConfiguration(&settings);
    m_strServerType = settings.GetField(CHsvSettings::Type);
    m_strServerName = settings.GetField(CHsvSettings::HsvName);
  }
  // The root must exist before reading, because AddHubToTree refuses to add anything without it.
  m_hRoot = AddItem("HUBS", kHubRoot, TVI_ROOT);
  m_strHtmlFolder = FindHsvDirectory() + kHtmlFolder;
  m_strFilePath = m_strHtmlFolder + kHubsFileName;
  // A missing file is not an error; the dialog then starts with an empty tree.
  if (platform::FileExists(m_strFilePath.str())) ReadHubsFile(m_strFilePath);
  return TRUE;
}

// The kind is kept as item data so later code can tell an item's role without parsing its text.
HTREEITEM CSoapHubsDialog::AddItem(const CString& text, int kind, HTREEITEM parent, HTREEITEM after) {
  HTREEITEM item = m_tree.InsertItem(text, parent, after);
  if (item) m_tree.SetItemData(item, DWORD_PTR(intptr_t(kind)));
  return item;
}

int CSoapHubsDialog::ReadHubsFile(const CString& path) {
  // The reader hands over each parsed hub; copying it into m_hub is what AddHubToTree reads. The
  // callback returns false only when there is no root, since AddHubToTree otherwise returns TRUE
  // even if the user declines a replacement.
  CHubsFileReader reader([this](const SoapHub& hub) {
    m_hub = hub;
    return AddHubToTree() == TRUE;
  });
  int status = reader.ReadFile(path);
  // After a clean read, an empty tree selects the root and a tree with exactly one hub selects
  // that hub; with two or more hubs the selection left by the last AddHubToTree stands.
  if (status == kHubsReadOk && m_hRoot) {
    HTREEITEM first = m_tree.GetChildItem(m_hRoot);
    if (!first) m_tree.SelectItem(m_hRoot);
    else if (!m_tree.GetNextSiblingItem(first)) m_tree.SelectItem(first);
  }
  return status;
}

BOOL CSoapHubsDialog::AddHubToTree() {
  if (!m_hRoot) return FALSE;
  HTREEITEM hub = InsertHubItem(m_hub.TreeText());
  // A declined replacement returns TRUE so that a file read keeps going with the next hub.
  if (!hub) return TRUE;
  // Children are added in the order Protocol, Alias, Service Name, Access; ReadHubFromTree reads
  // them back by position in that order.
  HTREEITEM protocol = AddItem("Protocol:" + m_hub.protocol, kHubProtocol, hub);
  // SNA details hang under the Protocol item, also in a fixed order that ReadHubFromTree relies
  // on.
  if (m_hub.IsSna()) {
    AddItem("Network ID:" + m_hub.networkId, kHubNetworkId, protocol);
    AddItem("Logical Unit:" + m_hub.luName, kHubLogicalUnit, protocol);
    AddItem("Log Mode:" + m_hub.logMode, kHubLogMode, protocol);
    AddItem("TP Name:" + m_hub.tpName, kHubTpName, protocol);
  }
  AddItem("Alias:" + m_hub.alias, kHubAlias, hub);
  AddItem("Service Name:" + m_hub.serviceName, kHubServiceName, hub);
  AddAccessItems(hub);
  m_tree.Expand(m_hRoot, TVE_EXPAND);
  m_tree.Expand(hub, TVE_EXPAND);
  // Selecting the new hub makes it the target of a following Add User.
  m_tree.SelectItem(hub);
  return TRUE;
}

HTREEITEM CSoapHubsDialog::InsertHubItem(const CString& hubText) {
  for (HTREEITEM c = m_tree.GetChildItem(m_hRoot); c; c = m_tree.GetNextSiblingItem(c)) {
    // Matching ignores case, so "HOST[1]" and "host[1]" count as the same hub.
    if (m_tree.GetItemText(c).CompareNoCase(hubText) != 0) continue;
    if (AfxMessageBox(IDS_HUB_REPLACE, MB_YESNO | MB_ICONQUESTION) != IDYES) return nullptr;
    // On Yes the old hub and all its children go; the new item is then inserted in sorted
    // position.
    m_tree.DeleteItem(c);
    break;
  }
  return AddItem(hubText, kHubItem, m_hRoot, TVI_SORT);
}

// Only direct children are searched, and the comparison is case-sensitive.
HTREEITEM CSoapHubsDialog::FindChildItem(HTREEITEM item, const CString& text) {
  for (HTREEITEM c = m_tree.GetChildItem(item); c; c = m_tree.GetNextSiblingItem(c))
    if (m_tree.GetItemText(c) == text) return c;
  return nullptr;
}

BOOL CSoapHubsDialog::AddAccessItems(HTREEITEM item) {
  HTREEITEM hub = nullptr, access = nullptr, query = nullptr, update = nullptr;
  // The helper passes null through, so a missing ancestor never calls GetParentItem on null.
  auto parent = [this](HTREEITEM i) { return i ? m_tree.GetParentItem(i) : nullptr; };
  // Walks up from whatever item is selected to find its hub and, where the item lies in the Access
  // branch, the Access, Query and Update items. The root and any unknown kind leave hub null.
  switch (Kind(item)) {
    case kHubItem: hub = item; break;
    case kHubProtocol: case kHubAlias: case kHubServiceName: hub = parent(item); break;
    case kHubNetworkId: case kHubLogicalUnit: case kHubLogMode: case kHubTpName: hub = parent(parent(item)); break;
    case kHubAccess: access = item; hub = parent(item); break;
    case kHubQuery: query = item; access = parent(item); hub = parent(access); break;
    case kHubUpdate: update = item; access = parent(item); hub = parent(access); break;
    case kHubQueryUser: query = parent(item); access = parent(query); hub = parent(access); break;
    case kHubUpdateUser: update = parent(item); access = parent(update); hub = parent(access); break;
    default: break;
  }
  // Nothing is added when m_hub holds no access data, as after OnAddHub, or when no hub was found.
  if (!m_hub.hasAccess || !hub) return FALSE;
  if (!access) access = FindChildItem(hub, "Access");
  if (!access) access = AddItem("Access", kHubAccess, hub);
  // Existing Query and Update items are looked up by text so a new user joins the list already
  // present.
  if (m_tree.ItemHasChildren(access)) {
    update = FindChildItem(access, "Update");
    query = FindChildItem(access, "Query");
  }
  // Update users go in first so the Query loop below can skip anyone who already has Update
  // access.
  if (!m_hub.update.empty()) {
    if (!update) update = FindChildItem(access, "Update");
    if (!update) update = AddItem("Update", kHubUpdate, access);
    for (const CString& u : m_hub.update)
      if (!FindChildItem(update, u)) AddItem(u, kHubUpdateUser, update, TVI_SORT);
  }
  if (update && m_tree.ItemHasChildren(update)) {
    m_tree.Expand(access, TVE_EXPAND);
    m_tree.Expand(update, TVE_EXPAND);
  }
  if (!m_hub.query.empty()) {
    if (!query) query = FindChildItem(access, "Query");
    if (!query) query = AddItem("Query", kHubQuery, access);
    for (const CString& u : m_hub.query)
      if (!(update && FindChildItem(update, u)) && !FindChildItem(query, u)) AddItem(u, kHubQueryUser, query, TVI_SORT);
  }
  // Lists are expanded only when they hold users, so an empty Query or Update item stays
  // collapsed.
  if (query && m_tree.ItemHasChildren(query)) {
    m_tree.Expand(access, TVE_EXPAND);
    m_tree.Expand(query, TVE_EXPAND);
  }
  return TRUE;
}

void CSoapHubsDialog::OnAddHub() {
  CHubSpecDialog spec(m_strServerType, m_strServerName, this);
  if (spec.DoModal() != IDOK) return;
  // Resetting m_hub clears any field left by a previous hub or user.
  m_hub = SoapHub();
  m_hub.protocol = spec.m_strProtocol;
  m_hub.alias = spec.m_strAlias;
  // The service name is filled from the alias field of the spec dialog.
  m_hub.serviceName = spec.m_strAlias;
  if (m_hub.IsSna()) {
    m_hub.networkId = spec.m_strNetworkId;
    m_hub.luName = spec.m_strLuName;
    m_hub.logMode = spec.m_strLogMode;
    m_hub.tpName = spec.m_strTpName;
  } else {
    m_hub.address = spec.m_strHostName;
    m_hub.port = spec.m_strPort;
  }
  // With no access data AddAccessItems adds nothing, so a new hub has no Access branch until a
  // user is added.
  m_hub.hasAccess = false;
  AddHubToTree();
}

void CSoapHubsDialog::OnAddUser() {
  // Pulls the user name and access radio choice from the controls first.
  UpdateData(TRUE);
  HTREEITEM selected = m_tree.GetSelectedItem();
  if (!selected) return;
  // With the root selected there is no hub to attach to: if hubs exist the user is asked to pick
  // one, otherwise the Add Hub dialog opens.
  if (selected == m_hRoot) {
    if (m_tree.ItemHasChildren(m_hRoot)) AfxMessageBox(IDS_HUB_SELECT_FOR_USER, MB_OK | MB_ICONINFORMATION);
    else OnAddHub();
    return;
  }
  if (m_strUserName.IsEmpty()) {
    AfxMessageBox(IDS_HUB_NO_USER_NAME, MB_OK | MB_ICONEXCLAMATION);
    if (CWnd* field = GetDlgItem(IDC_USER_NAME)) field->SetFocus();
    return;
  }
  if (m_nAccess < 0) {
    AfxMessageBox(IDS_HUB_NO_ACCESS, MB_OK | MB_ICONEXCLAMATION);
    return;
  }
  m_hub.query.clear();
  m_hub.update.clear();
  (m_nAccess == 0 ? m_hub.query : m_hub.update).push_back(m_strUserName);
  m_hub.hasAccess = true;
  AddAccessItems(selected);
  // The lists are emptied again so this user is not carried into a later AddHubToTree or
  // AddAccessItems call.
  m_hub.query.clear();
  m_hub.update.clear();
}

void CSoapHubsDialog::OnDeleteItem() {
  HTREEITEM selected = m_tree.GetSelectedItem();
  if (!selected) return;
  // Deleting the root clears all hubs but keeps the root item.
  if (selected == m_hRoot) {
    OnClearTree();
    return;
  }
  // Description items are silently kept; hubs, the Access branch, Query, Update and single users
  // can be deleted.
  if (IsDescriptionKind(Kind(selected))) return;
  m_tree.DeleteItem(selected);
}

void CSoapHubsDialog::OnClearTree() {
  while (HTREEITEM hub = m_tree.GetChildItem(m_hRoot)) m_tree.DeleteItem(hub);
}

void CSoapHubsDialog::OnKeyDownTree(NMHDR* header, LRESULT* result) {
  // The Delete key follows the same rules as the popup menu's Delete command.
  if (reinterpret_cast<NMTVKEYDOWN*>(header)->wVKey == VK_DELETE) OnDeleteItem();
  *result = 0;
}

void CSoapHubsDialog::OnRClickTree(NMHDR*, LRESULT* result) {
  *result = 0;
  CPoint pt;
  GetCursorPos(&pt);
  UINT flags = 0;
  HTREEITEM item = m_tree.HitTest(pt, &flags);
  // Only clicks on an item's label, icon, state icon or indent count; blank tree space opens no
  // menu.
  if (!item || !(flags & (TVHT_ONITEMLABEL | TVHT_ONITEMICON | TVHT_ONITEMSTATEICON | TVHT_ONITEMINDENT))) return;
  // Selecting first makes OnDeleteItem, reached through ID_HUB_DELETE_ITEM, act on the clicked
  // item.
  m_tree.SelectItem(item);
  int kind = Kind(item);
  // The root and description items get no popup, matching what OnDeleteItem would refuse or treat
  // specially.
  if (kind == kHubRoot || IsDescriptionKind(kind)) return;
  CMenu menu;
  if (!menu.LoadMenu(IDR_HUB_POPUP)) return;
  if (CMenu* popup = menu.GetSubMenu(0)) popup->TrackPopupMenu(TPM_RIGHTBUTTON, pt.x + kPopupOffset, pt.y, this);
}

void CSoapHubsDialog::ReadHubFromTree(HTREEITEM hub) {
  CString text = m_tree.GetItemText(hub);
  // Splits hub text of the form address[port]; for "host[1918]" the bracket is at 4, so address is
  // "host" and port is Mid(5, 4) = "1918". The port length assumes the text ends with the closing
  // bracket.
  int open = text.Find('[');
  m_hub.address = open < 0 ? text : text.Left(open);
  m_hub.port = open < 0 ? CString() : text.Mid(open + 1, text.GetLength() - open - 2);
  std::vector<HTREEITEM> children;
  for (HTREEITEM c = m_tree.GetChildItem(hub); c; c = m_tree.GetNextSiblingItem(c)) children.push_back(c);
  if (!children.empty()) {
    m_hub.protocol = AfterColon(m_tree.GetItemText(children[0]));
    if (m_hub.IsSna()) {
      // SNA fields are taken in the order AddHubToTree created them; missing children leave the
      // remaining fields empty.
      CString* names[] = {&m_hub.networkId, &m_hub.luName, &m_hub.logMode, &m_hub.tpName};
      HTREEITEM c = m_tree.GetChildItem(children[0]);
      for (CString* n : names) {
        *n = c ? AfterColon(m_tree.GetItemText(c)) : CString();
        if (c) c = m_tree.GetNextSiblingItem(c);
      }
    }
  }
  // Alias, Service Name and Access are read by position 1, 2 and 3; a hub whose Access branch was
  // deleted has only three children and so no access.
  m_hub.alias = children.size() > 1 ? AfterColon(m_tree.GetItemText(children[1])) : CString();
  m_hub.serviceName = children.size() > 2 ? AfterColon(m_tree.GetItemText(children[2])) : CString();
  m_hub.hasAccess = children.size() > 3;
  m_hub.query.clear();
  m_hub.update.clear();
  if (!m_hub.hasAccess) return;
  for (HTREEITEM list = m_tree.GetChildItem(children[3]); list; list = m_tree.GetNextSiblingItem(list)) {
    // A list named Query (any case) fills the query users; every other list under Access fills the
    // update users.
    auto& users = m_tree.GetItemText(list).CompareNoCase("Query") == 0 ? m_hub.query : m_hub.update;
    for (HTREEITEM u = m_tree.GetChildItem(list); u; u = m_tree.GetNextSiblingItem(u)) users.push_back(m_tree.GetItemText(u));
  }
}

void CSoapHubsDialog::WriteHubsFile() {
  CString backup = m_strHtmlFolder + kHubsBackupName;
  bool exists = platform::FileExists(m_strFilePath.str());
  // The current file is copied to the backup name before it is overwritten below.
  if (exists) platform::CopyFile(m_strFilePath.str(), backup.str(), false);
  // The folder is checked and created only when the hubs file is missing; if the file exists, its
  // folder exists too.
  if (!exists && !platform::DirectoryExists(m_strHtmlFolder.str()) &&
      platform::CreateDirectory(m_strHtmlFolder.str()) != ERROR_SUCCESS) {
    AfxMessageBox(CString(vx::FindString(IDS_HUBS_CANNOT_CREATE_DIR)) + m_strHtmlFolder, MB_OK | MB_ICONEXCLAMATION);
    return;
  }
  platform::File out;
  if (out.Create(m_strFilePath.str(), platform::File::kText) != ERROR_SUCCESS) {
    AfxMessageBox(CString(vx::FindString(IDS_HUBS_CANNOT_CREATE_FILE)) + m_strFilePath, MB_OK | MB_ICONEXCLAMATION);
    return;
  }
  DWORD rc = ERROR_SUCCESS;
  // With no hubs in the tree, nothing is written, so the file is left empty without header or
  // trailer.
  if (m_hRoot && m_tree.GetChildItem(m_hRoot)) {
    rc = WriteHubsFileHeader(out);
    // A nonzero status from any write stops the loop, and the trailer is then skipped.
    for (HTREEITEM hub = m_tree.GetChildItem(m_hRoot); hub && !rc; hub = m_tree.GetNextSiblingItem(hub)) {
      // Each hub is rebuilt into m_hub from its tree items, overwriting whatever m_hub held
      // before.
      ReadHubFromTree(hub);
      rc = WriteHubElement(out, m_hub);
    }
    if (!rc) rc = WriteHubsFileTrailer(out);
  }
  // Closing is checked as well, so a failure while flushing is reported like a failed write.
  if (!rc) rc = out.Close();
  if (rc) {
    // A write that did not finish is no success.
    AfxMessageBox(CString(vx::FindString(IDS_HUBS_CANNOT_CREATE_FILE)) + m_strFilePath, MB_OK | MB_ICONEXCLAMATION);
    return;
  }
  // The dialog closes only after every step succeeded; any failure above shows a message and
  // leaves it open.
  CDialog::OnOK();
}
