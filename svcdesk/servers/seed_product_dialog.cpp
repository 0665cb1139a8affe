/*
 * Builds the product list of a seeding run and hands the chosen files back to the caller. The
 * constructor keeps pointers to the caller's three file arrays. OnInitDialog fills one row per
 * file: AddFolderRows passes each folder's files through DescribeFile and ReadLevelFile to get the
 * row's description and version, then calls AddRow, which stores a tag naming folder and pass in
 * the row's item data. OnOK reads those tags back to find each selected file in the right array,
 * then replaces the three arrays with the chosen entries. DestroyWindow clears the item data
 * before the texts it points to are freed.
 */
#include "svcdesk/servers/seed_product_dialog.h"


#include "platform/file.h"
#include "svcdesk/core/service_config_object.h"
#include "svcdesk/servers/file_utilities.h"
#include "svcdesk/servers/seed_files.h"
#include "svcdesk/servers/seed_kind.h"

namespace {

// Indexes into m_files, m_folders, kFolderTags and kLevelNames, which all keep this folder order.
enum { HSV = 0, VPQ = 1, WKS = 2 };
// Each tag is three characters. A row's tag is one of these plus "hsv" or "vpq", six characters in
// all, which is kTagLength.
constexpr const char* kFolderTags[3] = {"hsv", "vpq", "wks"};
constexpr const char* kLevelNames[3] = {"WIHSV.LVL", "WIZPN.LVL", "WIWKS.LVL"};
// Tried for the VPQ folder only when its kLevelNames entry does not exist.
constexpr const char* kOldPortalLevelName = "WIQRV.LVL";
constexpr const char* kFixesMark = "fix_ypl";
constexpr const char* kFixesText = "VPQ Seed Data Fixes as of ";
// A local run refuses a product with this code when its last matching driver line has a level of
// kGateLevel or less.
constexpr const char* kGatedProduct = "yks";
constexpr int kGateLevel = 220;
constexpr int kTagLength = 6;

// Takes the string by value, so the caller's string keeps its case.
CString Lower(CString s) {
  s.MakeLower();
  return s;
}

// The portal marker in any case, as the seed-file search takes it: a "_Ypl" file is portal
// data in every folder, and its row hands it back.
BOOL HasPortalMarker(const CString& name) { return Lower(name).Find("_ypl") >= 0; }

CString Trimmed(CString s) {
  s.Trim();
  return s;
}

// "a/b/c" (or with ':') as three decimal numbers.
bool ThreeNumbers(const CString& token, char separator, int out[3]) {
  // Splits at the first two separators, and the third part is the rest of the token. Each part
  // must be non-empty and start with a sign or digit; SpanIncluding checks only that leading run,
  // not the characters after it. Example: "2023/05/07" gives first 4 and second 7, so the parts
  // are "2023", "05" and "07". A token with fewer than two separators fails, and out may be partly
  // written when a later part fails.
  int first = token.Find(separator);
  int second = first < 0 ? -1 : token.Find(separator, first + 1);
  if (second < 0) return false;
  const CString parts[3] = {token.Left(first), token.Mid(first + 1, second - first - 1), token.Mid(second + 1)};
  for (int i = 0; i < 3; ++i) {
    if (parts[i].IsEmpty() || parts[i].SpanIncluding("+-0123456789").GetLength() == 0) return false;
    out[i] = DecimalValue(parts[i].GetString());
  }
  return true;
}

// Registers the dialog's strings and its template: a report-style list that keeps its selection
// visible, plus OK, Select All and Cancel buttons.
const vx::ResourceRegistrar kResources(
    "svcdesk",
    {{IDS_SEED_COL_PRODUCT, "Product"},
     {IDS_SEED_COL_FILE, "Seed file"},
     {IDS_SEED_COL_VERSION, "Version"},
     {IDS_SEED_COL_DIRECTORY, "Directory"},
     {IDS_SEED_NO_PRODUCTS, "There are no product files to seed."},
     {IDS_SEED_SELECT_PRODUCTS, "Select one or more products."}},
    {{CSeedProductDialog::IDD,
      " Select Product to Seed HSV",
      {{vx::Ctl::ListCtrl, CSeedProductDialog::IDC_SEED_LIST, "", LVS_REPORT | LVS_SHOWSELALWAYS, 0, nullptr, 100},
       {vx::Ctl::PushButton, IDOK, "OK", BS_DEFPUSHBUTTON},
       {vx::Ctl::PushButton, CSeedProductDialog::IDC_SELECT_ALL, "Select All"},
       {vx::Ctl::PushButton, IDCANCEL, "Cancel"}}}});

}  // namespace

