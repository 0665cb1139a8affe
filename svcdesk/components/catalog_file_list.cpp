/*
 * Sends catalog and attribute files from two subfolders of a base folder to members of a
 * partitioned data set on a host over FTP. TransferCatalogFiles finds the local files and has the
 * user pick them in ChooseFiles, which fills the parallel m_files and m_memberNames arrays. It
 * then asks for the connection details and calls FtpPutFiles. FtpPutFiles checks the names,
 * connects (TLS first), moves to the data set, and lists its members into m_hostNames.
 * CompareWithHost checks the chosen members against that listing so the user can decide about
 * overwriting, and then the files are put one by one. The connection in m_ftp is shared by these
 * steps and closed on every exit from FtpPutFiles and in the destructor.
 */
#include "svcdesk/components/catalog_file_list.h"

#include <cctype>

#include "platform/file.h"
#include "platform/ftp.h"
#include "framework/docview.h"
#include "svcdesk/servers/file_utilities.h"

namespace {

constexpr const char* kAttributeFolder = "hsvatr";
constexpr const char* kAttributeExtension = ".atr";
constexpr const char* kCatalogFolder = "ryhbcatl";
constexpr const char* kCatalogExtension = ".cat";
// A product's level file is named by the catalog file's base name plus this suffix, in the base
// folder. For example, ABC.cat reads ABCWIZPN.LVL.
constexpr const char* kLevelFileSuffix = "WIZPN.LVL";
// A member name without the extension keeps this many characters of a long base name.
constexpr int kShortBaseName = 6;
// Where a title starts after the line's key texts.
constexpr int kPortalTitleOffset = 34;
// As many characters as "Title " has.
constexpr int kTitleOffset = 6;
// As many characters as "support for " has.
constexpr int kSupportTitleOffset = 12;

constexpr const char* kReplaceWarning =
    "\n\nFiles should not be replaced unless instructed by the Readme or Varnix Support.\n";

// Through the framework's frame, not the program's: a component library that named the
// program's frame class would carry it into every program that links the library.
void SetStatus(const CString& text) {
  if (auto* frame = dynamic_cast<CFrameWnd*>(AfxGetMainWnd())) frame->SetMessageText(text);
}

// Folder and extension apart: "C:\a\ABC.atr" gives "ABC" and ".atr".
void SplitName(const CString& path, CString& base, CString& ext) {
  int slash = std::max(path.ReverseFind('\\'), path.ReverseFind('/'));
  CString name = path.Mid(slash + 1);
  int dot = name.ReverseFind('.');
  base = dot < 0 ? name : name.Left(dot);
  ext = dot < 0 ? CString() : name.Mid(dot);
}

bool IsQualifier(const CString& q) {
  // Qualifiers are 1 to kMaxQualifier characters of letters, digits, @, #, $ or '-'.
  if (q.IsEmpty() || q.GetLength() > kMaxQualifier) return false;
  for (unsigned char c : q.str())
    if (!std::isalnum(c) && c != '@' && c != '#' && c != '$' && c != '-') return false;
  return true;
}

// The text after position `from`, trimmed; empty beyond the end.
CString TitleFrom(const CString& line, int from) {
  // For example, TitleFrom("Title  Foo ", 6) gives "Foo".
  CString t = from < line.GetLength() ? line.Mid(from) : CString();
  t.Trim();
  return t;
}

}  // namespace

// Rejects control characters and DEL; an empty text passes, so callers test emptiness themselves.
bool IsTransferText(const CString& text) {
  for (unsigned char c : text.str())
    if (c < 0x20 || c == 0x7f) return false;
  return true;
}

// Every dot-separated qualifier must pass IsQualifier. For example, "USER.CAT.LIB" checks USER,
// CAT and LIB. "A..B" and "A.B." fail on their empty qualifier.
bool IsTransferDsn(const CString& dsn) {
  if (dsn.IsEmpty() || !IsTransferText(dsn)) return false;
  int dot = dsn.Find('.');
  if (dot >= 0 && !IsQualifier(dsn.Left(dot))) return false;
  CString rest = dot < 0 ? dsn : dsn.Mid(dot + 1);
  for (;;) {
    int next = rest.Find('.');
    if (!IsQualifier(next < 0 ? rest : rest.Left(next))) return false;
    if (next < 0) return true;
    rest = rest.Mid(next + 1);
  }
}

bool IsMemberName(const CString& name) {
  if (name.IsEmpty() || name.GetLength() > kMaxMemberName) return false;
  for (unsigned char c : name.str())
    if (!std::isalnum(c) && c != '@' && c != '#' && c != '$') return false;
  return true;
}

