// The SOAP server's hubs file "yjpxhubs.xml" in the management server's html folder: the
// hubs that server may reach, each with its protocol and address, alias, service name and
// the users who may query or update through it. One hub record is the unit the reader
// hands out and the writer takes.
//
//   CHubsFileReader reader([&](const SoapHub& hub) { return AddToTree(hub); });
//   int status = reader.ReadFile("C:\\Varnix\\HSV\\html\\yjpxhubs.xml");   // 0: to the end
//
//   platform::File out;  ...  WriteHubElement(out, hub);
//
// The reader knows eight element names and nothing else of XML, one line at a time. The
// writer escapes & < > " in values and the reader turns them back.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "framework/cstring.h"
#include "platform/file.h"

struct SoapHub {
  CString address, protocol, port, serviceName, alias;
  CString networkId, luName, logMode, tpName;
  bool hasAccess = false;
  std::vector<CString> query, update;

  bool IsSna() const { return protocol.CompareNoCase("sna") == 0; }
  // The hub's text in the editor's tree: "host[port]", or the SNA names and "[135]".
  CString TreeText() const;
};

// Reader statuses.
constexpr int kHubsReadOk = 0;
constexpr int kHubsNoPath = -1;
constexpr int kHubsCannotOpen = -3;
constexpr int kHubsNotATag = -4;
constexpr int kHubsBadGrammar = -6;

// The port an SNA hub is written with.
constexpr const char* kSnaHubPort = "135";

class CHubsFileReader {
 public:
  // `addHub` takes each completed hub; false ends the reading with -6.
  explicit CHubsFileReader(std::function<bool(const SoapHub&)> addHub) : m_addHub(std::move(addHub)) {}

  int ReadFile(const CString& path);
  // One line of the file (the reader's state carries over to the next line); a status < 0
  // ends the reading.
  int ReadLine(CString line);

  static bool IsHubsFileTag(const CString& tag);
  bool HandleHubsFileTag(const CString& tag, CString& rest);
  bool ReadElementText(CString& rest);

 private:
  enum Element { kHub, kHsvName, kServiceName, kAlias, kAccess, kQuery, kUser, kUpdate, kElementCount };
  std::function<bool(const SoapHub&)> m_addHub;
  bool m_open[kElementCount] = {};
  SoapHub m_hub;
};

// The lines before the first hub and after the last, and one hub's block.
DWORD WriteHubsFileHeader(platform::File& out);
DWORD WriteHubsFileTrailer(platform::File& out);
DWORD WriteHubElement(platform::File& out, const SoapHub& hub);

// & < > " as entities, and back.
CString EscapeHubText(const CString& text);
CString UnescapeHubText(const CString& text);
