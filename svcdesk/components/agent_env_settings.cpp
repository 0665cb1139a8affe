// The translation between a connection settings record and an agent's environment: the
// writer (ycq.ini, the working copy's generated [Local Settings], the global-site files)
// and the reader (registry Environment key and environment file back into the record).
#include <map>
#include <vector>

#include "framework/file.h"
#include "platform/file.h"
#include "svcdesk/components/agent_object.h"

namespace {

using F = CConnectionSettings;

// A relative name, so it is opened against the current directory; the tests set that directory
// before calling the writer.
constexpr const char* kGlobalSiteFile = "glb_site.txt";
constexpr const char* kInstallInfoFile = "ycq.ini";

// This is a substring match anywhere in the line, not a prefix test. A commented "*VX_HSVLIST="
// line therefore matches too. "IP.PIPE:" contains neither "IP:" nor "SNA:".
bool Contains(const CString& line, const char* text) { return line.Find(text) >= 0; }

CString SiteHost(CString host) {
  if (IsDottedAddress(host)) host.Insert(0, '#');
  return host;
}

// One side's fields: the primary server or the secondary one.
struct SideFields {
  // The three protocol slots, kept in the order in which they rank.
  uint32_t protocols[3];
  uint32_t tcpipHost, snaNetname, snaLuName, snaLogmode, snaTpName, ippipeHost;
};
// The IDs of the primary server's fields, so that SiteList and SiteEntry serve both sides.
const SideFields kPrimary = {{F::Protocol1, F::Protocol2, F::Protocol3}, F::TcpipHost, F::SnaNetname, F::SnaLuName,
                             F::SnaLogmode, F::SnaTpName, F::IppipeHost};
// The same layout over the secondary server's fields.
const SideFields kSecondary = {{F::FtoProtocol1, F::FtoProtocol2, F::FtoProtocol3},
                               F::FtoTcpipHost,
                               F::FtoSnaNetname,
                               F::FtoSnaLuName,
                               F::FtoSnaLogmode,
                               F::FtoSnaTpName,
                               F::FtoIppipeHost};

// kIp, kSna and kPipe index the three-element bool and position arrays. kNone is filtered out
// before any such index.
enum Protocol { kNone = -1, kIp = 0, kSna = 1, kPipe = 2 };

// With ignoreCase false the name must match the constant exactly. The secondary list is built with
// ignoreCase true, so a lower-case "tcp/ip" there still counts.
Protocol ProtocolOf(const CString& name, bool ignoreCase) {
  auto is = [&](const char* p) { return ignoreCase ? name.CompareNoCase(p) == 0 : name == p; };
  if (is(kProtocolTcpip)) return kIp;
  if (is(kProtocolSna)) return kSna;
  if (is(kProtocolIppipe)) return kPipe;
  return kNone;
}

CString SiteEntry(const CConnectionSettings& s, const SideFields& f, Protocol p) {
  switch (p) {
    case kIp: return "IP:" + SiteHost(s.GetField(f.tcpipHost));
    case kSna:
      return "SNA:" + s.GetField(f.snaNetname) + "." + s.GetField(f.snaLuName) + "." + s.GetField(f.snaLogmode) + "." +
             s.GetField(f.snaTpName);
    case kPipe: return "IP.PIPE:" + SiteHost(s.GetField(f.ippipeHost));
    default: return CString();
  }
}

// BuildPortList returns a leading blank, so "1918 20000-20100" gives "IP PORT:1918
// POOL:20000-20100". SNA always gets port 135.
CString FamilyToken(const CConnectionSettings& s, Protocol p) {
  switch (p) {
    case kIp: return "IP" + CAgentObject::BuildPortList(s.GetField(F::TcpipPort));
    case kSna: return "SNA PORT:135";
    case kPipe: return "IP.PIPE PORT:" + s.GetField(F::IppipePort);
    default: return CString();
  }
}

// The site list of one side: slot 1 starts it, slots 2 and 3 add ";" + entry. A slot that
// names no protocol is passed over.
CString SiteList(const CConnectionSettings& s, const SideFields& f, bool ignoreCase, bool used[3]) {
  CString list;
  for (int slot = 0; slot < 3; ++slot) {
    Protocol p = ProtocolOf(s.GetField(f.protocols[slot]), ignoreCase);
    if (p == kNone) continue;
    // used may be null, and then no protocol is marked.
    if (used) used[p] = true;
    // The separator depends on the slot number, not on whether an entry was already written. So an
    // empty Protocol1 with an IP Protocol2 yields ";IP:...".
    if (slot > 0) list += ";";
    list += SiteEntry(s, f, p);
  }
  return list;
}

// The text after the first "=".
CString ValueOf(const CString& line) {
  // With no "=" the result is empty. "A=B=C" gives "B=C".
  int eq = line.Find('=');
  return eq < 0 ? CString() : line.Mid(eq + 1);
}

}  // namespace

