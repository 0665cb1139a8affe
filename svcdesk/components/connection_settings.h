// How an agent, or the portal server, reaches its management server: primary and
// secondary server, protocols, addresses and SNA names (fields 0 to 29).
//
//   CConnectionSettings s;
//   s.LoadAgentDefaults();
//   CString host = s.GetField(CConnectionSettings::TcpipHost);   // this computer, upper case
#pragma once

#include "svcdesk/components/settings_record.h"

class CConnectionSettings : public CSettingsRecord {
 public:
  enum Field : uint32_t {
    Case = 0,
    Protocol1,
    Protocol2,
    Protocol3,
    TcpipHost,
    TcpipPort,
    IppipeHost,
    IppipePort,
    IppipePartition,
    IppipeFirewallFlag,
    IppipeTranslationFlag,
    IppipePartitionFile,
    SnaNetname,
    SnaLogmode,
    SnaLuName,
    SnaTpName,
    SnaLocalLu,
    FtoFlag,
    FtoProtocol1,
    FtoProtocol2,
    FtoProtocol3,
    FtoTcpipHost,
    FtoIppipeHost,
    FtoSnaNetname,
    FtoSnaLogmode,
    FtoSnaLuName,
    FtoSnaTpName,
    HsvName,
    Standalone,
    OdbcDatasourceName,
    kFieldCount
  };

  CConnectionSettings();
  ~CConnectionSettings() override;

  // Built-in defaults overlaid with AgentDefaults. Always true.
  bool LoadDefaults() override { return LoadAgentDefaults(); }
  bool LoadAgentDefaults();
  // The agent defaults, then the product's own subkey over them. Always true.
  virtual bool LoadProductDefaults(const CString& product);
  // Built-in defaults overlaid with VPQServerDefaults; whether that key could be opened.
  virtual bool LoadVpqServerDefaults();
  virtual bool SaveProductDefaults(const CString& product);
  virtual bool SaveVpqServerDefaults();
  bool SaveAgentDefaults();

  // The reader behind the loads: without `overlay` the record is first reset to the
  // built-in defaults. True when the key could be opened.
  bool LoadFromRegistry(const CString& keyPath, bool overlay);

  // Whether the chosen protocols have what they need.
  bool ValidatePrimaryProtocol(uint32_t id) const;
  bool ValidatePrimaryProtocols() const;
  bool ValidateSecondaryProtocol(uint32_t id) const;
  bool ValidateSecondaryProtocols() const;

  // The value names, indexed by field id.
  static const char* const kValueNames[kFieldCount];

 private:
  void SetBuiltInDefaults(const CString& keyPath);
};
