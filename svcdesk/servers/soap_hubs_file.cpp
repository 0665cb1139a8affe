/*
 * Reads and writes the hubs file one line at a time, with no general XML parser. ReadFile feeds
 * each line to ReadLine, which peels known tags off the front of the line. HandleHubsFileTag
 * tracks which of the eight elements are open in m_open, and after an opening tag ReadElementText
 * stores the text that follows in the current hub m_hub. Closing HUB hands m_hub to the callback,
 * so the open flags and the hub carry across lines and the lines must come in file order. The
 * writers emit the header, one block per hub and the trailer, escaping every value that the reader
 * unescapes.
 */
#include "svcdesk/servers/soap_hubs_file.h"

#include <cstring>

namespace {

// The order must match the Element enum, because HandleHubsFileTag uses a name's index here as its
// Element.
const char* const kElementNames[] = {"HUB", "HSV_Name", "Service_Name", "Alias", "Access", "Query", "User", "Update"};

// The text of `rest` before `stop`, removed from it with the delimiter left in place;
// false when `stop` is missing.
bool TakeUntil(CString& rest, char stop, CString& value) {
  int at = rest.Find(stop);
  if (at < 0) return false;
  value = UnescapeHubText(rest.Left(at));
  // Keeping the delimiter leaves the closing tag at the front: "SOAP</Alias>" gives "SOAP" and
  // leaves "</Alias>" for ReadLine's loop to read next.
  rest = rest.Mid(at);
  return true;
}

}  // namespace

CString SoapHub::TreeText() const {
  // An SNA hub's text comes from its four names and the fixed kSnaHubPort, not from address and
  // port.
  if (IsSna()) return networkId + "." + luName + "." + logMode + "." + tpName + "[" + kSnaHubPort + "]";
  return address + "[" + port + "]";
}

CString EscapeHubText(const CString& text) {
  std::string out;
  // Escaping goes char by char, so an existing entity is escaped again: "&lt;" becomes "&amp;lt;",
  // which UnescapeHubText turns back into "&lt;".
  for (char c : text.str()) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      default: out += c;
    }
  }
  return CString(out);
}

CString UnescapeHubText(const CString& text) {
  static const std::pair<const char*, char> kEntities[] = {{"&amp;", '&'}, {"&lt;", '<'}, {"&gt;", '>'}, {"&quot;", '"'}};
  const std::string& s = text.str();
  std::string out;
  for (size_t i = 0; i < s.size();) {
    bool done = false;
    // At '&' the four entities are tried. An unknown one such as "&x;" is copied as is, and
    // because there is one pass, "&amp;lt;" yields "&lt;", not "<".
    if (s[i] == '&') {
      for (const auto& [entity, c] : kEntities) {
        if (s.compare(i, std::strlen(entity), entity) == 0) {
          out += c;
          i += std::strlen(entity);
          done = true;
          break;
        }
      }
    }
    if (!done) out += s[i++];
  }
  return CString(out);
}

// --- reader ------------------------------------------------------------------------------

int CHubsFileReader::ReadFile(const CString& path) {
  if (path.IsEmpty()) return kHubsNoPath;
  platform::File in;
  if (in.OpenRead(path.str(), platform::File::kText) != ERROR_SUCCESS) return kHubsCannotOpen;
  // The open flags are cleared so a reader can read another file; m_hub is reset by each opening
  // HUB instead.
  for (bool& open : m_open) open = false;
  std::string line;
  while (in.ReadLine(line) == ERROR_SUCCESS) {
    int status = ReadLine(CString(line));
    // The first negative status ends the reading; hubs handed out before it stay handed out.
    if (status < 0) return status;
  }
  return kHubsReadOk;
}