// The writer appends to ycq.ini, then rebuilds workCopy from the template. It writes the
// global-site files last, and only if the template keeps a YNW_GLBSITES line. Any failed open
// returns FALSE, and files written by earlier steps stay written.
BOOL CAgentObject::WriteEnvFromSettings(const CString& workCopy, const CConnectionSettings& settings) {
  // Step 1.
  bool uses[3] = {false, false, false};
  // Marks the protocols named in the primary slots, compared case-sensitively. These flags decide
  // the "use:n" tokens and the SNA lines.
  for (uint32_t id : kPrimary.protocols) {
    Protocol p = ProtocolOf(settings.GetField(id), false);
    if (p != kNone) uses[p] = true;
  }
  bool uses2[3] = {false, false, false};
  for (uint32_t id : kSecondary.protocols) {
    Protocol p = ProtocolOf(settings.GetField(id), false);
    if (p != kNone) uses2[p] = true;
  }
  // The firewall flag accepts "y" or "Y". The translation flag must be exactly "Y".
  const bool translation = settings.GetField(F::IppipeFirewallFlag).CompareNoCase("Y") == 0 &&
                           settings.GetField(F::IppipeTranslationFlag) == "Y";
  const bool secondary = settings.GetField(F::FtoFlag) == "Y";
  // SNA on either side decides both whether the template's YTP_WAPPC32 line survives and which
  // value the generated one gets.
  const bool anySna = uses[kSna] || uses2[kSna];

  // Steps 2-3: primary site list and protocol list.
  CString siteList = SiteList(settings, kPrimary, false, nullptr);
  CString families;
  for (int slot = 0; slot < 3; ++slot) {
    Protocol p = ProtocolOf(settings.GetField(kPrimary.protocols[slot]), false);
    if (p == kNone) continue;
    if (slot > 0) families += " ";
    families += FamilyToken(settings, p);
  }
  // Each protocol missing from the primary slots is switched off explicitly. The reader's Present
  // test honours these tokens.
  if (!uses[kIp]) families += " IP use:n";
  if (!uses[kSna]) families += " SNA use:n";
  if (!uses[kPipe]) families += " IP.PIPE use:n";
  // A non-empty web entry leads the list, for example "HTTP:1920 IP.PIPE PORT:1918 ...".
  if (!m_strWebEntry.IsEmpty()) families = m_strWebEntry + " " + families;
  // Step 4.
  CString secondaryList = secondary ? SiteList(settings, kSecondary, true, nullptr) : CString();

  // Step 5: ycq.ini gets the host and the protocol list.
  {
    CStdioFile ycq;
    // The file is opened without truncation and the writer seeks to the end, so every call appends
    // another HOSTNAME and Protocol pair.
    if (!ycq.Open(kInstallInfoFile, CFile::modeWrite | CFile::modeCreate | CFile::modeNoTruncate)) return FALSE;
    ycq.SeekToEnd();
    // HOSTNAME always comes from the TCP/IP host, even when TCP/IP is not among the protocols.
    ycq.WriteString("HOSTNAME=" + SiteHost(settings.GetField(F::TcpipHost)) + "\n");
    ycq.WriteString("Protocol=" + families + "\n");
    ycq.Close();
  }

  // Steps 6-7: the working copy from the template.
  CStdioFile in;
  if (!in.Open(m_strTemplatePath, CFile::modeRead)) return FALSE;
  CStdioFile out;
  // The working copy is created or truncated on every call.
  if (!out.Open(workCopy, CFile::modeCreate | CFile::modeWrite)) return FALSE;
  std::map<CString, CString> overrides;
  bool globalSites = false;
  CString line;
  // Each inner loop reads one line past its section. pending hands that header back to the outer
  // loop instead of reading over it, so a section that directly follows is still handled.
  bool pending = false;  // `line` holds a header that ended a section
  while (pending || in.ReadString(line)) {
    pending = false;
    // Only lines seen by the outer loop are trimmed. Inside a section, a header must have "[" in
    // the first column.
    line.Trim();
    // The template's own header and its kept lines are copied here. Step 8 later appends a second
    // [Local Settings] header at the end of the file.
    if (line.CompareNoCase("[Local Settings]") == 0) {
      out.WriteString(line + "\n");
      while (in.ReadString(line)) {
        if (!line.IsEmpty() && line[0] == '[') {
          pending = true;
          break;
        }
        if (line.IsEmpty()) {
          out.WriteString("\n");
        } else if (Contains(line, "YNW_PARTITION=") || Contains(line, "YNW_PARTITIONFILE=") ||
                   Contains(line, "YNWFC_ALIAS=") || Contains(line, "YNWFC_MODE=") ||
                   Contains(line, "VXAGF_CELL_NAME=") || Contains(line, "YNW_PORTS=")) {
          // written anew below when they apply
        } else if (Contains(line, "YNW_GLBSITES=")) {
          out.WriteString(line + "\n");
          // This flag alone decides whether step 9 runs.
          globalSites = true;
        } else if (Contains(line, "YTP_WAPPC32")) {
          if (!anySna) out.WriteString(line + "\n");
        } else {
          out.WriteString(line + "\n");
        }
      }
    } else if (line.CompareNoCase("[Override Local Settings]") == 0) {
      while (in.ReadString(line)) {
        if (!line.IsEmpty() && line[0] == '[') {
          pending = true;
          break;
        }
        int eq = line.Find('=');
        if (eq >= 0) overrides[line.Left(eq)] = line.Mid(eq + 1);
      }
    } else {
      // Other section headers and lines outside both sections are copied, trimmed.
      out.WriteString(line + "\n");
    }
  }
  in.Close();

  // Step 8: the generated section.
  out.WriteString("[Local Settings]\n");
  // Only a primary SNA slot writes the mode and the alias.
  if (uses[kSna]) {
    out.WriteString("YNWFC_MODE=" + settings.GetField(F::SnaLogmode) + "\n");
    out.WriteString("YNWFC_ALIAS=" + settings.GetField(F::SnaLocalLu) + "\n");
  }
  if (translation) {
    out.WriteString("YNW_PARTITION=" + settings.GetField(F::IppipePartition) + "\n");
    // In the tests, product YXE matches here and YOE does not.
    if (m_strProductCode.CompareNoCase(kProductPartitionFile) == 0)
      out.WriteString("YNW_PARTITIONFILE=" + settings.GetField(F::IppipePartitionFile) + "\n");
  }
  // The primary list comes first, then ";" and the secondary list when there is one. For example:
  // "IP:hub1;SNA:NET.LU.VRXVXDCS.SNASOCKETS;IP:hub2".
  out.WriteString("VX_HSVLIST=" + siteList + (secondaryList.IsEmpty() ? CString() : ";" + secondaryList) + "\n");
  // Overrides follow the regenerated keys, in key order.
  for (const auto& [name, value] : overrides) out.WriteString(name + "=" + value + "\n");
  out.WriteString(anySna ? "YTP_WAPPC32=\n" : "YTP_WAPPC32=dummy.dll\n");
  out.Close();

  // Step 9: the global-site files when the template asks for them.
  if (!globalSites) return TRUE;
  CStdioFile site;
  // A failure here returns FALSE after ycq.ini and the working copy are already written.
  if (!site.Open(m_strGlobalSiteFilePath, CFile::modeCreate | CFile::modeWrite)) return FALSE;
  // With a secondary server the file is left empty. Otherwise only the first ";" becomes a line
  // break, so "A;B;C" gives "A", then "B;C".
  if (!secondary) {
    CString text = siteList;
    int semi = text.Find(';');
    if (semi >= 0) text = text.Left(semi) + "\n" + text.Mid(semi + 1);
    site.WriteString(text + "\n");
  }
  site.Close();
  // Only the primary list is merged into glb_site.txt.
  return WriteGlobalSiteFile(siteList);
}

