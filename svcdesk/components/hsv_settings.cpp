/*
 * Defines the management server's settings record: each field's name, built-in defaults, loading
 * and saving through the HSVDefaults key, and completeness checks for the server's protocols and
 * its hot-standby peer. Loading always starts from the built-in defaults and overlays the key's
 * values on them. The checks read only the record. A protocol other than TCP/IP, SNA or IP.PIPE,
 * including an empty slot, counts as complete.
 */
#include "svcdesk/components/hsv_settings.h"

// Indexed by Field, so the order must match the enum entry for entry; "FTO Flag" has a space where
// the others use underscores.
const char* const CHsvSettings::kValueNames[kFieldCount] = {
    "Case",
    "Protocol1",
    "Protocol2",
    "Protocol3",
    "Type",
    "HSV_Name",
    "Security_Flag",
    "Audit_Flag",
    "SOAP_Flag",
    "TCPIP_Host",
    "TCPIP_Port",
    "IPPIPE_Host",
    "IPPIPE_Port",
    "IPPIPE_PartFile",
    "IPPIPE_Partition",
    "IPPIPE_TransFlag",
    "SNA_Netname",
    "SNA_Logmode",
    "SNA_LUName",
    "SNA_TPName",
    "SNA_LocalLU",
    "SNA_LocalTP",
    "FTO Flag",
    "FTO_Hub_Protocol1",
    "FTO_Hub_Protocol2",
    "FTO_Hub_Protocol3",
    "FTO_Hub_TCPIP_Host",
    "FTO_Hub_IPPIPE_Host",
    "FTO_Hub_SNA_Netname",
    "FTO_Hub_SNA_Logmode",
    "FTO_Hub_SNA_LUName",
    "FTO_Hub_SNA_TPName",
    "FTO_Remote_Protocol1",
    "FTO_Remote_Protocol2",
    "FTO_Remote_Protocol3",
    "FTO_Remote_TCPIP_Host",
    "FTO_Remote_IPPIPE_Host",
    "FTO_Remote_SNA_Netname",
    "FTO_Remote_SNA_Logmode",
    "FTO_Remote_SNA_LUName",
    "FTO_Remote_SNA_TPName",
};

namespace {

constexpr const char* kTypeHub = "HUB";
constexpr const char* kTypeRemote = "REMOTE";
constexpr const char* kDefaultPort = "1918";

}  // namespace

CHsvSettings::CHsvSettings() : CSettingsRecord(kValueNames, kFieldCount) {}
CHsvSettings::~CHsvSettings() = default;

bool CHsvSettings::SetBuiltInDefaults() {
  ClearFields();
  CString host = LocalHostName();
  // For example, host "SRV01" gives the name "HUB_SRV01"; the same host fills both the TCP/IP and
  // IP.PIPE host fields.
  SetField(HsvName, "HUB_" + host);
  SetField(Case, "U");
  SetField(Protocol1, kProtocolTcpip);
  SetField(Type, kTypeHub);
  SetField(AuditFlag, "Y");
  SetField(SecurityFlag, "N");
  SetField(SoapFlag, "N");
  SetField(TcpipHost, host);
  // Both ports get the same default.
  SetField(TcpipPort, kDefaultPort);
  SetField(IppipeHost, host);
  SetField(IppipePort, kDefaultPort);
  SetField(FtoFlag, "N");
  return true;
}

bool CHsvSettings::LoadFromRegistry(const CString& keyPath) {
  // Defaults come first so the overlay replaces only what the key holds.
  SetBuiltInDefaults();
  return OverlayFromRegistry(keyPath);
}

bool CHsvSettings::LoadHsvDefaults() {
  // The load result is dropped, so a key that cannot be opened still leaves the built-in defaults
  // and returns true.
  LoadFromRegistry(kHsvDefaultsKey);
  return true;
}

bool CHsvSettings::SaveHsvDefaults() { return SaveToRegistry(kHsvDefaultsKey); }

bool CHsvSettings::ValidateProtocol(uint32_t id) const {
  CString protocol = GetField(id);
  if (protocol == kProtocolTcpip) return Filled(TcpipHost);
  if (protocol == kProtocolSna)
    return Filled(SnaNetname) && Filled(SnaLuName) && Filled(SnaTpName) && Filled(SnaLogmode);
  // The server's own record asks for the partition file, not the partition name.
  if (protocol == kProtocolIppipe)
    return Filled(IppipeHost) && (!FieldIs(IppipeTransFlag, "Y") || Filled(IppipePartFile));
  return true;
}

bool CHsvSettings::ValidateRemote() const {
  if (!Filled(HsvName)) return false;
  if (!FieldIs(Type, kTypeHub) && !FieldIs(Type, kTypeRemote)) return false;
  bool ok = true;
  // The check is written before `ok` so every slot is evaluated without short-circuit; any failing
  // slot makes the result false.
  for (uint32_t id : {Protocol1, Protocol2, Protocol3}) ok = ValidateProtocol(id) && ok;
  return ok;
}

bool CHsvSettings::ValidateStandbyProtocol(uint32_t id, const StandbyFields& f) const {
  CString protocol = GetField(id);
  if (protocol == kProtocolTcpip) return Filled(f.tcpipHost);
  if (protocol == kProtocolSna)
    return Filled(f.snaNetname) && Filled(f.snaLuName) && Filled(f.snaTpName) && Filled(f.snaLogmode);
  // A standby IP.PIPE peer needs only its host; no partition file is checked.
  if (protocol == kProtocolIppipe) return Filled(f.ippipeHost);
  return true;
}

bool CHsvSettings::ValidateHubStandbyProtocol(uint32_t id) const {
  return ValidateStandbyProtocol(id, {FtoHubTcpipHost, FtoHubIppipeHost, FtoHubSnaNetname, FtoHubSnaLogmode,
                                      FtoHubSnaLuName, FtoHubSnaTpName});
}

bool CHsvSettings::ValidateRemoteStandbyProtocol(uint32_t id) const {
  return ValidateStandbyProtocol(id, {FtoRemoteTcpipHost, FtoRemoteIppipeHost, FtoRemoteSnaNetname,
                                      FtoRemoteSnaLogmode, FtoRemoteSnaLuName, FtoRemoteSnaTpName});
}

bool CHsvSettings::ValidateStandby() const {
  // With hot standby off, the standby fields are not checked at all.
  if (!FieldIs(FtoFlag, "Y")) return true;
  bool ok = true;
  if (FieldIs(Type, kTypeHub)) {
    for (uint32_t id : {FtoHubProtocol1, FtoHubProtocol2, FtoHubProtocol3}) ok = ValidateHubStandbyProtocol(id) && ok;
    return ok;
  }
  if (FieldIs(Type, kTypeRemote)) {
    for (uint32_t id : {FtoRemoteProtocol1, FtoRemoteProtocol2, FtoRemoteProtocol3})
      ok = ValidateRemoteStandbyProtocol(id) && ok;
    return ok;
  }
  // Hot standby on with a type that is neither HUB nor REMOTE fails.
  return false;
}

bool CHsvSettings::UsesSna() const {
  for (uint32_t id : {Protocol1, Protocol2, Protocol3, FtoHubProtocol1, FtoHubProtocol2, FtoHubProtocol3,
                      FtoRemoteProtocol1, FtoRemoteProtocol2, FtoRemoteProtocol3})
    if (GetField(id).CompareNoCase(kProtocolSna) == 0) return true;
  return false;
}
