// The management server's configured product file, environment file and global-site file,
// written from a settings record.
#include <string>
#include <vector>

#include "platform/file.h"
#include "svcdesk/servers/hsv_object.h"

namespace {

using F = CHsvSettings;

// Section headers are matched after trimming and without regard to case.
constexpr const char* kLocalSettings = "[Local Settings]";
constexpr const char* kOverrideSettings = "[Override Local Settings]";
constexpr const char* kEol = "\r\n";
constexpr const char* kTypeHub = "HUB";
constexpr const char* kTypeRemote = "REMOTE";

// Keys of the template's [Local Settings] that the generated section replaces.
const char* const kGeneratedKeys[] = {"YNWFC_ALIAS=",  "YNWFC_MODE=",       "YNW_PORTS=",     "YNWFC_TPNAME",
                                      "YNW_FAMILIES", "YNW_PARTITIONFILE", "YNW_PARTITION", "YJP_DIRECTORY"};
// Environment-file keys the writer drops and writes again as the record says.
const char* const kDroppedEnvKeys[] = {"YHB_YTV_AUDIT", "HSV_FTO", "HSV_VX_HUBLIST", "WZR:MIRROR_SITE", "YTP_WAPPC32"};

bool Contains(const CString& line, const char* text) { return line.Find(text) >= 0; }
// Only an exact "Y" is on, which is stricter than the reader's StartsWithY.
bool IsOn(const CHsvSettings& s, uint32_t id) { return s.GetField(id) == "Y"; }

// A dotted address gets a '#' in front, which the reader's WithoutHash removes.
CString SiteHost(CString host) {
  if (IsDottedAddress(host)) host.Insert(0, '#');
  return host;
}

// The address fields of one side: the server itself, or one of its hot-standby partners.
struct AddressFields {
  uint32_t protocols[3];
  uint32_t tcpipHost, snaNetname, snaLuName, snaLogmode, snaTpName, ippipeHost;
};
const AddressFields kOwn = {{F::Protocol1, F::Protocol2, F::Protocol3}, F::TcpipHost, F::SnaNetname,
                            F::SnaLuName, F::SnaLogmode, F::SnaTpName, F::IppipeHost};
const AddressFields kHubMirror = {{F::FtoHubProtocol1, F::FtoHubProtocol2, F::FtoHubProtocol3},
                                  F::FtoHubTcpipHost,   F::FtoHubSnaNetname,  F::FtoHubSnaLuName,
                                  F::FtoHubSnaLogmode,  F::FtoHubSnaTpName,   F::FtoHubIppipeHost};
const AddressFields kRemoteMirror = {{F::FtoRemoteProtocol1, F::FtoRemoteProtocol2, F::FtoRemoteProtocol3},
                                     F::FtoRemoteTcpipHost,  F::FtoRemoteSnaNetname, F::FtoRemoteSnaLuName,
                                     F::FtoRemoteSnaLogmode, F::FtoRemoteSnaTpName,  F::FtoRemoteIppipeHost};

// "IP:host;SNA:net.lu.mode.tp;IP.PIPE:host": one entry per slot that names a protocol, a
// ";" in front of the second and third slot's entries.
CString AddressList(const CHsvSettings& s, const AddressFields& f) {
  // With TCP/IP in slot 1 and IP.PIPE in slot 3, the result is "IP:h;IP.PIPE:h2". Empty slots add
  // nothing.
  CString list;
  for (int slot = 0; slot < 3; ++slot) {
    CString protocol = s.GetField(f.protocols[slot]);
    CString entry;
    if (protocol == kProtocolTcpip)
      entry = "IP:" + SiteHost(s.GetField(f.tcpipHost));
    else if (protocol == kProtocolSna)
      entry = "SNA:" + s.GetField(f.snaNetname) + "." + s.GetField(f.snaLuName) + "." + s.GetField(f.snaLogmode) +
              "." + s.GetField(f.snaTpName);
    else if (protocol == kProtocolIppipe)
      entry = "IP.PIPE:" + SiteHost(s.GetField(f.ippipeHost));
    else
      continue;
    if (slot > 0) list += ";";
    list += entry;
  }
  return list;
}

// With SOAP on, TCP/IP ports "1918 6014-6023" and IP.PIPE port 1918, the result is "HTTP:1920 IP
// PORT:1918 POOL:6014-6023 IP.PIPE PORT:1918 SNA use:n". The "use:n" suffixes are what the reader
// tests for an unused family.
CString FamilyList(const CHsvSettings& s) {
  CString families;
  if (IsOn(s, F::SoapFlag)) families = "HTTP:1920 ";
  bool tcpip = false, sna = false, ippipe = false;
  const uint32_t slots[] = {F::Protocol1, F::Protocol2, F::Protocol3};
  for (int slot = 0; slot < 3; ++slot) {
    CString protocol = s.GetField(slots[slot]);
    CString entry;
    if (protocol == kProtocolTcpip) {
      entry = "IP" + FormatPortList(s.GetField(F::TcpipPort));
      tcpip = true;
    } else if (protocol == kProtocolSna) {
      entry = "SNA PORT:135";
      sna = true;
    } else if (protocol == kProtocolIppipe) {
      entry = "IP.PIPE PORT:" + s.GetField(F::IppipePort);
      ippipe = true;
    } else {
      continue;
    }
    if (slot > 0) families += " ";
    families += entry;
  }
  if (!tcpip) families += " IP use:n";
  if (!sna) families += " SNA use:n";
  if (!ippipe) families += " IP.PIPE use:n";
  return families;
}

bool UsesSnaSlot(const CHsvSettings& s) {
  return s.GetField(F::Protocol1) == kProtocolSna || s.GetField(F::Protocol2) == kProtocolSna ||
         s.GetField(F::Protocol3) == kProtocolSna;
}

void AddLine(std::string& out, const CString& line) {
  out += line.str();
  out += kEol;
}

// The template with its settings sections pruned and the generated section appended.
bool BuildProductFile(const CString& templatePath, const CHsvSettings& s, const CString& families,
                      std::string& out) {
  std::vector<std::string> lines;
  if (platform::ReadTextLines(templatePath.str(), lines) != ERROR_SUCCESS) return false;
  enum class In { Other, Local, Override } in = In::Other;
  CMapStringToString overrides;
  for (const std::string& raw : lines) {
    CString line(raw);
    bool header = !raw.empty() && raw[0] == '[';
    if (in == In::Local && !header) {
      bool generated = false;
      for (const char* key : kGeneratedKeys) generated = generated || Contains(line, key);
      if (!generated) AddLine(out, line);
      continue;
    }
    if (in == In::Override && !header) {
      int eq = line.Find('=');
      if (eq >= 0) overrides.SetAt(line.Left(eq), line.Mid(eq + 1));
      continue;
    }
    in = In::Other;
    CString trimmed(line);
    trimmed.Trim();
    if (trimmed.CompareNoCase(kLocalSettings) == 0) {
      AddLine(out, trimmed);
      in = In::Local;
    } else if (trimmed.CompareNoCase(kOverrideSettings) == 0) {
      in = In::Override;
    } else {
      AddLine(out, trimmed);
    }
  }

  bool remote = s.GetField(F::Type) == kTypeRemote;
  AddLine(out, kLocalSettings);
  // SNA keys are written only when a slot uses SNA. A remote server takes its local LU and TP,
  // while a hub takes its own names, matching what the reader restores.
  if (UsesSnaSlot(s)) {
    AddLine(out, "YNWFC_MODE=" + s.GetField(F::SnaLogmode));
    AddLine(out, "YNWFC_ALIAS=" + s.GetField(remote ? F::SnaLocalLu : F::SnaLuName));
    AddLine(out, "YNWFC_TPNAME=" + s.GetField(remote ? F::SnaLocalTp : F::SnaTpName));
  }
  AddLine(out, "YNW_FAMILIES=" + families);
  if (!s.GetField(F::IppipePartFile).IsEmpty()) AddLine(out, "YNW_PARTITIONFILE=" + s.GetField(F::IppipePartFile));
  if (!s.GetField(F::IppipePartition).IsEmpty()) AddLine(out, "YNW_PARTITION=" + s.GetField(F::IppipePartition));
  AddLine(out, IsOn(s, F::SecurityFlag) ? "HSV_VALIDATE=YES" : "HSV_VALIDATE=NO");
  if (IsOn(s, F::SoapFlag)) AddLine(out, "YJP_DIRECTORY=@BINPATH@\\HTML");
  CString key, value;
  for (POSITION pos = overrides.GetStartPosition(); pos;) {
    overrides.GetNextAssoc(pos, key, value);
    AddLine(out, key + "=" + value);
  }
  return true;
}

// The run list of the old environment file: its modules without the mirror and SOAP
// modules, and the key text of its first run line ("YHB_RUN=").
struct RunList {
  bool seen = false;
  CString key;
  std::vector<CString> modules;