// The merge first reads the old glb_site.txt and remembers the last line holding "IP:" and the
// last holding "SNA:". A line holding both counts as IP.
BOOL CAgentObject::WriteGlobalSiteFile(const CString& entries) {
  CString oldIp, oldSna;
  if (platform::FileExists(kGlobalSiteFile)) {
    CStdioFile old;
    if (!old.Open(kGlobalSiteFile, CFile::modeRead)) return FALSE;
    CString line;
    while (old.ReadString(line)) {
      if (Contains(line, "IP:")) oldIp = line;
      else if (Contains(line, "SNA:")) oldSna = line;
    }
    old.Close();
  }
  CStdioFile file;
  if (!file.Open(kGlobalSiteFile, CFile::modeCreate | CFile::modeWrite)) return FALSE;
  int semi = entries.Find(';');
  // Two or more entries replace the old file outright, with only the first ";" split onto a new
  // line.
  if (semi >= 0) {
    file.WriteString(entries.Left(semi) + "\n" + entries.Mid(semi + 1) + "\n");
  } else {
    file.WriteString(entries + "\n");
    // A single IP entry keeps the old SNA line, and a single SNA entry keeps the old IP line. An
    // IP.PIPE entry matches neither, so it stands alone.
    if (Contains(entries, "IP:") && !oldSna.IsEmpty()) file.WriteString(oldSna + "\n");
    else if (Contains(entries, "SNA:") && !oldIp.IsEmpty()) file.WriteString(oldIp + "\n");
  }
  file.Close();
  return TRUE;
}

