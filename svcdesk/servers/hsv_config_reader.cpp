// The management server's configuration read back into a settings record from its
// registry Environment key, its environment file and its global-site file.
#include <algorithm>
#include <string>
#include <vector>

#include "platform/file.h"
#include "svcdesk/servers/hsv_object.h"

namespace {

using F = CHsvSettings;

// Only an upper-case 'Y' in the first position counts, so "YES" and "Y" are on, while "yes" and
// empty text are off.
bool StartsWithY(const CString& text) { return !text.IsEmpty() && text[0] == 'Y'; }

// Find gives -1 when the line has no '=', so Mid(0) then returns the whole line; "HSV_FTO=YES"
// gives "YES".
CString AfterFirstEquals(const CString& line) { return line.Mid(line.Find('=') + 1); }

// Strips the single '#' that the writer's SiteHost puts in front of dotted addresses, so a host
// read back matches the one written.
CString WithoutHash(CString host) {
  if (!host.IsEmpty() && host[0] == '#') host = host.Mid(1);
  return host;
}

// The text of the first entry that begins with `tag`, after the tag, up to the next ";".
bool SiteEntry(const CString& sites, const char* tag, CString& value) {
  int at = sites.Find(tag);
  if (at < 0) return false;
  CString rest = sites.Mid(at + int(std::char_traits<char>::length(tag)));
  int semi = rest.Find(';');
  value = semi < 0 ? rest : rest.Left(semi);
  return true;
}

// "net.lu.mode.tp" into the four SNA names (network, LU, log mode, TP).
void SplitSnaName(const CString& name, CString out[4]) {
  // Fewer than four dotted parts leave the later names empty, because NextToken yields empty text
  // once the input is used up. SplitList relies on the same behaviour.
  CStringTokenizer parts(name, ".", TRUE);
  for (int i = 0; i < 4; ++i) out[i] = parts.NextToken();
}

// Field ids for one hot-standby partner. The hub and remote tables let ReadMirror fill either side
// with the same code.
struct PartnerFields {
  uint32_t protocols[3];
  uint32_t tcpipHost, ippipeHost, snaNetname, snaLuName, snaLogmode, snaTpName;
};
const PartnerFields kHubPartner = {{F::FtoHubProtocol1, F::FtoHubProtocol2, F::FtoHubProtocol3},
                                   F::FtoHubTcpipHost,  F::FtoHubIppipeHost, F::FtoHubSnaNetname,
                                   F::FtoHubSnaLuName,  F::FtoHubSnaLogmode, F::FtoHubSnaTpName};
const PartnerFields kRemotePartner = {{F::FtoRemoteProtocol1, F::FtoRemoteProtocol2, F::FtoRemoteProtocol3},
                                      F::FtoRemoteTcpipHost,  F::FtoRemoteIppipeHost, F::FtoRemoteSnaNetname,
                                      F::FtoRemoteSnaLuName,  F::FtoRemoteSnaLogmode, F::FtoRemoteSnaTpName};

// A mirror text "IP:host;IP.PIPE:host;SNA:net.lu.mode.tp" into the partner's fields.
void ReadMirror(const CString& mirror, const PartnerFields& f, CHsvSettings& s) {
  // Splitting on both ':' and ';' makes the tokens alternate between kind and value.
  // "IP:h;SNA:n.l.m.t" gives IP, h, SNA, n.l.m.t, and the SNA name keeps its dots. Each slot takes
  // the next kind in the order the entries appear, and an unknown or missing kind clears the slot.
  CStringTokenizer pieces(mirror, ":;", TRUE);
  CString tcpip, ippipe, sna;
  for (uint32_t field : f.protocols) {
    CString kind = pieces.NextToken();
    if (kind == "IP") {
      tcpip = pieces.NextToken();
      s.SetField(field, kProtocolTcpip);
    } else if (kind == "SNA") {
      sna = pieces.NextToken();
      s.SetField(field, kProtocolSna);
    } else if (kind == "IP.PIPE") {
      ippipe = pieces.NextToken();
      s.SetField(field, kProtocolIppipe);
    } else {
      s.SetField(field, "");
    }
  }
  // A host is stored only when its kind appeared, so an absent protocol leaves the default from
  // LoadHsvDefaults. A kind given twice keeps its last value.
  if (!tcpip.IsEmpty()) s.SetField(f.tcpipHost, WithoutHash(tcpip));
  if (!sna.IsEmpty()) {
    CString names[4];
    SplitSnaName(sna, names);
    s.SetField(f.snaNetname, names[0]);
    s.SetField(f.snaLuName, names[1]);
    s.SetField(f.snaLogmode, names[2]);
    s.SetField(f.snaTpName, names[3]);
  }
  if (!ippipe.IsEmpty()) s.SetField(f.ippipeHost, WithoutHash(ippipe));
}

}  // namespace