int CHubsFileReader::ReadLine(CString line) {
  line.Trim();
  if (line.IsEmpty()) return kHubsReadOk;
  // A line that starts with text, such as "SOAP</Alias>" after an "<Alias>" line, gives
  // kHubsNotATag.
  if (line[0] != '<') return kHubsNotATag;
  // Lines starting with "<?" (the declaration and stylesheet lines) are skipped whole.
  if (line.GetLength() > 1 && line[1] == '?') return kHubsReadOk;
  CString rest = line;
  while (!rest.IsEmpty()) {
    int close = rest.Find('>');
    // A remainder without ">" holds no further tag: it is dropped, never read again.
    if (close < 0) break;
    CString tag = rest.Left(close + 1);
    // A known tag must start the remainder; an unknown element such as <ENTERPRISE>, or text
    // before a tag, ends the line without error. HandleHubsFileTag removes each tag it takes, so
    // rest shrinks on every pass.
    if (!IsHubsFileTag(tag)) break;
    if (!HandleHubsFileTag(tag, rest)) return kHubsBadGrammar;
  }
  return kHubsReadOk;
}

bool CHubsFileReader::IsHubsFileTag(const CString& tag) {
  int n = tag.GetLength();
  // Attributes or spaces make a name unknown: "<HUB >" is no tag.
  if (n < 2 || tag[0] != '<' || tag[n - 1] != '>') return false;
  CString name = tag.Mid(1, n - 2);
  if (!name.IsEmpty() && name[0] == '/') name = name.Mid(1);
  for (const char* known : kElementNames)
    if (name == known) return true;
  return false;
}

bool CHubsFileReader::HandleHubsFileTag(const CString& tag, CString& rest) {
  rest = rest.Mid(tag.GetLength());
  bool closing = tag.GetLength() > 1 && tag[1] == '/';
  CString name = tag.Mid(closing ? 2 : 1, tag.GetLength() - (closing ? 3 : 2));
  int e = 0;
  while (e < kElementCount && name != kElementNames[e]) ++e;
  if (e == kElementCount) return false;
  // Opening an element that is already open, or closing one that isn't open, breaks the grammar;
  // "<HUB>" twice is an example.
  if (closing != m_open[e]) return false;
  if (closing) {
    m_open[e] = false;
    switch (e) {
      // The rest of the line is dropped. A hub without an address is skipped silently, and a false
      // from the callback becomes kHubsBadGrammar.
      case kHub:
        rest.Empty();
        if (m_hub.address.IsEmpty()) return true;
        return m_addHub(m_hub);
      // After these closings the rest of the line is dropped.
      case kHsvName:
      case kServiceName:
        rest.Empty();
        return true;
      default:
        return true;
    }
  }
  m_open[e] = true;
  switch (e) {
    case kHub:
      m_hub.address.Empty();
      m_hub.protocol.Empty();
      m_hub.port.Empty();
      m_hub.serviceName.Empty();
      m_hub.alias.Empty();
      // Access alone sets hasAccess, so an empty <Access> block is written back.
      m_hub.hasAccess = false;
      m_hub.query.clear();
      m_hub.update.clear();
      return true;
    case kAccess:
      m_hub.hasAccess = true;
      return true;
    default:
      return ReadElementText(rest);
  }
}