void ShowInternetError(DWORD code, const CString& text, const platform::FtpConnection* ftp) {
  std::string message = platform::InternetErrorText(code);
  // The system's text is used only when it is a real message; its generic "Error N." fallback is
  // discarded.
  if (message.empty() && code < platform::ERROR_INTERNET_TIMEOUT) {
    message = platform::ErrorText(code);
    if (message == "Error " + std::to_string(code) + ".") message.clear();
  }
  if (message.empty() && ftp) {
    message = ftp->LastResponseText();
    // When the text comes from the server's last reply, the box shows that reply's code instead of
    // the internet error code.
    if (ftp->LastResponseCode()) code = DWORD(ftp->LastResponseCode());
  }
  CString box;
  box.Format("%s: %d\n%s", text, int(code), CString(message));
  AfxMessageBox(box, MB_OK | MB_ICONSTOP);
}

CCatalogFileList::CCatalogFileList(const CString& baseFolder) : m_strBaseFolder(baseFolder) {}

CCatalogFileList::~CCatalogFileList() { CloseFtp(); }

void CCatalogFileList::FindLocalFiles(const CString& subfolder, const CString& extension, CStringArray& result) {
  result.RemoveAll();
  CString folder = m_strBaseFolder + "\\" + subfolder;
  platform::FileFinder finder;
  platform::FileInfo info;
  // Lists everything and filters here. The extension compare ignores case, so ".CAT" matches
  // ".cat"; a path with no dot at all is kept as well.
  for (DWORD rc = finder.First((folder + "\\*.*").str(), info); rc == ERROR_SUCCESS; rc = finder.Next(info)) {
    if (info.attributes & platform::FILE_ATTRIBUTE_DIRECTORY) continue;
    CString path = folder + "\\" + CString(info.name);
    CString tail = path.Right(extension.GetLength());
    if (tail.CompareNoCase(extension) == 0 || path.Find('.') < 0) result.Add(path);
  }
}

CString CCatalogFileList::GetProductTitle(const CString& path) {
  CString base, ext;
  SplitName(path, base, ext);
  std::vector<std::string> lines;
  // Without a level file the title is just the file name.
  if (platform::ReadTextLines((m_strBaseFolder + "\\" + base + kLevelFileSuffix).str(), lines) != ERROR_SUCCESS)
    return base + ext;
  CString title;
  // Every line holding "Title" overwrites the title, so the last such line wins; with none, the
  // title is empty.
  for (const std::string& l : lines) {
    CString line(l);
    int at = line.Find("Title");
    if (at < 0) continue;
    if (line.Find("VarnixNet Portal Server for") >= 0) title = TitleFrom(line, at + kPortalTitleOffset);
    else if (line.Find("support for") < 0) title = TitleFrom(line, at + kTitleOffset);
    else title = TitleFrom(line, line.Find("support for") + kSupportTitleOffset);
  }
  return title;
}

CString CCatalogFileList::MemberNameOf(const CString& path) {
  CString base, ext;
  SplitName(path, base, ext);
  // A name with an extension keeps its base and loses only the dot, so ABC.atr becomes ABCatr. A
  // base without an extension is kept when it has at most kShortBaseName characters and cut to
  // that length otherwise, so LONGNAME becomes LONGNA.
  if (!ext.IsEmpty() || base.GetLength() <= kShortBaseName) return base + ext.Mid(1);
  return base.Left(kShortBaseName);
}

bool CCatalogFileList::ChooseFiles(const CStringArray& attributes, const CStringArray& catalogs) {
  auto entries = [this](const CStringArray& paths) {
    CStringArray out;
    for (INT_PTR i = 0; i < paths.GetSize(); ++i) {
      CString base, ext;
      SplitName(paths[i], base, ext);
      // Each dialog entry is "path|title"; a file without a dot is shown by its base name instead
      // of a product title.
      out.Add(paths[i] + "|" + (paths[i].Find('.') < 0 ? base : GetProductTitle(paths[i])));
    }
    return out;
  };
  CTransferSelectDialog select(entries(attributes), entries(catalogs));
  if (select.DoModal() != IDOK) return false;
  m_files.RemoveAll();
  m_memberNames.RemoveAll();
  for (INT_PTR i = 0; i < select.m_chosen.GetSize(); ++i) {
    // The path is the text before the first '|'.
    CString path = select.m_chosen[i].Left(select.m_chosen[i].Find('|'));
    m_files.Add(path);
    m_memberNames.Add(MemberNameOf(path));
  }
  // Choosing nothing and pressing OK counts as a cancel.
  return m_files.GetSize() > 0;
}