BEGIN_MESSAGE_MAP(CSeedProductDialog, CDialog)
ON_BN_CLICKED(IDC_SELECT_ALL, OnSelectAll)
END_MESSAGE_MAP()

CSeedProductDialog::CSeedProductDialog(BOOL localRun, CStringArray& hsvFiles, CStringArray& vpqFiles,
                                       CStringArray& wksFiles, const CStringArray& folders, int* seedKind,
                                       const CString& caption, BOOL preselectAll, CWnd* parent)
    : CDialog(IDD, parent),
      m_bLocalRun(localRun),
      m_files{&hsvFiles, &vpqFiles, &wksFiles},
      m_pSeedKind(seedKind),
      m_strCaption(caption),
      m_bPreselectAll(preselectAll) {
  // The three file arrays are kept as pointers, so they must outlive the dialog, and OnOK
  // overwrites them. SetSize(3) pads with empty strings or cuts to three, so m_folders[HSV..WKS]
  // are always valid.
  m_folders.Copy(folders);
  m_folders.SetSize(3);
}

CSeedProductDialog::~CSeedProductDialog() = default;

// Zeroes each row's item data before m_itemData frees the CStrings, so no row keeps a pointer to
// freed text while the list exists.
BOOL CSeedProductDialog::DestroyWindow() {
  if (m_list.GetSafeHwnd())
    for (int i = 0; i < m_list.GetItemCount(); ++i) m_list.SetItemData(i, 0);
  m_itemData.clear();
  return CDialog::DestroyWindow();
}

void CSeedProductDialog::DoDataExchange(CDataExchange* pDX) {
  CDialog::DoDataExchange(pDX);
  DDX_Control(pDX, IDC_SEED_LIST, m_list);
}

void CSeedProductDialog::InsertColumns() {
  const struct {
    UINT id;
    int width;
  } columns[] = {{IDS_SEED_COL_PRODUCT, 250}, {IDS_SEED_COL_FILE, 100}, {IDS_SEED_COL_VERSION, 50},
                 {IDS_SEED_COL_DIRECTORY, 200}};
  // The column index is also the subitem index: 0 description, 1 file, 2 version, 3 directory.
  // AddRow and OnOK read the file from subitem 1.
  int col = 0;
  for (const auto& c : columns) {
    CString heading;
    heading.LoadString(c.id);
    m_list.InsertColumn(col, heading, LVCFMT_LEFT, c.width, col);
    ++col;
  }
}

BOOL CSeedProductDialog::OnInitDialog() {
  CDialog::OnInitDialog();
  SetWindowText(m_strCaption);
  m_list.SetExtendedStyle(m_list.GetExtendedStyle() | LVS_EX_FULLROWSELECT);
  InsertColumns();
  // A null kind pointer is taken as HSV data only.
  const int kind = m_pSeedKind ? *m_pSeedKind : SEED_HSV_DATA;
  // The HSV pass adds the non-portal files of all three folders. The VPQ pass below adds the
  // portal files, starting with the VPQ folder. A kind wanting both runs both passes, so HSV rows
  // come first.
  if (WantsHsvData(kind)) {
    AddHsvFolderRows(TRUE);
    AddVpqFolderRows(TRUE);
    AddWksFolderRows(TRUE);
  }
  if (WantsVpqData(kind)) {
    AddVpqFolderRows(FALSE);
    AddHsvFolderRows(FALSE);
    AddWksFolderRows(FALSE);
  }
  // OnSelectAll has already put the focus on the list, and returning FALSE keeps the framework
  // from moving it to the first control.
  if (m_bPreselectAll) {
    OnSelectAll();
    return FALSE;
  }
  return TRUE;
}