  void Take(const CString& line) {
    int eq = line.Find('=');
    // The key text of the first run line is kept for the rewritten line. A run line without '='
    // contributes "YHB_RUN=".
    if (!seen) key = eq >= 0 ? line.Left(eq + 1) : CString("YHB_RUN=");
    seen = true;
    CStringArray pieces;
    SplitList(eq >= 0 ? line.Mid(eq + 1) : CString(), pieces, ";");
    for (const CString& m : pieces)
      if (m.CompareNoCase(kMirrorModule) != 0 && m.CompareNoCase(kSoapModule) != 0) modules.push_back(m);
  }
  // The replacement line; an empty line when there was none and nothing is added.
  CString Line(const std::vector<const char*>& added) const {
    std::vector<CString> all = modules;
    for (const char* m : added) all.emplace_back(m);
    // AddLine then writes only a line end for this empty result.
    if (!seen && all.empty()) return CString();
    CString line = seen ? key : CString("YHB_RUN=");
    for (size_t i = 0; i < all.size(); ++i) line += (i ? ";" : "") + all[i];
    return line;
  }
};

bool BuildEnvFile(const CString& path, const CHsvSettings& s, const CString& families, std::string& out) {
  std::vector<std::string> lines;
  // A missing environment file is built from scratch, but an existing file that cannot be read
  // makes the build fail.
  if (platform::FileExists(path.str()) && platform::ReadTextLines(path.str(), lines) != ERROR_SUCCESS) return false;
  RunList run;
  for (const std::string& raw : lines) {
    CString line(raw);
    // Commented lines are the user's: the readers skip them, the writer keeps them.
    if (!raw.empty() && raw[0] == '*') {
      AddLine(out, line);
    } else if (Contains(line, "HSV_NODEID")) {
      AddLine(out, "HSV_NODEID=" + s.GetField(F::HsvName));
    } else if (Contains(line, "YNW_FAMILIES")) {
      AddLine(out, "YNW_FAMILIES=" + families);
    } else if (Contains(line, "YNW_PORTS")) {
    } else if (Contains(line, "YHB_RUN")) {
      run.Take(line);
    } else {
      bool dropped = false;
      for (const char* key : kDroppedEnvKeys) dropped = dropped || Contains(line, key);
      if (!dropped) AddLine(out, line);
    }
  }

  std::vector<const char*> added;
  if (IsOn(s, F::SoapFlag)) added.push_back(kSoapModule);
  CString type = s.GetField(F::Type);
  AddLine(out, IsOn(s, F::AuditFlag) ? "YHB_YTV_AUDIT=YES" : "YHB_YTV_AUDIT=NO");
  // A hub with hot standby keeps its partner in the mirror line and runs the mirror module. A
  // remote server's partner goes into the global-site file instead.
  if (IsOn(s, F::FtoFlag) && type == kTypeHub) {
    AddLine(out, "HSV_FTO=YES");
    AddLine(out, "WZR:MIRROR_SITE=" + AddressList(s, kHubMirror));
    added.push_back(kMirrorModule);
    AddLine(out, run.Line(added));
  } else if (IsOn(s, F::FtoFlag) && type == kTypeRemote) {
    AddLine(out, run.Line(added));
    AddLine(out, "HSV_FTO=YES");
  } else {
    // Also hot standby of a server that is neither hub nor remote keeps its run list.
    AddLine(out, run.Line(added));
  }
  // YTP_WAPPC32 is in kDroppedEnvKeys, so a rewrite replaces this line rather than repeating it.
  if (!UsesSnaSlot(s)) out += "YTP_WAPPC32=dummy.dll";
  return true;
}

// Each ';' becomes a CRLF, and the text always ends with one. "IP:h;IP.PIPE:h2" becomes two lines.
std::string GlobalSiteText(const CHsvSettings& s) {
  CString sites = AddressList(s, kOwn);
  if (s.GetField(F::Type) == kTypeRemote && IsOn(s, F::FtoFlag)) {
    CString mirror = AddressList(s, kRemoteMirror);
    if (!mirror.IsEmpty()) sites += ";" + mirror;
  }
  std::string text;
  for (char c : sites.str()) {
    if (c == ';')
      text += kEol;
    else
      text += c;
  }
  return text + kEol;
}

}  // namespace