bool CCatalogFileList::TransferCatalogFiles() {
  CStringArray attributes, catalogs;
  FindLocalFiles(kAttributeFolder, kAttributeExtension, attributes);
  FindLocalFiles(kCatalogFolder, kCatalogExtension, catalogs);
  if (attributes.IsEmpty() && catalogs.IsEmpty()) {
    CString text;
    text.Format("There are no files in %s to send", m_strBaseFolder);
    AfxMessageBox(text, MB_OK);
    return false;
  }
  if (!ChooseFiles(attributes, catalogs)) return false;
  CFtpTransferDialog connection;
  // The connection dialog opens with the default data set name filled in.
  connection.m_strDsn = kDefaultTransferDsn;
  if (connection.DoModal() != IDOK) return false;
  FtpPutFiles(connection.m_strHost, connection.m_strUser, connection.m_strPassword, connection.m_strDsn);
  // True means the transfer was attempted; failures are reported to the user inside FtpPutFiles.
  return true;
}

bool CCatalogFileList::ListHost(std::vector<std::string>& lines) {
  return m_ftp && m_ftp->List(lines) == ERROR_SUCCESS;
}

bool CCatalogFileList::PartitionedDatasetExists(const CString& name) {
  std::vector<std::string> lines;
  if (!ListHost(lines)) return false;
  // The first line is the listing's header.
  for (size_t i = 1; i < lines.size(); ++i) {
    CString entry(lines[i]);
    entry.Trim();
    int last = entry.ReverseFind(' ');
    // A row with no blank ends the search as not found.
    if (last < 0) return false;
    CString dsname = entry.Mid(last + 1);
    CString before = entry.Left(last);
    before.TrimRight();
    CString organisation = before.Mid(before.ReverseFind(' ') + 1);
    if (organisation.CompareNoCase("PO") == 0 && dsname.CompareNoCase(name) == 0) return true;
  }
  return false;
}

bool CCatalogFileList::CompareWithHost(CString& existingText, CString& newText, CStringArray& existing,
                                       CStringArray& fresh) {
  existingText.Empty();
  newText.Empty();
  existing.RemoveAll();
  fresh.RemoveAll();
  for (INT_PTR i = 0; i < m_memberNames.GetSize(); ++i) {
    const CString& member = m_memberNames[i];
    INT_PTR found = -1;
    for (INT_PTR h = 0; h < m_hostNames.GetSize() && found < 0; ++h)
      if (m_hostNames[h].CompareNoCase(member) == 0) found = h;
    // A member found on the host is shown in the host's own spelling. For example, members ABCatr
    // and XYZ against host ABCATR give existing ABCATR and new XYZ.
    CStringArray& list = found >= 0 ? existing : fresh;
    CString& text = found >= 0 ? existingText : newText;
    CString shown = found >= 0 ? m_hostNames[found] : member;
    list.Add(shown);
    text += (text.IsEmpty() ? "" : ", ") + shown;
  }
  // True when at least one chosen member is already on the host.
  return existing.GetSize() > 0;
}

void CCatalogFileList::CloseFtp() {
  SetStatus(CString());
  if (m_ftp) m_ftp->Close();
  m_ftp.reset();
}