void CSeedProductDialog::AddHsvFolderRows(BOOL hsvPass) { AddFolderRows(HSV, hsvPass); }
void CSeedProductDialog::AddVpqFolderRows(BOOL hsvPass) { AddFolderRows(VPQ, hsvPass); }
void CSeedProductDialog::AddWksFolderRows(BOOL hsvPass) { AddFolderRows(WKS, hsvPass); }

void CSeedProductDialog::AddFolderRows(int folder, BOOL hsvPass) {
  CStringArray& files = *m_files[folder];
  for (INT_PTR i = 0; i < files.GetSize(); ++i) {
    // This is a reference into the caller's array, so AddRow lowercases that very entry when it
    // adds the row.
    CString& file = files[i];
    BOOL portal = HasPortalMarker(file);
    // In the HSV pass (hsvPass TRUE) portal files are skipped; in the VPQ pass non-portal files
    // are skipped.
    if (portal == hsvPass) continue;
    // Only VPQ-folder files can be updates. Portal names contain "_ypl", so an update can only
    // appear in the HSV pass.
    BOOL update = folder == VPQ && Lower(file).Find("upd") >= 0 && Lower(file).Find("_ypl") < 0;
    CString code = file.Left(3);
    CString description, version;
    // The reading kind is 2 for the VPQ folder and 1 for the others, as ReadLevelFile's header
    // describes.
    BOOL passes = DescribeFile(folder, file, folder == VPQ ? 2 : 1, portal, update, description, version);
    // The level gate drops a row only for a VPQ-folder file in the HSV pass. Anywhere else a
    // refused file is still listed.
    if (!passes && folder == VPQ && hsvPass) continue;
    // For example, a WKS file in the HSV pass gets "wkshsv", which OnOK splits back into folder
    // and pass.
    CString tag = CString(kFolderTags[folder]) + (hsvPass ? "hsv" : "vpq");
    AddRow(description, file, version, m_folders[folder] + "sqllib\\", tag, code);
  }
}

BOOL CSeedProductDialog::DescribeFile(int folder, const CString& file, int readingKind, BOOL portal, BOOL update,
                                      CString& description, CString& version) {
  const CString code = file.Left(3);
  // The description stays the three-character code unless a title line or the fixes branch
  // replaces it.
  description = code;
  version.Empty();
  // A fixes file is named by its date and is never gated; its version stays empty.
  if (Lower(file).Find(kFixesMark) >= 0) {
    description = kFixesText + GetFileDateText(m_folders[folder] + "sqllib\\" + Lower(file));
    return TRUE;
  }
  // For example, folder "C:\Varnix\HSV\" and file "ydr_base.sql" give
  // "C:\Varnix\HSV\ydrWIHSV.LVL".
  CString level = m_folders[folder] + code + kLevelNames[folder];
  if (folder == VPQ && !platform::FileExists(level.str())) level = m_folders[folder] + code + kOldPortalLevelName;
  return ReadLevelFile(level, code, readingKind, portal, update, description, version);
}

CSeedProductDialog::DriverLine CSeedProductDialog::ParseDriverLine(const CString& line) {
  DriverLine out;
  CStringTokenizer tokens(line, " ", FALSE);
  // Tokens split on spaces, and the loop ends at the first empty token. Keywords compare without
  // case.
  for (CString token = tokens.NextToken(); !token.IsEmpty(); token = tokens.NextToken()) {
    if (token.CompareNoCase("driver") == 0) {
      out.product = tokens.NextToken();
      out.version = tokens.NextToken();
      // For example, version "V350" gives DecimalValue("350").
      out.level = DecimalValue(out.version.Mid(1).GetString());
    } else if (token.CompareNoCase("built") == 0) {
      CString date = tokens.NextToken(), time = tokens.NextToken();
      int date3[3] = {}, time3[3] = {};
      // The timestamp is kept only when both the date and the time split into three numbers.
      // Otherwise built stays FALSE and all six fields stay 0, so the line gives no version in
      // ReadLevelFile.
      if (ThreeNumbers(date, '/', date3) && ThreeNumbers(time, ':', time3)) {
        out.built = TRUE;
        out.year = date3[0], out.month = date3[1], out.day = date3[2];
        out.hour = time3[0], out.minute = time3[1], out.second = time3[2];
      }
    } else if (token.CompareNoCase("size") == 0 || token.CompareNoCase("platform") == 0) {
      // Skips the keyword's value so it is not read as a keyword itself.
      tokens.NextToken();
    }
  }
  return out;
}

