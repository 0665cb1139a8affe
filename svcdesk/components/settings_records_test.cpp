// The connection and server settings records: field storing, loads over built-in defaults
// and the defaults keys, saves, and the protocol checks.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>

#include "platform/file.h"
#include "platform/registry.h"
#include "platform/root.h"
#include "svcdesk/components/connection_settings.h"
#include "svcdesk/components/hsv_settings.h"
#include "svcdesk/core/app_state.h"
#include "svcdesk/core/install_dirs.h"
#include "tests/support/registry.h"
#include "tests/support/scoped.h"
#include "tests/support/test_root.h"

namespace {

using Fields = std::map<uint32_t, std::string>;

// Each test runs in its own test root with the computer name "hostx" and a fixed program path, so
// the host and folder defaults come out the same on every run.
class SettingsTest : public ::testing::Test {
 protected:
  SettingsTest() {
    platform::SetRootSetting(root.path(), "system", "computername", "hostx");
    // The cases below expect the QMG and VPQS folders beside this program's folder, under C:\V, to
    // decide the partition-file path.
    SetProgramPathOverride("C:\\V\\P\\svcdesk.exe");
  }
  ~SettingsTest() override { SetProgramPathOverride(""); }

  static void SetValues(const char* key, const vxtest::RegistryValues& values) {
    ASSERT_TRUE(vxtest::SetRegistryStrings(key, values)) << key;
  }
  // The values of a key, "<no key>" when it does not exist.
  static vxtest::RegistryValues Values(const char* key) {
    // A missing key shows up as the single entry "<no key>", so it can be told apart from an
    // existing key that has no values.
    return vxtest::RegistryStrings(key).value_or(vxtest::RegistryValues{{"<no key>", ""}});
  }
  // Collects only the stored fields of ids inside the table, so comparing two of these maps checks
  // which fields exist as well as their texts.
  static Fields Read(const CSettingsRecord& r) {
    Fields f;
    for (uint32_t id = 0; id < r.FieldCount(); ++id)
      if (r.HasField(id)) f[id] = r.GetField(id).str();
    return f;
  }

