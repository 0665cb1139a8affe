/*
 * Keeps connection settings as named string fields that are stored as registry values under an
 * agent, product or portal-server defaults key. SetBuiltInDefaults fills a base set, and
 * LoadFromRegistry lays the stored values over either that base or over the current fields. When
 * HSV mode is off, it forces standalone. The Validate methods check that each chosen protocol in
 * the primary and failover slots has the fields it needs, and they report false if any slot lacks
 * one.
 */
#include "svcdesk/components/connection_settings.h"

#include "svcdesk/core/app_state.h"
#include "svcdesk/core/install_dirs.h"

// One registry value name per field, handed with kFieldCount to CSettingsRecord. "FTO Flag" and
// "HSV Name" are stored with a blank, as spelled here, unlike the underscored names.
const char* const CConnectionSettings::kValueNames[kFieldCount] = {
    "Case",
    "Protocol1",
    "Protocol2",
    "Protocol3",
    "TCPIP_Host",
    "TCPIP_Port",
    "IPPIPE_Host",
    "IPPIPE_Port",
    "IPPIPE_Partition",
    "IPPIPE_Firewall_Flag",
    "IPPIPE_Translation_Flag",
    "IPPIPE_Partition_File",
    "SNA_Netname",
    "SNA_Logmode",
    "SNA_LUName",
    "SNA_TPName",
    "SNA_LocalLU",
    "FTO Flag",
    "FTO_Protocol1",
    "FTO_Protocol2",
    "FTO_Protocol3",
    "FTO_TCPIP_Host",
    "FTO_IPPIPE_Host",
    "FTO_SNA_Netname",
    "FTO_SNA_Logmode",
    "FTO_SNA_LUName",
    "FTO_SNA_TPName",
    "HSV Name",
    "Standalone",
    "ODBC_Datasource_Name",
};

namespace {

constexpr const char* kPartitionFileName = "\\ynwpartition.txt";
constexpr const char* kDefaultPort = "1918";
constexpr const char* kDefaultLogmode = "VRXVXDCS";
constexpr const char* kDefaultTpName = "SNASOCKETS";

}  // namespace

CConnectionSettings::CConnectionSettings() : CSettingsRecord(kValueNames, kFieldCount) {}
CConnectionSettings::~CConnectionSettings() = default;

// Starts from cleared fields, so only those set here have values. The key path picks the partition
// file's folder: a path containing "VPQServerDefaults" gives the portal server's folder plus
// "\ynwpartition.txt", and any other path gives the agents' folder. TCP/IP and IPPIPE both get the
// local host and port 1918.
void CConnectionSettings::SetBuiltInDefaults(const CString& keyPath) {
  ClearFields();
  CString host = LocalHostName();
  // The portal server keeps its partition file in its own folder, agents in theirs.
  CString folder = keyPath.Find("VPQServerDefaults") >= 0 ? FindVpqsDirectory() : FindQmgDirectory();
  SetField(Case, "U");
  SetField(Protocol1, kProtocolTcpip);
  SetField(TcpipHost, host);
  SetField(TcpipPort, kDefaultPort);
  SetField(SnaLogmode, kDefaultLogmode);
  SetField(SnaTpName, kDefaultTpName);
  SetField(FtoFlag, "N");
  SetField(FtoProtocol1, kProtocolTcpip);
  SetField(FtoSnaLogmode, kDefaultLogmode);
  SetField(FtoSnaTpName, kDefaultTpName);
  SetField(Standalone, "N");
  SetField(IppipePartitionFile, folder + kPartitionFileName);
  SetField(IppipeHost, host);
  SetField(IppipePort, kDefaultPort);
}

// Without overlay, the built-in defaults are laid down first and the registry values replace them.
// With overlay, the current fields are the base. A failed registry read returns false before the
// standalone rule runs.
bool CConnectionSettings::LoadFromRegistry(const CString& keyPath, bool overlay) {
  if (!overlay) SetBuiltInDefaults(keyPath);
  if (!OverlayFromRegistry(keyPath)) return false;
  // Without HSV mode agents report to no management server.
  if (!g_bServerMode) SetField(Standalone, "Y");
  return true;
}

// Returns true even when the key cannot be read, leaving the built-in defaults in the fields.
bool CConnectionSettings::LoadAgentDefaults() {
  LoadFromRegistry(kAgentDefaultsKey, false);
  return true;
}

// The product subkey, for example the agent defaults key plus "\YXN", is read with overlay so its
// values change only what it stores. The result is true whatever that read returned.
bool CConnectionSettings::LoadProductDefaults(const CString& product) {
  LoadDefaults();
  LoadFromRegistry(CString(kAgentDefaultsKey) + "\\" + product, true);
  return true;
}

bool CConnectionSettings::LoadVpqServerDefaults() { return LoadFromRegistry(kVpqServerDefaultsKey, false); }

bool CConnectionSettings::SaveAgentDefaults() { return SaveToRegistry(kAgentDefaultsKey); }

bool CConnectionSettings::SaveProductDefaults(const CString& product) {
  return SaveToRegistry(CString(kAgentDefaultsKey) + "\\" + product);
}

bool CConnectionSettings::SaveVpqServerDefaults() { return SaveToRegistry(kVpqServerDefaultsKey); }

// IPPIPE needs a host, plus a partition when the translation flag is "Y". TCP/IP needs a host, and
// SNA needs all four of its names.
bool CConnectionSettings::ValidatePrimaryProtocol(uint32_t id) const {
  CString protocol = GetField(id);
  if (protocol == kProtocolIppipe)
    return Filled(IppipeHost) && (!FieldIs(IppipeTranslationFlag, "Y") || Filled(IppipePartition));
  if (protocol == kProtocolTcpip) return Filled(TcpipHost);
  if (protocol == kProtocolSna)
    return Filled(SnaNetname) && Filled(SnaLuName) && Filled(SnaTpName) && Filled(SnaLogmode);
  // Nothing, "No HSV" and unknown texts need nothing.
  return true;
}

bool CConnectionSettings::ValidatePrimaryProtocols() const {
  bool ok = true;
  // The call comes before &&, so every slot is checked even after one fails, and the result is
  // true only if all three pass.
  for (uint32_t id : {Protocol1, Protocol2, Protocol3}) ok = ValidatePrimaryProtocol(id) && ok;
  return ok;
}

// A failover slot is checked only when it names a protocol and the failover flag is "Y". Failover
// IPPIPE needs only its host, with no partition check.
bool CConnectionSettings::ValidateSecondaryProtocol(uint32_t id) const {
  CString protocol = GetField(id);
  if (protocol.IsEmpty() || !FieldIs(FtoFlag, "Y")) return true;
  if (protocol == kProtocolIppipe) return Filled(FtoIppipeHost);
  if (protocol == kProtocolTcpip) return Filled(FtoTcpipHost);
  if (protocol == kProtocolSna)
    return Filled(FtoSnaNetname) && Filled(FtoSnaLuName) && Filled(FtoSnaTpName) && Filled(FtoSnaLogmode);
  return true;
}

bool CConnectionSettings::ValidateSecondaryProtocols() const {
  bool ok = true;
  // As with the primary slots, each of the three is evaluated and any failure makes the result
  // false.
  for (uint32_t id : {FtoProtocol1, FtoProtocol2, FtoProtocol3}) ok = ValidateSecondaryProtocol(id) && ok;
  return ok;
}