void CCatalogFileList::FtpPutFiles(const CString& host, const CString& user, CString& password, const CString& dsn,
                                   int port) {
  // The password lives only for this call.
  struct Forget {
    CString& p;
    ~Forget() { p.Empty(); }
  } forget{password};
  // Any empty field ends the call without a message.
  if (host.IsEmpty() || user.IsEmpty() || password.IsEmpty()) return;
  // Checked before anything is sent.
  if (!IsTransferText(host) || !IsTransferText(user) || host.Find(' ') >= 0) {
    AfxMessageBox("The host name or user ID holds characters that cannot be sent.", MB_OK | MB_ICONSTOP);
    return;
  }
  if (!IsTransferDsn(dsn)) {
    AfxMessageBox("The data set name " + dsn + " is not valid: each qualifier has 1 to 8 letters, digits, @, # or $.",
                  MB_OK | MB_ICONSTOP);
    return;
  }
  for (INT_PTR i = 0; i < m_memberNames.GetSize(); ++i) {
    if (!IsMemberName(m_memberNames[i])) {
      AfxMessageBox("The file " + m_files[i] + " cannot be sent: its member name " + m_memberNames[i] +
                        " is not 1 to 8 letters, digits, @, # or $.",
                    MB_OK | MB_ICONSTOP);
      return;
    }
  }

  CWaitCursor wait;
  SetStatus("Establishing an FTP connection with " + host + "...");
  m_ftp = std::make_unique<platform::FtpConnection>();
  // The connection tries TLS first. Only the specific "not offered" result leads to asking about a
  // plain connection; any other failure is reported below.
  DWORD rc = m_ftp->Connect(host.str(), port, user.str(), password.str(), platform::FtpSecurity::kTls);
  if (rc == platform::ERROR_INTERNET_TLS_NOT_OFFERED) {
    // Nothing but the request for TLS went out; the password only with the user's consent.
    if (AfxMessageBox(host + " does not offer a secure connection.\nThe user ID, the password and the files would be "
                             "sent unencrypted.\n\nDo you want to connect without encryption?",
                      MB_YESNO | MB_ICONEXCLAMATION | MB_DEFBUTTON2) != IDYES) {
      CloseFtp();
      return;
    }
    rc = m_ftp->Connect(host.str(), port, user.str(), password.str(), platform::FtpSecurity::kPlain);
  }
  if (rc != ERROR_SUCCESS) {
    ShowInternetError(rc, "Cannot establish connection", m_ftp.get());
    CloseFtp();
    return;
  }
  SetStatus("Connection successful.");

  SetStatus("Setting host directory to " + dsn);
  int dot = dsn.Find('.');
  // For example, VARNIX.CAT.LIB gives the high-level qualifier VARNIX and the rest CAT.LIB.
  // Quoting the qualifier makes it an absolute name on the host.
  CString hlq = dot < 0 ? CString() : dsn.Left(dot);
  CString rest = dot < 0 ? dsn : dsn.Mid(dot + 1);
  // A data set that is not there is no place to send members to.
  if (m_ftp->SetCurrentDirectory(("'" + hlq + "'").str()) != ERROR_SUCCESS || !PartitionedDatasetExists(rest) ||
      m_ftp->SetCurrentDirectory(rest.str()) != ERROR_SUCCESS) {
    AfxMessageBox("Unable to set directory on host to " + dsn, MB_OK | MB_ICONSTOP);
    CloseFtp();
    return;
  }

  SetStatus("Checking host for existing files... ");
  m_hostNames.RemoveAll();
  std::vector<std::string> lines;
  if (!ListHost(lines)) {
    ShowInternetError(rc = platform::ERROR_INTERNET_EXTENDED_ERROR, "Cannot list " + dsn, m_ftp.get());
    CloseFtp();
    return;
  }
  // The first row is the header. Each member name is the first blank-separated word of its row.
  for (size_t i = 1; i < lines.size(); ++i) {
    CString entry(lines[i]);
    int blank = entry.Find(' ');
    m_hostNames.Add(blank < 0 ? entry : entry.Left(blank));
  }
  CString existingText, newText;
  CStringArray existing, fresh;
  bool onlyNew = false;
  if (CompareWithHost(existingText, newText, existing, fresh)) {
    CString head = "The following files already exist on the host:\n" + existingText;
    // When every chosen file already exists, the only choice is to overwrite all or stop.
    // Otherwise No sends just the new members.
    if (fresh.IsEmpty()) {
      if (AfxMessageBox(head + kReplaceWarning + "Would you like to overwrite the files anyway?",
                        MB_YESNO | MB_ICONQUESTION) != IDYES) {
        CloseFtp();
        return;
      }
    } else {
      int answer = AfxMessageBox(head + "\n\nThe following files are new:\n" + newText + kReplaceWarning +
                                     "Select Yes to overwrite the files anyway, select No to copy only new files, "
                                     "Cancel to end copy.",
                                 MB_YESNOCANCEL | MB_ICONQUESTION);
      if (answer == IDCANCEL) {
        CloseFtp();
        return;
      }
      onlyNew = answer == IDNO;
    }
  }

  CStringArray failed;
  for (INT_PTR i = 0; i < m_files.GetSize(); ++i) {
    bool isNew = true;
    // Compares against the host spellings in existing, ignoring case, as CompareWithHost did.
    for (INT_PTR e = 0; e < existing.GetSize() && isNew; ++e)
      if (existing[e].CompareNoCase(m_memberNames[i]) == 0) isNew = false;
    if (onlyNew && !isNew) continue;
    SetStatus("Sending " + m_files[i] + "  " + GetFileSizeText(m_files[i]) + " bytes");
    DWORD put = m_ftp->PutFile(m_files[i].str(), m_memberNames[i].str(), true);
    if (put != ERROR_SUCCESS) {
      ShowInternetError(put, "Cannot put file " + m_files[i], m_ftp.get());
      // A failed put does not stop the loop; the remaining files are still sent and the failures
      // listed at the end.
      failed.Add(m_files[i]);
    }
  }
  SetStatus(CString());
  if (failed.IsEmpty()) {
    AfxMessageBox("FTP operation completed successfully.", MB_OK | MB_ICONINFORMATION);
  } else {
    CString names;
    for (INT_PTR i = 0; i < failed.GetSize(); ++i) names += "\n" + failed[i];
    AfxMessageBox("FTP operation completed with errors. These files were not sent:" + names, MB_OK | MB_ICONSTOP);
  }
  CloseFtp();
}