BOOL CSeedProductDialog::ReadLevelFile(const CString& levelPath, const CString& productCode, int readingKind,
                                       BOOL portalMarker, BOOL updateMarker, CString& description,
                                       CString& version) const {
  CStdioFile file;
  // Compared without case, so "YKS" is gated too.
  BOOL gated = productCode.CompareNoCase(kGatedProduct) == 0;
  BOOL anyCounting = FALSE, aboveGate = FALSE;
  // If the file cannot be opened, the description and version keep what DescribeFile set, and with
  // no driver line seen the gate lets the file pass.
  if (file.Open(levelPath.str().c_str(), CFile::modeRead | CFile::typeText)) {
    CString line;
    const CString codeTail = productCode.Mid(1);
    while (file.ReadString(line)) {
      int title = line.Find("Title");
      if (title >= 0) {
        // Skips "Title" and the one character after it. Each Title line replaces the description,
        // so the last one wins.
        const CString text = line.Mid(title + 6);
        CString result;
        int at = -1;
        if (readingKind == 1 && portalMarker) {
          result = "VPQ data for " + Trimmed(line.Mid(title + 14));
        } else if (readingKind == 1) {
          // at + 8 skips the seven-character marker and one character more.
          if ((at = text.Find("HSV for")) >= 0 || (at = text.Find("WKS for")) >= 0) result = "HSV data for " + text.Mid(at + 8);
          else result = "HSV data for " + text;
        } else if (portalMarker) {
          if (line.Find("VarnixNet Portal Server for") >= 0) result = "VPQ data for " + Trimmed(line.Mid(title + 34));
          else if ((at = line.Find("support for")) >= 0) result = "VPQ data for " + Trimmed(line.Mid(at + 12));
          else result = text;
        } else if (updateMarker) {
          at = line.Find("support for");
          // With no "support for", the description so far is used, which is the code or an earlier
          // title.
          result = "Migration data for " + Trimmed(at >= 0 ? line.Mid(at + 12) : description);
        } else {
          at = line.Find("support for");
          result = "HSV data for " + Trimmed(at >= 0 ? line.Mid(at + 12) : text);
        }
        description = Trimmed(result);
        continue;
      }
      if (line.Find("Driver") < 0) continue;
      DriverLine driver = ParseDriverLine(line);
      // codeTail drops the code's first character; for example, code "yks" counts only driver
      // products starting "ks" in any case. Other driver lines change nothing.
      if (codeTail.IsEmpty() || driver.product.Left(2).CompareNoCase(codeTail.Left(2)) != 0) continue;
      anyCounting = TRUE;
      // Later than 1 January 1970, 00:00:01: both sides are local times, so the fields compare.
      const int built[6] = {driver.year, driver.month, driver.day, driver.hour, driver.minute, driver.second};
      const int epoch[6] = {1970, 1, 1, 0, 0, 1};
      // lexicographical_compare is true only when the epoch comes strictly before the build time,
      // compared field by field from the year down. Each later qualifying line replaces the
      // version.
      if (driver.built && std::lexicographical_compare(epoch, epoch + 6, built, built + 6)) {
        version = driver.version;
        version.MakeUpper();
      }
      // Overwritten by each matching line, so the gate follows the last one only.
      if (gated) aboveGate = driver.level > kGateLevel;
    }
  }
  // These are whole-string matches, so they apply only while the description is still exactly one
  // of these codes.
  if (description.CompareNoCase("YTV") == 0) description = "HSV data for Generic Configuration";
  else if (description.CompareNoCase("YPL") == 0) description = "VarnixNet Portal Framework";
  else if (description.CompareNoCase("YQK") == 0) description = "HSV data for VarnixNet eQZ";
  // FALSE only for a local run of the gated product with at least one matching driver line whose
  // last level is 220 or less; level 220 is refused and 221 passes.
  return !(m_bLocalRun && gated && anyCounting && !aboveGate);
}