namespace {

// One entry of a site list: its protocol word and its address.
struct SiteEntryText {
  CString word, address;
};

SiteEntryText SplitEntry(const CString& entry) {
  SiteEntryText e;
  int colon = entry.Find(':');
  e.word = colon < 0 ? entry : entry.Left(colon);
  if (colon >= 0) {
    CString rest = entry.Mid(colon + 1);
    int next = rest.Find(':');
    e.address = next < 0 ? rest : rest.Left(next);
  }
  return e;
}

CString HostOf(CString address) {
  address.Trim();
  if (!address.IsEmpty() && address[0] == '#') address = address.Mid(1);
  return address;
}

// Every one of the four parts is assigned, and the fourth takes the remainder. "a.b.c.d.e.f" gives
// a, b, c, "d.e.f"; "A.B" gives A, B and two empty parts.
void SplitSna(const CString& address, CString parts[4]) {
  CString rest = address;
  for (int i = 0; i < 4; ++i) {
    int dot = rest.Find('.');
    if (dot < 0 || i == 3) {
      parts[i] = rest;
      rest.Empty();
    } else {
      parts[i] = rest.Left(dot);
      rest = rest.Mid(dot + 1);
    }
  }
}

// A protocol counts only if its token is found and its "use:n" token is not. The trailing blank in
// the token is part of the search.
bool Present(const CString& families, const char* off, const char* on) {
  return families.Find(off) < 0 && families.Find(on) >= 0;
}

}  // namespace