// The first piece is a PORT unless it contains '-', and every later piece is a POOL. "1918
// 6014-6023" gives " PORT:1918 POOL:6014-6023", "1918 1920" gives " PORT:1918 POOL:1920", and
// empty text gives "".
CString FormatPortList(const CString& ports) {
  CStringArray pieces;
  SplitList(ports, pieces, " ");
  CString out;
  for (INT_PTR i = 0; i < pieces.GetSize(); ++i)
    out += (pieces[i].Find('-') >= 0 || i > 0 ? " POOL:" : " PORT:") + pieces[i];
  return out;
}

// Collection stops at the first piece that is empty after trimming, and out is cleared first.
void SplitList(const CString& text, CStringArray& out, const CString& delimiters) {
  out.RemoveAll();
  CStringTokenizer tokens(text, delimiters, TRUE);
  for (;;) {
    CString piece = tokens.NextToken();
    piece.Trim();
    if (piece.IsEmpty()) return;
    out.Add(piece);
  }
}

// The family list is built once and shared by the product and environment files. The files are
// written in order: product, environment, sites. A failure stops the later files but leaves the
// earlier ones rewritten.
BOOL CHSVObject::WriteEnvFile(const CString& /*folder*/, const CString& productFileName, CHsvSettings* settings) {
  if (!settings) return FALSE;
  const CHsvSettings& s = *settings;
  CString families = FamilyList(s);

  std::string product;
  if (!BuildProductFile(m_strTemplatePath, s, families, product)) return FALSE;
  if (platform::RewriteFileBytes(productFileName.str(), product) != ERROR_SUCCESS) return FALSE;

  std::string env;
  if (!BuildEnvFile(m_strEnvFilePath, s, families, env)) return FALSE;
  if (platform::RewriteFileBytes(m_strEnvFilePath.str(), env) != ERROR_SUCCESS) return FALSE;

  return platform::RewriteFileBytes(m_strGlobalSiteFilePath.str(), GlobalSiteText(s)) == ERROR_SUCCESS;
}
