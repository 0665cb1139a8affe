// Settings records: the connection or server settings of one component while it is being
// configured, as text values keyed by field id, with built-in defaults, a copy of the
// defaults in the registry and completeness checks per protocol.
//
//   CConnectionSettings s;
//   s.LoadProductDefaults("YOE");                 // built-in, AgentDefaults, AgentDefaults\YOE
//   s.SetField(CConnectionSettings::TcpipHost, "hub1");
//   if (s.ValidatePrimaryProtocols()) s.SaveProductDefaults("YOE");
//
// A field that has no value reads as "": storing an empty or all-blank text removes it.
// Records are plain values owned by one thread.
#pragma once

#include <cstdint>
#include <map>

#include "framework/collections.h"
#include "framework/cstring.h"
#include "framework/wnd.h"

// The protocol names, in the order the dialogs offer them.
constexpr const char* kProtocolTcpip = "TCP/IP";
constexpr const char* kProtocolSna = "SNA";
constexpr const char* kProtocolIppipe = "IP.PIPE";
// The fourth choice of the connection dialogs where a component may run without a
// management server.
constexpr const char* kProtocolNoHsv = "No HSV";

// The defaults keys under HKEY_LOCAL_MACHINE.
constexpr const char* kAgentDefaultsKey = "SOFTWARE\\Varnix\\Install\\AgentDefaults";
constexpr const char* kVpqServerDefaultsKey = "SOFTWARE\\Varnix\\Install\\VPQServerDefaults";
constexpr const char* kHsvDefaultsKey = "SOFTWARE\\Varnix\\Install\\HSVDefaults";

// Appends "TCP/IP", "SNA" and "IP.PIPE" behind what `names` holds.
void FillProtocolNameList(CStringArray& names);
// Appends the SNA TP names of the TP-name combo boxes behind what `names` holds.
void FillSnaTpNameList(CStringArray& names);

class CSettingsRecord : public CObject {
 public:
  ~CSettingsRecord() override;
  CSettingsRecord(const CSettingsRecord&) = default;
  CSettingsRecord& operator=(const CSettingsRecord&) = default;

  // Sets the record to the defaults of its kind.
  virtual bool LoadDefaults() = 0;

  // Stores the value trimmed on both sides; an empty result removes the field. False only
  // when memory runs out (the record keeps its previous content).
  bool SetField(uint32_t id, const CString& value);
  CString GetField(uint32_t id) const;
  bool HasField(uint32_t id) const { return m_fields.count(id) != 0; }

  // Writes every field of the record's table under the key: a REG_SZ value for a stored
  // field, no value for one that is not. Other values and subkeys of the key stay (the
  // product subkeys of AgentDefaults, remembered prompt answers). False when the key cannot
  // be created or a value cannot be written; then nothing is changed.
  bool SaveToRegistry(const CString& keyPath) const;

  // The registry value name of a field, or "" outside the table.
  const char* ValueName(uint32_t id) const { return id < m_nameCount ? m_names[id] : ""; }
  uint32_t FieldCount() const { return m_nameCount; }

 protected:
  CSettingsRecord(const char* const* names, uint32_t count) : m_names(names), m_nameCount(count) {}

  void ClearFields() { m_fields.clear(); }
  // Overlays the values of the key: a value that reads (at most 259 characters) is stored
  // through SetField, so a blank one removes the field; others leave the field as it is.
  // False when the key cannot be opened.
  bool OverlayFromRegistry(const CString& keyPath);
  // The local computer's name in upper case.
  static CString LocalHostName();
  bool Filled(uint32_t id) const { return HasField(id); }
  bool FieldIs(uint32_t id, const char* text) const;

 private:
  const char* const* m_names;
  uint32_t m_nameCount;
  std::map<uint32_t, CString> m_fields;
};