// Product defaults are loaded first, so every field the reader does not set keeps its default. A
// missing environment file returns FALSE with only the defaults applied.
BOOL CAgentObject::ReadEnvIntoSettings(CConnectionSettings& settings) {
  // Steps 1-2.
  settings.LoadProductDefaults(m_strProductCode);
  CString alias = GetRegistryEnvValue("YNWFC_ALIAS");
  CString families = GetRegistryEnvValue("YNW_FAMILIES");
  CString siteText = GetRegistryEnvValue("VX_HSVLIST");
  CString partition = GetRegistryEnvValue("YNW_PARTITION");
  CString partitionFile = GetRegistryEnvValue("YNW_PARTITIONFILE");
  // Step 3: every line of the environment file, comments included.
  {
    CStdioFile env;
    if (!env.Open(m_strEnvFilePath, CFile::modeRead)) return FALSE;
    CString line;
    while (env.ReadString(line)) {
      // Each matching line overwrites the value, so the file's last match wins over the registry.
      // That includes a commented "*VX_HSVLIST=" line if it comes last.
      if (Contains(line, "VX_HSVLIST=")) {
        siteText = ValueOf(line);
        continue;
      }
      struct {
        const char* key;
        CString* text;
      } firsts[] = {{"YNW_FAMILIES=", &families},
                    {"YNWFC_ALIAS=", &alias},
                    {"YNW_PARTITION=", &partition},
                    {"YNW_PARTITIONFILE=", &partitionFile}};
      for (auto& f : firsts)
        if (Contains(line, f.key)) {
          // A value is taken only while the text is still empty, so the registry value or the
          // file's first line wins.
          if (f.text->IsEmpty()) *f.text = ValueOf(line);
          break;
        }
    }
  }
  // Step 4: the protocols and their order.
  int pos[3] = {-1, -1, -1};
  // Each pos entry is the offset of the protocol's token, or -1 when it is absent or switched off.
  // The offsets give the protocols' order.
  if (Present(families, "IP use:n", "IP ")) pos[kIp] = families.Find("IP ");
  if (Present(families, "SNA use:n", "SNA ")) pos[kSna] = families.Find("SNA ");
  if (Present(families, "IP.PIPE use:n", "IP.PIPE ")) pos[kPipe] = families.Find("IP.PIPE ");
  // No usable protocol means the record is reset to the product defaults and the reader reports
  // failure.
  if (pos[kIp] < 0 && pos[kSna] < 0 && pos[kPipe] < 0) {
    settings.LoadProductDefaults(m_strProductCode);
    return FALSE;
  }
  CString tcpipPorts;
  // The IP token is cut at the next "SNA" or "IP.PIPE", its leading "IP" is dropped and the
  // markers are removed. "IP PORT:1918 POOL:20000-20100 SNA ..." gives "1918 20000-20100".
  if (pos[kIp] >= 0) {
    CString t = families.Mid(pos[kIp]);
    int cut = t.Find("SNA");
    if (cut >= 0) t = t.Left(cut);
    cut = t.Find("IP.PIPE");
    if (cut >= 0) t = t.Left(cut);
    t.TrimLeft();
    t = t.Mid(2);
    t.Replace("PORT:", "");
    t.Replace("POOL:", "");
    t.TrimRight();
    t.TrimLeft();
    tcpipPorts = t;
  }
  CString pipePort;
  if (pos[kPipe] >= 0) {
    CString t = families.Mid(pos[kPipe]);
    int at = t.Find("PORT:");
    // The port runs from "PORT:" to the next blank, so "IP.PIPE PORT:1918" gives "1918".
    if (at >= 0) {
      t = t.Mid(at + 5);
      int blank = t.Find(' ');
      pipePort = blank < 0 ? t : t.Left(blank);
    }
  }
  // Each order entry is a 1-based rank by position. With IP at 0, SNA after it and IP.PIPE off, IP
  // gets 1 and SNA 2, and present becomes 2.
  int order[3] = {0, 0, 0};
  int present = 0;
  for (int p = 0; p < 3; ++p) {
    if (pos[p] < 0) continue;
    ++present;
    order[p] = 1;
    for (int q = 0; q < 3; ++q)
      if (q != p && pos[q] >= 0 && pos[q] < pos[p]) ++order[p];
  }

  // Step 5: the site list.
  std::vector<CString> entries;
  {
    // Collection ends at the first empty token the tokenizer returns.
    CStringTokenizer tokens(siteText, ";", TRUE);
    for (CString e = tokens.NextToken(); !e.IsEmpty(); e = tokens.NextToken()) entries.push_back(e);
  }
  bool taken[3] = {false, false, false};
  CString ipHost, pipeHost, sna[4];
  // Among the first three entries, each present protocol takes the first entry with its exact
  // word. Absent protocols skip their entries.
  for (size_t i = 0; i < entries.size() && i < 3; ++i) {
    SiteEntryText e = SplitEntry(entries[i]);
    if (e.word == "SNA" && pos[kSna] >= 0 && !taken[kSna]) {
      SplitSna(e.address, sna);
      taken[kSna] = true;
    } else if (e.word == "IP" && pos[kIp] >= 0 && !taken[kIp]) {
      ipHost = HostOf(e.address);
      taken[kIp] = true;
    } else if (e.word == "IP.PIPE" && pos[kPipe] >= 0 && !taken[kPipe]) {
      pipeHost = HostOf(e.address);
      taken[kPipe] = true;
    }
  }
  settings.SetField(F::FtoFlag, "NO");
  struct Secondary {
    Protocol p;
    CString host, sna[4];
  };
  std::vector<Secondary> secondaries;
  // Without a site list the TCP/IP host stays as the defaults gave it, and Case is not set.
  if (siteText.IsEmpty()) {
    ipHost = settings.GetField(F::TcpipHost);
  } else {
    settings.SetField(F::Case, "M");
    for (size_t i = size_t(present); i < entries.size() && i < 6; ++i) {
      SiteEntryText e = SplitEntry(entries[i]);
      Secondary s{kNone, CString(), {}};
      if (e.word == "SNA") {
        s.p = kSna;
        SplitSna(e.address, s.sna);
      } else if (e.word == "IP") {
        s.p = kIp;
        s.host = HostOf(e.address);
      } else if (e.word == "IP.PIPE") {
        s.p = kPipe;
        s.host = HostOf(e.address);
      } else {
        continue;
      }
      if (secondaries.size() < 3) secondaries.push_back(s);
    }
  }

  // Step 6.
  const uint32_t slots[3] = {F::Protocol1, F::Protocol2, F::Protocol3};
  settings.SetField(F::IppipeFirewallFlag, "N");
  if (pos[kIp] >= 0) {
    settings.SetField(F::TcpipHost, ipHost);
    settings.SetField(F::TcpipPort, tcpipPorts);
    // The rank picks the slot, so rank 2 writes Protocol2.
    settings.SetField(slots[order[kIp] - 1], kProtocolTcpip);
  }
  if (pos[kSna] >= 0) {
    settings.SetField(F::SnaNetname, sna[0]);
    settings.SetField(F::SnaLuName, sna[1]);
    settings.SetField(F::SnaLogmode, sna[2]);
    settings.SetField(F::SnaTpName, sna[3]);
    settings.SetField(F::SnaLocalLu, alias);
    settings.SetField(slots[order[kSna] - 1], kProtocolSna);
  }
  if (pos[kPipe] >= 0) {
    settings.SetField(F::IppipePort, pipePort);
    settings.SetField(F::IppipeHost, pipeHost);
    // Translation counts as on whenever a partition value was found in the registry or the file.
    settings.SetField(F::IppipeTranslationFlag, partition.IsEmpty() ? "N" : "Y");
    settings.SetField(F::IppipePartition, partition);
    settings.SetField(F::IppipePartitionFile, partitionFile);
    settings.SetField(slots[order[kPipe] - 1], kProtocolIppipe);
    if (present == 1) settings.SetField(F::IppipeFirewallFlag, "Y");
  }
  if (!secondaries.empty()) {
    settings.SetField(F::FtoFlag, "Y");
    const uint32_t ftoSlots[3] = {F::FtoProtocol1, F::FtoProtocol2, F::FtoProtocol3};
    // Secondary slots follow list position. Two secondaries of one kind share host fields, so the
    // later one's host remains.
    for (size_t i = 0; i < secondaries.size(); ++i) {
      const Secondary& s = secondaries[i];
      if (s.p == kIp) {
        settings.SetField(F::FtoTcpipHost, s.host);
        settings.SetField(ftoSlots[i], kProtocolTcpip);
      } else if (s.p == kPipe) {
        settings.SetField(F::FtoIppipeHost, s.host);
        settings.SetField(ftoSlots[i], kProtocolIppipe);
      } else {
        settings.SetField(F::FtoSnaNetname, s.sna[0]);
        settings.SetField(F::FtoSnaLuName, s.sna[1]);
        settings.SetField(F::FtoSnaLogmode, s.sna[2]);
        settings.SetField(F::FtoSnaTpName, s.sna[3]);
        settings.SetField(ftoSlots[i], kProtocolSna);
      }
    }
  }
  return TRUE;
}