void CSeedProductDialog::AddRow(const CString& description, CString& file, const CString& version,
                                const CString& folder, const char* tag, const CString& productCode) {
  // Only the first row with the same description is checked. A matching file there drops the new
  // row; any other file lets it through.
  for (int i = 0; i < m_list.GetItemCount(); ++i) {
    if (m_list.GetItemText(i, 0).CompareNoCase(description) != 0) continue;
    if (m_list.GetItemText(i, 1).CompareNoCase(file) == 0) return;
    break;
  }
  // Lowercases the caller's array entry too, since file is a reference. A dropped duplicate keeps
  // its case.
  file.MakeLower();
  int row = m_list.InsertItem(m_list.GetItemCount(), description);
  m_list.SetItemText(row, 1, file);
  m_list.SetItemText(row, 2, version);
  m_list.SetItemText(row, 3, folder);
  // Each text is a separate heap CString owned through unique_ptr, so the address stored in the
  // row stays valid when the vector grows.
  m_itemData.push_back(std::make_unique<CString>(CString(tag) + productCode));
  m_list.SetItemData(row, reinterpret_cast<DWORD_PTR>(m_itemData.back().get()));
}

void CSeedProductDialog::OnSelectAll() {
  // The focus is set first so OnInitDialog can return FALSE after a preselection.
  m_list.SetFocus();
  for (int i = 0; i < m_list.GetItemCount(); ++i) m_list.SetItemState(i, LVIS_SELECTED, LVIS_SELECTED);
}

void CSeedProductDialog::OnOK() {
  // An empty list ends with IDOK without touching the three arrays.
  if (m_list.GetItemCount() == 0) {
    AfxMessageBox(IDS_SEED_NO_PRODUCTS, MB_ICONEXCLAMATION);
    EndDialog(IDOK);
    return;
  }
  // Without a selection the dialog stays open.
  if (m_list.GetSelectedCount() == 0) {
    AfxMessageBox(IDS_SEED_SELECT_PRODUCTS, MB_ICONEXCLAMATION);
    return;
  }
  CStringArray chosen[3];
  for (POSITION pos = m_list.GetFirstSelectedItemPosition(); pos;) {
    int row = m_list.GetNextSelectedItem(pos);
    const CString file = m_list.GetItemText(row, 1);
    const auto* data = reinterpret_cast<const CString*>(m_list.GetItemData(row));
    // A row without item data gets an empty tag and is skipped below.
    const CString tag = data ? data->Left(kTagLength) : CString();
    int folder = -1;
    for (int f = HSV; f <= WKS; ++f)
      if (tag.Left(3) == kFolderTags[f]) folder = f;
    const CString kind = tag.Mid(3);
    if (folder < 0 || (kind != "hsv" && kind != "vpq")) continue;
    for (const CString& entry : *m_files[folder]) {
      if (entry.CompareNoCase(file) != 0) continue;
      // A "vpq" row takes only the portal-marked entries of its folder, and an "hsv" row takes
      // only the others. Every entry equal to the file, ignoring case, is taken, so duplicates
      // stay duplicates.
      if (HasPortalMarker(entry) == (kind == "vpq")) chosen[folder].Add(entry);
    }
  }
  // Replaces each whole array, so listed but unselected files and files never listed are dropped.
  for (int f = HSV; f <= WKS; ++f) m_files[f]->Copy(chosen[f]);
  EndDialog(IDOK);
}