bool CHubsFileReader::ReadElementText(CString& rest) {
  rest.TrimLeft();
  // Text on a later line isn't read: that line starts without '<' and fails.
  if (rest.IsEmpty()) return true;
  // A user goes to Query if that list is open, else to Update. Outside both lists, or without a
  // '<' on the same line, it fails.
  if (m_open[kUser]) {
    CString user;
    if (!TakeUntil(rest, '<', user)) return false;
    if (m_open[kQuery]) m_hub.query.push_back(user);
    else if (m_open[kUpdate]) m_hub.update.push_back(user);
    else return false;
    return true;
  }
  // Text after these container tags stays in rest for ReadLine, which stops at it because it is no
  // tag.
  if (m_open[kQuery] || m_open[kUpdate] || m_open[kAccess]) return true;
  if (m_open[kAlias]) return TakeUntil(rest, '<', m_hub.alias);
  if (m_open[kServiceName]) return TakeUntil(rest, '<', m_hub.serviceName);
  if (m_open[kHsvName]) {
    // Parses "protocol:address[port]": "ip:hub1[1918]" gives ip, hub1 and 1918 and leaves
    // "</HSV_Name>". The hub changes only once ':', '[' and ']' have all been found.
    int colon = rest.Find(':');
    if (colon < 0) return false;
    CString protocol = UnescapeHubText(rest.Left(colon));
    CString after = rest.Mid(colon + 1);
    int open = after.Find('[');
    if (open < 0) return false;
    CString address = UnescapeHubText(after.Left(open));
    CString tail = after.Mid(open + 1);
    int close = tail.Find(']');
    if (close < 0) return false;
    m_hub.protocol = protocol;
    m_hub.address = address;
    m_hub.port = UnescapeHubText(tail.Left(close));
    rest = tail.Mid(close + 1);
    if (m_hub.IsSna()) {
      // Network ID, LU name and log mode end at the first three dots; the rest is the TP name.
      CString parts[3];
      // For example, "N.L" gives N, L, an empty log mode and an empty TP name.
      CString left = address;
      for (CString& part : parts) {
        int dot = left.Find('.');
        if (dot < 0) {
          part = left;
          left.Empty();
          continue;
        }
        part = left.Left(dot);
        left = left.Mid(dot + 1);
      }
      m_hub.networkId = parts[0];
      m_hub.luName = parts[1];
      m_hub.logMode = parts[2];
      m_hub.tpName = left;
    }
    return true;
  }
  // Directly inside HUB, only another tag may follow; "<HUB>x" fails.
  if (m_open[kHub]) return !rest.IsEmpty() && rest[0] == '<';
  return true;
}

// --- writer ------------------------------------------------------------------------------

DWORD WriteHubsFileHeader(platform::File& out) {
  // WriteLine returns 0 on success; the first failure code is returned and later lines aren't
  // written.
  for (const char* line : {"<?xml version=\"1.0\"?>", "<?xml-stylesheet type=\"text/xsl\" href=\"hubdef.xsl\" ?>", "",
                           "<ENTERPRISE>"})
    if (DWORD rc = out.WriteLine(line)) return rc;
  return ERROR_SUCCESS;
}

DWORD WriteHubsFileTrailer(platform::File& out) {
  if (DWORD rc = out.WriteLine("")) return rc;
  // The closing tag has no line end after it, which is what the round-trip test's file expects.
  return out.Write("</ENTERPRISE>");
}

DWORD WriteHubElement(platform::File& out, const SoapHub& hub) {
  auto e = [](const CString& s) { return EscapeHubText(s); };
  // The leading empty line separates hubs. This layout, indents included, is what the round-trip
  // test reads and expects back.
  std::vector<CString> lines = {"", "<HUB>"};
  // SNA hubs are written from their four names and kSnaHubPort; their address and port are
  // ignored.
  if (hub.IsSna())
    lines.push_back("<HSV_Name>" + e(hub.protocol) + ":" + e(hub.networkId) + "." + e(hub.luName) + "." +
                    e(hub.logMode) + "." + e(hub.tpName) + "[" + kSnaHubPort + "]</HSV_Name>");
  else
    lines.push_back("<HSV_Name>" + e(hub.protocol) + ":" + e(hub.address) + "[" + e(hub.port) + "]</HSV_Name>");
  lines.push_back("<Service_Name>" + e(hub.serviceName) + "</Service_Name>");
  lines.push_back("<Alias>" + e(hub.alias) + "</Alias>");
  if (hub.hasAccess) {
    lines.push_back("<Access>");
    auto block = [&](const char* name, const std::vector<CString>& users) {
      // An empty list writes no Query or Update element, and Query always comes first.
      if (users.empty()) return;
      lines.push_back(CString("   <") + name + ">");
      for (const CString& u : users) lines.push_back("      <User>" + e(u) + "</User>");
      lines.push_back(CString("   </") + name + ">");
    };
    block("Query", hub.query);
    block("Update", hub.update);
    lines.push_back("</Access>");
  }
  lines.push_back("</HUB>");
  for (const CString& l : lines)
    if (DWORD rc = out.WriteLine(l.str())) return rc;
  return ERROR_SUCCESS;
}