  vxtest::TestRoot root;
  // Every test starts with HSV mode on; cases that need it off switch it inside their own setup.
  vxtest::ScopedValue<BOOL> hsvMode{g_bServerMode, TRUE};
};

using CS = CConnectionSettings;
using HS = CHsvSettings;

// These are the fields that loading agent defaults gives with no key and no agents' folder. The
// host is the computer name in upper case, and the partition file has no folder in front of it.
const Fields kAgentBuiltIns = {
    {CS::Case, "U"},
    {CS::Protocol1, "TCP/IP"},
    {CS::TcpipHost, "HOSTX"},
    {CS::TcpipPort, "1918"},
    {CS::IppipeHost, "HOSTX"},
    {CS::IppipePort, "1918"},
    {CS::IppipePartitionFile, "\\ynwpartition.txt"},
    {CS::SnaLogmode, "VRXVXDCS"},
    {CS::SnaTpName, "SNASOCKETS"},
    {CS::FtoFlag, "N"},
    {CS::FtoProtocol1, "TCP/IP"},
    {CS::FtoSnaLogmode, "VRXVXDCS"},
    {CS::FtoSnaTpName, "SNASOCKETS"},
    {CS::Standalone, "N"},
};

// Copies the base, sets or adds the changed ids, then erases the removed ones, so removal wins
// when an id is in both. For example, With(kAgentBuiltIns, {}, {CS::TcpipPort}) is the built-ins
// without the port.
Fields With(Fields f, const Fields& changes, std::initializer_list<uint32_t> removed = {}) {
  for (auto& [id, v] : changes) f[id] = v;
  for (uint32_t id : removed) f.erase(id);
  return f;
}

TEST_F(SettingsTest, StoringTrimsAndBlanksRemove) {
  CConnectionSettings s;
  // A new record holds nothing, so every id of the table reads as an empty text.
  for (uint32_t id = 0; id < CS::kFieldCount; ++id) EXPECT_EQ(s.GetField(id), "") << id;
  struct Case {
    const char* name;
    const char* value;
    const char* stored;  // nullptr: the field is removed
  } cases[] = {
      {"plain", "1918", "1918"},
      {"blanks around", " \t1918  ", "1918"},
      {"inner blanks kept", " a b ", "a b"},
      {"two blanks", "  ", nullptr},
      {"empty", "", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Starting each case from "old" makes a removal show as a missing field rather than as one
    // that was never set.
    ASSERT_TRUE(s.SetField(CS::TcpipPort, "old"));
    EXPECT_TRUE(s.SetField(CS::TcpipPort, c.value));
    EXPECT_EQ(s.HasField(CS::TcpipPort), c.stored != nullptr);
    EXPECT_EQ(s.GetField(CS::TcpipPort), c.stored ? c.stored : "");
  }
  // Removing what is not there is no error; ids outside the table are kept as any other.
  EXPECT_TRUE(s.SetField(CS::Protocol3, ""));
  EXPECT_TRUE(s.SetField(99, "x"));
  EXPECT_EQ(s.GetField(99), "x");
}

TEST_F(SettingsTest, ConnectionLoads) {
  // The value buffer holds 260 bytes including the terminating zero. A 259-character value fits
  // and loads; a 260-character one needs 261 bytes and is skipped, leaving the built-in host.
  const std::string long259(259, 'h'), long260(260, 'h');
  struct Case {
    const char* name;
    std::function<void()> setUp;
    std::function<bool(CS&)> load;
    bool result;
    Fields want;
  } cases[] = {
      {"built-in defaults without a key", [] {}, [](CS& s) { return s.LoadAgentDefaults(); }, true, kAgentBuiltIns},
      {"the key overlays the defaults",
       [] { SetValues(kAgentDefaultsKey, {{"TCPIP_Host", "hub1"}, {"Protocol2", "SNA"}, {"Unrelated", "x"}}); },
       [](CS& s) { return s.LoadDefaults(); }, true,
       With(kAgentBuiltIns, {{CS::TcpipHost, "hub1"}, {CS::Protocol2, "SNA"}})},
      {"a blank stored value removes a default", [] { SetValues(kAgentDefaultsKey, {{"TCPIP_Port", ""}}); },
       [](CS& s) { return s.LoadAgentDefaults(); }, true, With(kAgentBuiltIns, {}, {CS::TcpipPort})},
      {"a value over 259 characters is ignored",
       [&] { SetValues(kAgentDefaultsKey, {{"TCPIP_Host", long260}, {"IPPIPE_Host", long259}}); },
       [](CS& s) { return s.LoadAgentDefaults(); }, true, With(kAgentBuiltIns, {{CS::IppipeHost, long259}})},
      {"HSV mode off makes an existing key standalone",
       [] {
         // Runs after the per-case scope has set HSV mode on, so this case sees it off.
         g_bServerMode = FALSE;
         SetValues(kAgentDefaultsKey, {{"Standalone", "N"}});
       },
       [](CS& s) { return s.LoadAgentDefaults(); }, true, With(kAgentBuiltIns, {{CS::Standalone, "Y"}})},
      {"HSV mode off without a key stays N", [] { g_bServerMode = FALSE; },
       [](CS& s) { return s.LoadAgentDefaults(); }, true, kAgentBuiltIns},
      {"partition file in the agents' folder",
       [] { platform::CreateDirectoryTree("C:\\V\\QMG"); }, [](CS& s) { return s.LoadAgentDefaults(); }, true,
       With(kAgentBuiltIns, {{CS::IppipePartitionFile, "C:\\V\\QMG\\ynwpartition.txt"}})},
      {"portal server without its folder", [] { platform::CreateDirectoryTree("C:\\V\\QMG"); },
       [](CS& s) { return s.LoadVpqServerDefaults(); }, false, kAgentBuiltIns},
      {"portal server in its folder, key present",
       [] {
         // The VPQS folder both lets the portal-server load succeed and puts the partition file
         // there.
         platform::CreateDirectoryTree("C:\\V\\VPQS");
         SetValues(kVpqServerDefaultsKey, {{"HSV Name", "HUB_A"}});
       },
       [](CS& s) { return s.LoadVpqServerDefaults(); }, true,
       With(kAgentBuiltIns, {{CS::IppipePartitionFile, "C:\\V\\VPQS\\ynwpartition.txt"}, {CS::HsvName, "HUB_A"}})},
      {"product defaults without a subkey are the agent defaults",
       [] { SetValues(kAgentDefaultsKey, {{"TCPIP_Host", "hub1"}}); },
       [](CS& s) { return s.LoadProductDefaults("YOE"); }, true, With(kAgentBuiltIns, {{CS::TcpipHost, "hub1"}})},
      {"the product subkey overlays the agent defaults",
       [] {
         // The product subkey wins where both keys hold a value (the host), and the agent key
         // fills in what the subkey lacks (the port).
         SetValues(kAgentDefaultsKey, {{"TCPIP_Host", "hub1"}, {"TCPIP_Port", "2000"}});
         SetValues("SOFTWARE\\Varnix\\Install\\AgentDefaults\\YOE", {{"TCPIP_Host", "hub2"}, {"SNA_LUName", "LU1"}});
       },
       [](CS& s) { return s.LoadProductDefaults("YOE"); }, true,
       With(kAgentBuiltIns, {{CS::TcpipHost, "hub2"}, {CS::TcpipPort, "2000"}, {CS::SnaLuName, "LU1"}})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh root per case, with the computer name set again, so keys and folders made by one
    // case are gone for the next.
    vxtest::TestRoot fresh;
    platform::SetRootSetting(fresh.path(), "system", "computername", "hostx");
    vxtest::ScopedValue<BOOL> mode(g_bServerMode, TRUE);
    c.setUp();
    CConnectionSettings s;
    s.SetField(CS::OdbcDatasourceName, "left over");  // a load starts from a clear record
    // Both the result and the content are checked. The portal-server load without its folder
    // returns false, yet it still leaves the agent built-ins.
    EXPECT_EQ(c.load(s), c.result);
    EXPECT_EQ(Read(s), c.want);
  }
}

TEST_F(SettingsTest, HsvLoadsAndBuiltIns) {
  // The hub name is "HUB_" followed by the upper-cased computer name, here HUB_HOSTX.
  const Fields builtIns = {
      {HS::Case, "U"},          {HS::Protocol1, "TCP/IP"}, {HS::Type, "HUB"},         {HS::HsvName, "HUB_HOSTX"},
      {HS::SecurityFlag, "N"},  {HS::AuditFlag, "Y"},      {HS::SoapFlag, "N"},       {HS::TcpipHost, "HOSTX"},
      {HS::TcpipPort, "1918"},  {HS::IppipeHost, "HOSTX"}, {HS::IppipePort, "1918"},  {HS::FtoFlag, "N"},
  };
  CHsvSettings s;
  // This field is not among the built-ins, and the expectation requires it to be gone after the
  // built-ins are set.
  s.SetField(HS::SnaLocalTp, "x");
  EXPECT_TRUE(s.SetBuiltInDefaults());
  EXPECT_EQ(Read(s), builtIns);

  // HSV mode plays no part here.
  g_bServerMode = FALSE;
  EXPECT_TRUE(s.LoadHsvDefaults());
  EXPECT_EQ(Read(s), builtIns);
  // Without the key this load reports false; the record's content is not checked at this point.
  EXPECT_FALSE(s.LoadFromRegistry(kHsvDefaultsKey));
  // "Audit_Flag" holds a single blank, which trims to empty and so removes the field instead of
  // setting it.
  SetValues(kHsvDefaultsKey, {{"Type", "REMOTE"}, {"Audit_Flag", " "}, {"FTO_Remote_SNA_TPName", "YNWLLBD"}});
  EXPECT_TRUE(s.LoadFromRegistry(kHsvDefaultsKey));
  EXPECT_EQ(Read(s), With(builtIns, {{HS::Type, "REMOTE"}, {HS::FtoRemoteSnaTpName, "YNWLLBD"}}, {HS::AuditFlag}));
}

TEST_F(SettingsTest, SaveAndLoadRoundTrips) {
  // Every field set to a text of its own comes back as it was.
  CConnectionSettings all;
  // A distinct text per id lets a value that lands under the wrong name show up as a mismatch.
  for (uint32_t id = 0; id < CS::kFieldCount; ++id) all.SetField(id, "value " + std::to_string(id));
  all.SetField(CS::Standalone, "N");
  ASSERT_TRUE(all.SaveAgentDefaults());
  CConnectionSettings back;
  back.LoadAgentDefaults();
  EXPECT_EQ(Read(back), Read(all));

  // A field without a value comes back with its built-in default, or stays empty.
  CConnectionSettings few;
  few.SetField(CS::TcpipHost, "hub9");
  few.SetField(CS::SnaLuName, "LU9");
  ASSERT_TRUE(few.SaveAgentDefaults());
  // back is reused. Since a load starts from a clear record, nothing from the first round trip
  // remains. Each field that few left out was deleted from the key and returns as its built-in.
  back.LoadAgentDefaults();
  EXPECT_EQ(Read(back), With(kAgentBuiltIns, {{CS::TcpipHost, "hub9"}, {CS::SnaLuName, "LU9"}}));

  CHsvSettings hsv;
  hsv.SetBuiltInDefaults();
  hsv.SetField(HS::Type, "REMOTE");
  // Blanking the security flag deletes its value on save, so the load brings back its built-in N,
  // as the expectation below allows for.
  hsv.SetField(HS::SecurityFlag, "");
  ASSERT_TRUE(hsv.SaveHsvDefaults());
  CHsvSettings hsvBack;
  hsvBack.LoadHsvDefaults();
  Fields want = Read(hsv);
  want[HS::SecurityFlag] = "N";
  EXPECT_EQ(Read(hsvBack), want);
}

TEST_F(SettingsTest, SavingBesideProductSubkeysClearsRemovedFields) {
  const char* product = "SOFTWARE\\Varnix\\Install\\AgentDefaults\\YOE";
  // PORT is not a name in the table, so no save of the record touches it.
  SetValues(product, {{"PORT", "4000"}});  // a remembered prompt answer
  CConnectionSettings s;
  s.LoadAgentDefaults();
  s.SetField(CS::Protocol2, "SNA");
  s.SetField(CS::SnaNetname, "NET1");
  ASSERT_TRUE(s.SaveAgentDefaults());
  // The next save deletes these blanked fields from the key. On load the port comes back as its
  // built-in 1918, while Protocol2 and the SNA net name come back empty.
  s.SetField(CS::Protocol2, "");
  s.SetField(CS::SnaNetname, "");
  s.SetField(CS::TcpipPort, "");
  ASSERT_TRUE(s.SaveAgentDefaults());

  CConnectionSettings back;
  back.LoadAgentDefaults();
  EXPECT_EQ(Read(back), With(kAgentBuiltIns, {}, {}));
  auto stored = Values(kAgentDefaultsKey);
  EXPECT_EQ(stored.count("Protocol2"), 0u);
  EXPECT_EQ(stored.count("TCPIP_Port"), 0u);
  // The host is stored in the key because the record was loaded with built-ins before it was
  // saved.
  EXPECT_EQ(stored.at("TCPIP_Host"), "HOSTX");
  EXPECT_EQ(Values(product), (std::map<std::string, std::string>{{"PORT", "4000"}}));

  // A product's own defaults leave its remembered answers alone, and other values too.
  CConnectionSettings p;
  p.SetField(CS::HsvName, "HUB_B");
  // Only table values are written or deleted in the subkey, so PORT stays beside the new HSV Name.
  ASSERT_TRUE(p.SaveProductDefaults("YOE"));
  EXPECT_EQ(Values(product), (std::map<std::string, std::string>{{"PORT", "4000"}, {"HSV Name", "HUB_B"}}));
}

TEST_F(SettingsTest, SaveFailuresAreReported) {
  // Creates the Install key empty, so the denial below applies to a key that exists.
  SetValues("SOFTWARE\\Varnix\\Install", {});
  // Denying subkey creation and value writes makes both saves fail: the one for the HSV key and
  // the one for the portal-server key.
  ASSERT_EQ(platform::RegDenyAccess(HKEY_LOCAL_MACHINE, "SOFTWARE\\Varnix\\Install", KEY_CREATE_SUB_KEY | KEY_SET_VALUE),
            ERROR_SUCCESS);
  CHsvSettings hsv;
  hsv.SetBuiltInDefaults();
  EXPECT_FALSE(hsv.SaveHsvDefaults());
  CConnectionSettings s;
  s.LoadAgentDefaults();
  EXPECT_FALSE(s.SaveVpqServerDefaults());
  // A mask of 0 lifts the denial. The HSV key must still be missing, which shows that the failed
  // save left nothing behind.
  ASSERT_EQ(platform::RegDenyAccess(HKEY_LOCAL_MACHINE, "SOFTWARE\\Varnix\\Install", 0), ERROR_SUCCESS);
  EXPECT_EQ(Values(kHsvDefaultsKey).count("<no key>"), 1u);
  EXPECT_TRUE(hsv.SaveHsvDefaults());
}

// Only protocols named exactly in a protocol slot are checked, so an empty record, a lower-case
// name and an unknown name all pass. The FTO slots count only when the FTO Flag is exactly Y.
TEST_F(SettingsTest, ConnectionProtocolChecks) {
  struct Case {
    const char* name;
    Fields fields;
    bool primary, secondary;
  } cases[] = {
      {"nothing chosen", {}, true, true},
      {"TCP/IP without host", {{CS::Protocol1, "TCP/IP"}}, false, true},
      {"TCP/IP with host", {{CS::Protocol1, "TCP/IP"}, {CS::TcpipHost, "h"}}, true, true},
      {"protocol names are exact", {{CS::Protocol2, "tcp/ip"}}, true, true},
      {"No HSV", {{CS::Protocol1, "No HSV"}}, true, true},
      {"IP.PIPE, translation Y, no partition",
       {{CS::Protocol3, "IP.PIPE"}, {CS::IppipeHost, "h"}, {CS::IppipeTranslationFlag, "Y"}}, false, true},
      {"IP.PIPE, translation N, no partition",
       {{CS::Protocol1, "IP.PIPE"}, {CS::IppipeHost, "h"}, {CS::IppipeTranslationFlag, "N"}}, true, true},
      {"IP.PIPE, translation Y, partition",
       {{CS::Protocol1, "IP.PIPE"}, {CS::IppipeHost, "h"}, {CS::IppipeTranslationFlag, "Y"}, {CS::IppipePartition, "p"}},
       true, true},
      {"SNA without TP name",
       {{CS::Protocol2, "SNA"}, {CS::SnaNetname, "n"}, {CS::SnaLuName, "l"}, {CS::SnaLogmode, "m"}}, false, true},
      {"SNA complete",
       {{CS::Protocol2, "SNA"}, {CS::SnaNetname, "n"}, {CS::SnaLuName, "l"}, {CS::SnaLogmode, "m"}, {CS::SnaTpName, "t"}},
       true, true},
      {"FTO Flag N ignores the secondary fields",
       {{CS::FtoFlag, "N"}, {CS::FtoProtocol1, "TCP/IP"}, {CS::FtoProtocol2, "SNA"}}, true, true},
      {"FTO Flag Y, TCP/IP without host", {{CS::FtoFlag, "Y"}, {CS::FtoProtocol1, "TCP/IP"}}, true, false},
      {"FTO Flag y is not Y", {{CS::FtoFlag, "y"}, {CS::FtoProtocol1, "TCP/IP"}}, true, true},
      {"FTO IP.PIPE with host", {{CS::FtoFlag, "Y"}, {CS::FtoProtocol2, "IP.PIPE"}, {CS::FtoIppipeHost, "h"}}, true, true},
      {"FTO SNA without logmode",
       {{CS::FtoFlag, "Y"}, {CS::FtoProtocol3, "SNA"}, {CS::FtoSnaNetname, "n"}, {CS::FtoSnaLuName, "l"},
        {CS::FtoSnaTpName, "t"}},
       true, false},
      {"FTO unknown protocol", {{CS::FtoFlag, "Y"}, {CS::FtoProtocol1, "DECnet"}}, true, true},
  };
  for (const Case& c : cases) {
    CConnectionSettings s;
    for (auto& [id, v] : c.fields) s.SetField(id, v.c_str());
    EXPECT_EQ(s.ValidatePrimaryProtocols(), c.primary) << c.name;
    EXPECT_EQ(s.ValidateSecondaryProtocols(), c.secondary) << c.name;
  }
}

// Unlike the connection checks, the HSV type must be exactly HUB or REMOTE. IP.PIPE translation
// needs the partition file rather than the partition, and which standby slots are checked depends
// on the type.
TEST_F(SettingsTest, HsvChecks) {
  const Fields hub = {{HS::HsvName, "HUB_A"}, {HS::Type, "HUB"}};
  struct Case {
    const char* name;
    Fields fields;
    // UsesSna matches SNA in any case. It also counts the standby slots when the FTO Flag is N, as
    // the last case expects.
    bool remote, standby, sna;
  } cases[] = {
      {"hub without protocols", hub, true, true, false},
      {"no name", {{HS::Type, "HUB"}}, false, true, false},
      {"unknown type", {{HS::HsvName, "A"}, {HS::Type, "hub"}}, false, true, false},
      {"TCP/IP without host", With(hub, {{HS::Protocol1, "TCP/IP"}}), false, true, false},
      {"IP.PIPE translation wants the partition file",
       With(hub, {{HS::Protocol2, "IP.PIPE"}, {HS::IppipeHost, "h"}, {HS::IppipeTransFlag, "Y"}, {HS::IppipePartition, "p"}}),
       false, true, false},
      {"IP.PIPE translation with the partition file",
       With(hub, {{HS::Protocol2, "IP.PIPE"}, {HS::IppipeHost, "h"}, {HS::IppipeTransFlag, "Y"}, {HS::IppipePartFile, "f"}}),
       true, true, false},
      {"SNA complete",
       With(hub, {{HS::Protocol3, "SNA"}, {HS::SnaNetname, "n"}, {HS::SnaLuName, "l"}, {HS::SnaTpName, "t"},
                  {HS::SnaLogmode, "m"}}),
       true, true, true},
      {"standby with empty type", {{HS::HsvName, "A"}, {HS::FtoFlag, "Y"}}, false, false, false},
      {"hub standby TCP/IP without host", With(hub, {{HS::FtoFlag, "Y"}, {HS::FtoHubProtocol1, "TCP/IP"}}), true, false,
       false},
      {"hub standby ignores the remote choices",
       With(hub, {{HS::FtoFlag, "Y"}, {HS::FtoRemoteProtocol1, "TCP/IP"}}), true, true, false},
      {"remote standby SNA complete, in lower case counts as SNA",
       {{HS::HsvName, "R"}, {HS::Type, "REMOTE"}, {HS::FtoFlag, "Y"}, {HS::FtoRemoteProtocol2, "sna"}}, true, true, true},
      {"remote standby SNA without LU name",
       {{HS::HsvName, "R"}, {HS::Type, "REMOTE"}, {HS::FtoFlag, "Y"}, {HS::FtoRemoteProtocol3, "SNA"},
        {HS::FtoRemoteSnaNetname, "n"}, {HS::FtoRemoteSnaTpName, "t"}, {HS::FtoRemoteSnaLogmode, "m"}},
       true, false, true},
      {"remote standby IP.PIPE with host",
       {{HS::HsvName, "R"}, {HS::Type, "REMOTE"}, {HS::FtoFlag, "Y"}, {HS::FtoRemoteProtocol1, "IP.PIPE"},
        {HS::FtoRemoteIppipeHost, "h"}},
       true, true, false},
      {"FTO Flag N", With(hub, {{HS::FtoFlag, "N"}, {HS::FtoHubProtocol1, "SNA"}}), true, true, true},
  };
  for (const Case& c : cases) {
    CHsvSettings s;
    for (auto& [id, v] : c.fields) s.SetField(id, v.c_str());
    EXPECT_EQ(s.ValidateRemote(), c.remote) << c.name;
    EXPECT_EQ(s.ValidateStandby(), c.standby) << c.name;
    EXPECT_EQ(s.UsesSna(), c.sna) << c.name;
  }
}

// The fillers append after what is already there, so a dialog can put its own first choice in
// front: 1 entry plus 3 protocols plus 3 TP names makes 7.
TEST(SettingsLists, AppendBehindWhatIsThere) {
  CStringArray names;
  names.Add("No HSV");
  FillProtocolNameList(names);
  FillSnaTpNameList(names);
  ASSERT_EQ(names.GetSize(), 7);
  const char* want[] = {"No HSV", "TCP/IP", "SNA", "IP.PIPE", "SNASOCKETS", "YNWLLBD", "YVNMSNAP.QAUTOMON"};
  for (int i = 0; i < 7; ++i) EXPECT_EQ(names[i], want[i]);
  // The value-name tables are public arrays indexed by field id.
  EXPECT_STREQ(CConnectionSettings::kValueNames[CS::FtoFlag], "FTO Flag");
  EXPECT_STREQ(CHsvSettings::kValueNames[HS::FtoRemoteSnaTpName], "FTO_Remote_SNA_TPName");
}

}  // namespace
