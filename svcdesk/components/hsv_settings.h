// The management server's own settings: hub or remote, protocols, security, auditing,
// SOAP and hot standby (fields 0 to 40). For a hub the address fields describe the hub
// itself; for a remote server they describe the primary hub it connects to.
//
//   CHsvSettings s;
//   s.LoadHsvDefaults();
//   if (s.ValidateRemote() && s.ValidateStandby()) s.SaveHsvDefaults();
#pragma once

#include "svcdesk/components/settings_record.h"

class CHsvSettings : public CSettingsRecord {
 public:
  enum Field : uint32_t {
    Case = 0,
    Protocol1,
    Protocol2,
    Protocol3,
    Type,
    HsvName,
    SecurityFlag,
    AuditFlag,
    SoapFlag,
    TcpipHost,
    TcpipPort,
    IppipeHost,
    IppipePort,
    IppipePartFile,
    IppipePartition,
    IppipeTransFlag,
    SnaNetname,
    SnaLogmode,
    SnaLuName,
    SnaTpName,
    SnaLocalLu,
    SnaLocalTp,
    FtoFlag,
    FtoHubProtocol1,
    FtoHubProtocol2,
    FtoHubProtocol3,
    FtoHubTcpipHost,
    FtoHubIppipeHost,
    FtoHubSnaNetname,
    FtoHubSnaLogmode,
    FtoHubSnaLuName,
    FtoHubSnaTpName,
    FtoRemoteProtocol1,
    FtoRemoteProtocol2,
    FtoRemoteProtocol3,
    FtoRemoteTcpipHost,
    FtoRemoteIppipeHost,
    FtoRemoteSnaNetname,
    FtoRemoteSnaLogmode,
    FtoRemoteSnaLuName,
    FtoRemoteSnaTpName,
    kFieldCount
  };

  CHsvSettings();
  ~CHsvSettings() override;

  // Built-in defaults overlaid with HSVDefaults. Always true.
  bool LoadDefaults() override { return LoadHsvDefaults(); }
  bool LoadHsvDefaults();
  // Saves to HSVDefaults; the result of the save.
  bool SaveHsvDefaults();
  // Clears the record and sets the built-in defaults. True.
  bool SetBuiltInDefaults();
  // The built-in defaults overlaid with the key's values; true when the key could be opened.
  bool LoadFromRegistry(const CString& keyPath);

  bool ValidateRemote() const;
  bool ValidateProtocol(uint32_t id) const;
  bool ValidateStandby() const;
  bool ValidateHubStandbyProtocol(uint32_t id) const;
  bool ValidateRemoteStandbyProtocol(uint32_t id) const;
  // Any protocol of the server or its hot standby is SNA (in any case).
  bool UsesSna() const;

  static const char* const kValueNames[kFieldCount];

 private:
  struct StandbyFields {
    uint32_t tcpipHost, ippipeHost, snaNetname, snaLogmode, snaLuName, snaTpName;
  };
  bool ValidateStandbyProtocol(uint32_t id, const StandbyFields& f) const;
};