BOOL CHSVObject::ReadConfiguration(CHsvSettings* settings) {
  if (!settings) return FALSE;
  CHsvSettings& s = *settings;
  // Defaults are loaded first, so any setting the files lack keeps its default. Without a service
  // the defaults alone are the result, with TRUE.
  s.LoadHsvDefaults();
  if (!m_bHasService) return TRUE;

  CString nodeId = GetRegistryEnvValue("HSV_NODEID");
  CString validate = GetRegistryEnvValue("HSV_VALIDATE");
  CString hub = GetRegistryEnvValue("YHB_HUB");
  CString families = GetRegistryEnvValue("YNW_FAMILIES");
  CString portsValue = GetRegistryEnvValue("YNW_PORTS");
  CString tpName = GetRegistryEnvValue("YNWFC_TPNAME");
  CString alias = GetRegistryEnvValue("YNWFC_ALIAS");
  CString partFile = GetRegistryEnvValue("YNW_PARTITIONFILE");
  CString partition = GetRegistryEnvValue("YNW_PARTITION");

  // A partition file in the registry also turns the address-translation flag on.
  if (!partFile.IsEmpty()) {
    s.SetField(F::IppipePartFile, partFile);
    s.SetField(F::IppipePartition, partition);
    s.SetField(F::IppipeTransFlag, "Y");
  }

  std::vector<std::string> envLines;
  // An unreadable environment file ends the read with FALSE. The record then holds the defaults
  // plus any partition fields set above.
  if (platform::ReadTextLines(m_strEnvFilePath.str(), envLines) != ERROR_SUCCESS) return FALSE;
  CString audit, standby, mirror;
  bool runSeen = false, soapRunning = false;
  for (const std::string& raw : envLines) {
    CString line(raw);
    // Commented lines carry no setting.
    if (!raw.empty() && raw[0] == '*') continue;
    // The keys are found anywhere in the line and the first matching branch wins. A later line
    // with the same key replaces an earlier value.
    if (line.Find("YHB_YTV_AUDIT=") >= 0) {
      audit = AfterFirstEquals(line);
    } else if (line.Find("HSV_FTO=") >= 0) {
      standby = AfterFirstEquals(line);
    } else if (line.Find("WZR:MIRROR_SITE=") >= 0) {
      mirror = AfterFirstEquals(line);
    } else if (line.Find("YHB_RUN") >= 0) {
      // Every YHB_RUN line rewrites m_bAuditing and soapRunning, so the last run line decides
      // both.
      m_bAuditing = line.Find(kAuditingModule) >= 0;
      // The SOAP module runs when the live run list names it.
      runSeen = true;
      CString upper(line);
      upper.MakeUpper();
      soapRunning = upper.Find(kSoapModule) >= 0;
    }
  }

  CString ports = portsValue;
  // Fallback ports from YNW_PORTS take the text before the last ')' and after the last blank. "(IP
  // PORT:1918)" gives "PORT:1918". An IP family found below replaces this value.
  if (int close = ports.ReverseFind(')'); close >= 0) ports = ports.Left(close);
  if (int blank = ports.ReverseFind(' '); blank >= 0) ports = ports.Mid(blank + 1);

  std::vector<std::string> siteLines;
  if (platform::ReadTextLines(m_strGlobalSiteFilePath.str(), siteLines) != ERROR_SUCCESS) return FALSE;
  CString sites;
  // Joining the site lines with ';' restores the single text the writer split into lines.
  for (size_t i = 0; i < siteLines.size(); ++i) sites += (i ? ";" : "") + CString(siteLines[i]);

  int tcpipAt = -1, snaAt = -1, ippipeAt = -1;
  CString ippipePort;
  // The IP family's text is cut where SNA or IP.PIPE begins, and its "PORT:" and "POOL:" tags are
  // removed. "IP PORT:1918 POOL:6014-6023 IP.PIPE PORT:1918" leaves the port list "1918
  // 6014-6023", after a leading blank.
  if (families.Find("IP use:n") < 0 && (tcpipAt = families.Find("IP ")) >= 0) {
    CString text = families.Mid(tcpipAt);
    if (int sna = text.Find("SNA"); sna >= 0) text = text.Left(sna);
    if (int pipe = text.Find("IP.PIPE"); pipe >= 0) text = text.Left(pipe);
    text.TrimLeft();
    text = text.Mid(2);
    text.Replace("PORT:", "");
    text.Replace("POOL:", "");
    text.TrimRight();
    ports = text;
  }
  if (families.Find("SNA use:n") >= 0) snaAt = -1;
  else snaAt = families.Find("SNA ");
  // The IP.PIPE port is the word after the first "PORT:" following the family. Without one, 1918
  // is used.
  if (families.Find("IP.PIPE use:n") < 0 && (ippipeAt = families.Find("IP.PIPE ")) >= 0) {
    if (int port = families.Find("PORT:", ippipeAt); port >= 0) {
      CString rest = families.Mid(port + 5);
      int blank = rest.Find(' ');
      ippipePort = blank < 0 ? rest : rest.Left(blank);
    }
  }
  s.SetField(F::TcpipPort, ports);
  s.SetField(F::IppipePort, ippipePort.IsEmpty() ? CString("1918") : ippipePort);

  // Protocol slots follow the order of the families in YNW_FAMILIES, which the writer emits slot
  // by slot. "IP.PIPE PORT:1918 IP PORT:1918" puts IP.PIPE in slot 1 and TCP/IP in slot 2.
  struct Present {
    int at;
    const char* name;
  };
  std::vector<Present> present;
  if (tcpipAt >= 0) present.push_back({tcpipAt, kProtocolTcpip});
  if (snaAt >= 0) present.push_back({snaAt, kProtocolSna});
  if (ippipeAt >= 0) present.push_back({ippipeAt, kProtocolIppipe});
  // With no family in use, the defaults are reloaded, which discards the port and partition fields
  // set above, and FALSE is returned.
  if (present.empty()) {
    s.LoadHsvDefaults();
    return FALSE;
  }
  std::sort(present.begin(), present.end(), [](const Present& a, const Present& b) { return a.at < b.at; });
  const uint32_t slots[] = {F::Protocol1, F::Protocol2, F::Protocol3};
  for (size_t i = 0; i < 3; ++i) s.SetField(slots[i], i < present.size() ? present[i].name : "");

  // Only the exact, case-sensitive value "*REMOTE" makes a remote server.
  bool remote = hub == "*REMOTE";
  s.SetField(F::Type, remote ? "REMOTE" : "HUB");
  s.SetField(F::HsvName, nodeId);
  s.SetField(F::SecurityFlag, StartsWithY(validate) ? "Y" : "N");
  s.SetField(F::AuditFlag, StartsWithY(audit) ? "Y" : "N");
  // A run line, when present, decides SOAP. Otherwise the default flag stands.
  bool soap = runSeen ? soapRunning : StartsWithY(s.GetField(F::SoapFlag));
  s.SetField(F::SoapFlag, soap ? "Y" : "N");

  CString value, snaLu, snaTp;
  if (SiteEntry(sites, "IP:", value)) s.SetField(F::TcpipHost, WithoutHash(value));
  if (SiteEntry(sites, "SNA:", value)) {
    CString names[4];
    SplitSnaName(value, names);
    s.SetField(F::SnaNetname, names[0]);
    s.SetField(F::SnaLuName, names[1]);
    s.SetField(F::SnaLogmode, names[2]);
    s.SetField(F::SnaTpName, names[3]);
    snaLu = names[1];
    snaTp = names[3];
  }
  if (SiteEntry(sites, "IP.PIPE:", value)) s.SetField(F::IppipeHost, WithoutHash(value));
  // A remote server takes its local LU and TP from the registry's alias and TP name, while a hub
  // uses its own SNA site entry.
  s.SetField(F::SnaLocalLu, remote ? alias : snaLu);
  s.SetField(F::SnaLocalTp, remote ? tpName : snaTp);

  bool hotStandby = StartsWithY(standby);
  s.SetField(F::FtoFlag, hotStandby ? "Y" : "N");
  if (hotStandby) {
    if (!remote) {
      ReadMirror(mirror, kHubPartner, s);
    } else {
      // On a remote server the site text lists the server's own entries first and then the
      // partner's. One piece is skipped per protocol in use, and up to three further pieces are
      // joined as the partner's mirror text. With IP and IP.PIPE in use, the third piece and later
      // ones belong to the partner.
      CStringTokenizer pieces(sites, ";", TRUE);
      for (size_t i = 0; i < present.size(); ++i) pieces.NextToken();
      CString partner;
      for (int i = 0; i < 3; ++i) {
        CString piece = pieces.NextToken();
        if (piece.IsEmpty()) break;
        partner += (i ? ";" : "") + piece;
      }
      ReadMirror(partner, kRemotePartner, s);
    }
  }
  return TRUE;
}
