// The management server's configuration files from settings records, and records read back
// from the registry, the environment file and the global-site file.
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "platform/file.h"
#include "platform/registry.h"
#include "platform/root.h"
#include "platform/service.h"
#include "svcdesk/core/current_dir.h"
#include "svcdesk/servers/hsv_object.h"
#include "tests/support/files.h"
#include "tests/support/test_root.h"

namespace {

using F = CHsvSettings;
using Fields = std::map<uint32_t, const char*>;

// The template laid before each test holds only an Identity section, so an expected product file
// below is these bytes, then "[Local Settings]\r\n" and the generated lines.
constexpr const char* kMinimalTemplate = "[Identity]\r\nVrxTask=HSV\r\nVrxProd=YDR\r\nVrxVers=350\r\n";

// Each test gets a fresh test root with a folder "h" that already holds the template as
// ydrhsv.ini; the folder constructor of CHSVObject throws when its template cannot be loaded.
class HsvFolder : public ::testing::Test {
 protected:
  void SetUp() override {
    // The tests reach this folder both as `folder` and as "C:\h", and their expectations hold only
    // because both name the same place.
    folder = root.Drive() / "h";
    Lay("ydrhsv.ini", kMinimalTemplate);
  }
  void Lay(const std::string& name, const std::string& bytes) { vxtest::WriteFile(folder / name, bytes); }
  std::string Read(const std::string& name) { return vxtest::ReadFile(folder / name); }
  // Copies each id/value pair into an empty record and writes the three files. The current
  // directory moves to C:\h because WriteEnvFile opens the product file name relative to it; the
  // guard restores the old directory when Write returns.
  bool Write(const Fields& fields) {
    CHSVObject hsv("C:\\h");
    CHsvSettings s;
    for (const auto& [id, value] : fields) s.SetField(id, value);
    CCurrentDirectoryGuard back;
    SetCurrentDirectoryPath("C:\\h");
    return hsv.WriteEnvFile("C:\\h", kHsvProductFileName, &s);
  }

  vxtest::TestRoot root;
  std::filesystem::path folder;
};

// The generated section of the product file, the environment file and the global-site file.
struct WriterCase {
  const char* name;
  Fields fields;
  const char* oldEnv;  // nullptr: no environment file yet
  // The bytes expected after the new "[Local Settings]\r\n" line of the product file.
  const char* section;
  const char* env;
  // The whole expected global-site file: the server's protocol slots, then a remote standby
  // partner's lines where a case has them.
  const char* sites;
};

TEST_F(HsvFolder, WriterFilesByteForByte) {
  const WriterCase cases[] = {
      {"tcpip_ippipe_empty_slot",
       {{F::Protocol1, "TCP/IP"}, {F::Protocol2, "IP.PIPE"}, {F::TcpipHost, "hub1"}, {F::TcpipPort, "1918"},
        {F::IppipeHost, "10.0.0.1"}, {F::IppipePort, "1918"}, {F::HsvName, "HUB_ONE"}, {F::AuditFlag, "Y"}},
       "* comment HSV_NODEID\r\nHSV_NODEID=OLD\r\nYNW_FAMILIES=x\r\nYNW_PORTS=1\r\nYHB_RUN=A.B;YTVFEPRB.YTVCCTII\r\n"
       "HSV_FTO=NO\r\nYRS_RAS1=ERROR\r\n",
       "YNW_FAMILIES=IP PORT:1918 IP.PIPE PORT:1918 SNA use:n\r\nHSV_VALIDATE=NO\r\n",
       "* comment HSV_NODEID\r\nHSV_NODEID=HUB_ONE\r\nYNW_FAMILIES=IP PORT:1918 IP.PIPE PORT:1918 SNA use:n\r\n"
       "YRS_RAS1=ERROR\r\nYHB_YTV_AUDIT=YES\r\nYHB_RUN=A.B;YTVFEPRB.YTVCCTII\r\nYTP_WAPPC32=dummy.dll",
       "IP:hub1\r\nIP.PIPE:#10.0.0.1\r\n"},
      {"empty_first_slot_and_pools",
       {{F::Protocol2, "TCP/IP"}, {F::TcpipHost, "h"}, {F::TcpipPort, "1918  6014-6023 1919"}},
       nullptr,
       "YNW_FAMILIES= IP PORT:1918 POOL:6014-6023 POOL:1919 SNA use:n IP.PIPE use:n\r\nHSV_VALIDATE=NO\r\n",
       "YHB_YTV_AUDIT=NO\r\n\r\nYTP_WAPPC32=dummy.dll",
       "\r\nIP:h\r\n"},
      {"sna_hub_soap_partition",
       {{F::Protocol1, "SNA"}, {F::SnaNetname, "NET"}, {F::SnaLuName, "LU"}, {F::SnaLogmode, "MODE"},
        {F::SnaTpName, "TP"}, {F::SnaLocalLu, "LLU"}, {F::SnaLocalTp, "LTP"}, {F::Type, "HUB"},
        {F::SoapFlag, "Y"}, {F::SecurityFlag, "Y"}, {F::IppipePartFile, "C:\\h\\p.txt"}, {F::IppipePartition, "P1"}},
       "YHB_RUN=YJPHSV.WEBSQL;X.Y\r\n",
       "YNWFC_MODE=MODE\r\nYNWFC_ALIAS=LU\r\nYNWFC_TPNAME=TP\r\nYNW_FAMILIES=HTTP:1920 SNA PORT:135 IP use:n IP.PIPE "
       "use:n\r\nYNW_PARTITIONFILE=C:\\h\\p.txt\r\nYNW_PARTITION=P1\r\nHSV_VALIDATE=YES\r\n"
       "YJP_DIRECTORY=@BINPATH@\\HTML\r\n",
       "YHB_YTV_AUDIT=NO\r\nYHB_RUN=X.Y;YJPHSV.WEBSQL\r\n",
       "SNA:NET.LU.MODE.TP\r\n"},
      {"sna_remote_uses_local_names",
       {{F::Protocol1, "SNA"}, {F::SnaNetname, "NET"}, {F::SnaLuName, "LU"}, {F::SnaLogmode, "MODE"},
        {F::SnaTpName, "TP"}, {F::SnaLocalLu, "LLU"}, {F::SnaLocalTp, "LTP"}, {F::Type, "REMOTE"}},
       "YHB_RUN=YJPHSV.WEBSQL\r\n",
       "YNWFC_MODE=MODE\r\nYNWFC_ALIAS=LLU\r\nYNWFC_TPNAME=LTP\r\nYNW_FAMILIES=SNA PORT:135 IP use:n IP.PIPE use:n\r\n"
       "HSV_VALIDATE=NO\r\n",
       "YHB_YTV_AUDIT=NO\r\nYHB_RUN=\r\n",
       "SNA:NET.LU.MODE.TP\r\n"},
      {"hot_standby_hub",
       {{F::Protocol1, "IP.PIPE"}, {F::IppipeHost, "hub"}, {F::IppipePort, "1918"}, {F::Type, "HUB"},
        {F::FtoFlag, "Y"}, {F::FtoHubProtocol1, "TCP/IP"}, {F::FtoHubProtocol2, "IP.PIPE"},
        {F::FtoHubTcpipHost, "10.0.0.2"}, {F::FtoHubIppipeHost, "10.0.0.2"}},
       "YHB_RUN=A;YFHM.YLOX\r\nHSV_FTO=YES\r\nWZR:MIRROR_SITE=old\r\n",
       "YNW_FAMILIES=IP.PIPE PORT:1918 IP use:n SNA use:n\r\nHSV_VALIDATE=NO\r\n",
       "YHB_YTV_AUDIT=NO\r\nHSV_FTO=YES\r\nWZR:MIRROR_SITE=IP:#10.0.0.2;IP.PIPE:#10.0.0.2\r\nYHB_RUN=A;YFHM.YLOX\r\n"
       "YTP_WAPPC32=dummy.dll",
       "IP.PIPE:hub\r\n"},
      {"hot_standby_without_run_line",
       {{F::Protocol1, "IP.PIPE"}, {F::IppipeHost, "hub"}, {F::IppipePort, "1918"}, {F::Type, "HUB"},
        {F::FtoFlag, "Y"}, {F::FtoHubProtocol1, "IP.PIPE"}, {F::FtoHubIppipeHost, "b"}},
       "",
       "YNW_FAMILIES=IP.PIPE PORT:1918 IP use:n SNA use:n\r\nHSV_VALIDATE=NO\r\n",
       "YHB_YTV_AUDIT=NO\r\nHSV_FTO=YES\r\nWZR:MIRROR_SITE=IP.PIPE:b\r\nYHB_RUN=YFHM.YLOX\r\nYTP_WAPPC32=dummy.dll",
       "IP.PIPE:hub\r\n"},
      {"hot_standby_remote",
       {{F::Protocol1, "TCP/IP"}, {F::TcpipHost, "hub"}, {F::TcpipPort, "1918"}, {F::Type, "REMOTE"},
        {F::FtoFlag, "Y"}, {F::FtoRemoteProtocol1, "IP.PIPE"}, {F::FtoRemoteProtocol2, "TCP/IP"},
        {F::FtoRemoteTcpipHost, "sb"}, {F::FtoRemoteIppipeHost, "10.1.1.1"}},
       "yhb_run=lower\r\nYHB_RUN=M.N\r\n",
       "YNW_FAMILIES=IP PORT:1918 SNA use:n IP.PIPE use:n\r\nHSV_VALIDATE=NO\r\n",
       "yhb_run=lower\r\nYHB_YTV_AUDIT=NO\r\nYHB_RUN=M.N\r\nHSV_FTO=YES\r\nYTP_WAPPC32=dummy.dll",
       "IP:hub\r\nIP.PIPE:#10.1.1.1\r\nIP:sb\r\n"},
      {"standby_partner_of_a_remote_without_hot_standby",
       {{F::Protocol1, "TCP/IP"}, {F::TcpipHost, "hub"}, {F::TcpipPort, "1918"}, {F::Type, "REMOTE"},
        {F::FtoFlag, "N"}, {F::FtoRemoteProtocol1, "TCP/IP"}, {F::FtoRemoteTcpipHost, "sb"}},
       "YHB_RUN=A;YFHM.YLOX;YJPHSV.WEBSQL;YFHM.YLOX\r\n",
       "YNW_FAMILIES=IP PORT:1918 SNA use:n IP.PIPE use:n\r\nHSV_VALIDATE=NO\r\n",
       "YHB_YTV_AUDIT=NO\r\nYHB_RUN=A\r\nYTP_WAPPC32=dummy.dll",
       "IP:hub\r\n"},
  };
  // Across the other cases, an empty Protocol1 leaves a leading blank in YNW_FAMILIES and an empty
  // first site line. The SOAP flag puts HTTP:1920 first and moves YJPHSV.WEBSQL to the end of
  // YHB_RUN; without the flag the module is removed, even down to "YHB_RUN=". Hot standby keeps or
  // adds YFHM.YLOX; with FtoFlag "N" every copy goes. The lower-case "yhb_run" line is left
  // untouched.
  for (const WriterCase& c : cases) {
    SCOPED_TRACE(c.name);
    // Removing the environment file keeps one case's output from becoming the next case's old
    // file; a null oldEnv means no file, while "" means an existing empty one.
    platform::DeleteFile("C:\\h\\yrsenv");
    if (c.oldEnv) Lay("yrsenv", c.oldEnv);
    ASSERT_TRUE(Write(c.fields));
    EXPECT_EQ(Read("ycqhsv.ini"), std::string(kMinimalTemplate) + "[Local Settings]\r\n" + c.section);
    EXPECT_EQ(Read("yrsenv"), c.env);
    EXPECT_EQ(Read("glb_site.txt"), c.sites);
    // No tempenv file may be left in the folder.
    EXPECT_FALSE(std::filesystem::exists(folder / "tempenv"));
  }
}

// The expected bytes keep the template's sections, blank lines and padded "  KEEP_BLANKS = 1  " as
// they are, leave the lower-case "[local settings]" as a separate section, and append the new
// section last. ZZZ precedes AAA there, so those lines are not sorted and keep their spaces.
TEST_F(HsvFolder, TemplateSectionsAndOverridesInTemplateOrder) {
  Lay("ydrhsv.ini", vxtest::ReadFile(vxtest::TestData("template_sections.ini")));
  ASSERT_TRUE(Write({{F::Protocol1, "IP.PIPE"}, {F::IppipePort, "1918"}}));
  EXPECT_EQ(Read("ycqhsv.ini"),
            "[Identity]\r\nVrxTask=HSV\r\nVrxProd=YDR\r\nVrxVers=350\r\n\r\n[local settings]\r\nYRS_RAS1=ERROR\r\n\r\n"
            "  KEEP_BLANKS = 1  \r\n[Other]\r\nX=1\r\n[Local Settings]\r\n"
            "YNW_FAMILIES=IP.PIPE PORT:1918 IP use:n SNA use:n\r\nHSV_VALIDATE=NO\r\nZZZ=again\r\nAAA= spaced \r\n");
}

// The first port becomes PORT: and every later one POOL:, each with a blank in front; extra blanks
// are skipped. SplitList drops "stale", treats ";;" as one run, and trims pieces but keeps their
// case.
TEST_F(HsvFolder, FormatPortListAndSplitList) {
  const std::pair<const char*, const char*> ports[] = {
      {"1918", " PORT:1918"}, {"1918 6014-6023", " PORT:1918 POOL:6014-6023"}, {"6014-6023", " POOL:6014-6023"},
      {"1918 1919", " PORT:1918 POOL:1919"}, {"", ""}, {"  1918   1919  ", " PORT:1918 POOL:1919"}};
  for (const auto& [in, out] : ports) EXPECT_EQ(FormatPortList(in), out) << in;
  CStringArray pieces;
  pieces.Add("stale");
  SplitList(";; a ; B;c", pieces, ";");
  ASSERT_EQ(pieces.GetSize(), 3);
  EXPECT_EQ(pieces[0], "a");
  EXPECT_EQ(pieces[1], "B");
}

// First half: glb_site.txt is replaced by a directory so it cannot be written; Write fails and the
// directory stays.
TEST_F(HsvFolder, AFailedWriteKeepsTheOldFileWhole) {
  Lay("yrsenv", "YHB_RUN=A\r\n");
  Lay("glb_site.txt", "IP:old\r\n");
  // The global-site file cannot be replaced: a folder stands in its place.
  std::filesystem::remove(folder / "glb_site.txt");
  std::filesystem::create_directory(folder / "glb_site.txt");
  EXPECT_FALSE(Write({{F::Protocol1, "TCP/IP"}, {F::TcpipHost, "x"}}));
  EXPECT_TRUE(std::filesystem::is_directory(folder / "glb_site.txt"));
  // A template that cannot be read writes nothing.
  std::filesystem::remove(folder / "glb_site.txt");
  platform::DeleteFile("C:\\h\\ycqhsv.ini");
  Lay("yrsenv", "YHB_RUN=A\r\n");
  // The object is built while the template exists, since the constructor needs it; deleting it
  // afterwards leaves only WriteEnvFile to find it missing.
  CHSVObject hsv("C:\\h");
  platform::DeleteFile("C:\\h\\ydrhsv.ini");
  CHsvSettings s;
  CCurrentDirectoryGuard back;
  SetCurrentDirectoryPath("C:\\h");
  EXPECT_FALSE(hsv.WriteEnvFile("", kHsvProductFileName, &s));
  EXPECT_FALSE(std::filesystem::exists(folder / "ycqhsv.ini"));
  EXPECT_EQ(Read("yrsenv"), "YHB_RUN=A\r\n");
}

// --- the reader ---------------------------------------------------------------------------------

constexpr const char* kServiceTemplate =
    "[Identity]\r\nVrxTask=HSV\r\nVrxProd=YDR\r\nVrxVers=350\r\n[Services]\r\nAdd=S\r\n[S]\r\nName=Varnix_HSVT\r\n"
    "Service=hsv.exe\r\nPath=C:\\h\\bin\r\n";

// registry holds values for the server's Environment key; env and sites hold file contents, where
// "" is an existing empty file; result is ReadConfiguration's expected return.
struct ReaderCase {
  const char* name;
  std::map<std::string, std::string> registry;
  const char* env;    // nullptr: missing
  const char* sites;  // nullptr: missing
  bool result;
  Fields expected;  // fields checked ("" = empty)
};

// In the first case the families give Protocol1 IP.PIPE and Protocol2 TCP/IP in that order, with
// Protocol3 empty for "SNA use:n". The IP ports read "1918 6014-6023". "*remote" reads as HUB,
// while "*REMOTE" in the third case reads as REMOTE. SoapFlag is N because the only run line
// naming YJPHSV.WEBSQL starts with "*". Hosts come from the site file with "#" removed.
TEST_F(HsvFolder, ReaderRecordsFromRegistryAndFiles) {
  Lay("ydrhsv.ini", kServiceTemplate);
  // "SNA:N2.L2.M2" has three parts and leaves its TP name empty. A lower-case "ip.pipe" family
  // counts as no protocol. A missing environment or site file gives FALSE yet keeps the
  // registry-derived fields.
  const ReaderCase cases[] = {
      {"protocol_order_and_pools",
       {{"YNW_FAMILIES", "IP.PIPE PORT:1918 IP PORT:1918 POOL:6014-6023 SNA use:n"}, {"HSV_NODEID", "HUB_X"},
        {"HSV_VALIDATE", "YES"}, {"YHB_HUB", "*remote"}},
       "YHB_YTV_AUDIT=YES\r\n*YHB_RUN=YJPHSV.WEBSQL\r\nYHB_RUN=A.B\r\n", "IP.PIPE:#10.0.0.1\r\nIP:#10.1.2.3\r\n", true,
       {{F::Protocol1, "IP.PIPE"}, {F::Protocol2, "TCP/IP"}, {F::Protocol3, ""}, {F::TcpipPort, "1918 6014-6023"},
        {F::IppipePort, "1918"}, {F::Type, "HUB"}, {F::HsvName, "HUB_X"}, {F::SecurityFlag, "Y"},
        {F::AuditFlag, "Y"}, {F::SoapFlag, "N"}, {F::TcpipHost, "10.1.2.3"}, {F::IppipeHost, "10.0.0.1"},
        {F::FtoFlag, "N"}}},
      {"ports_from_ynw_ports_without_tcpip",
       {{"YNW_FAMILIES", "IP.PIPE PORT:1920 IP use:n SNA use:n"}, {"YNW_PORTS", "(2 135 1918)"},
        {"YNW_PARTITIONFILE", "C:\\p.txt"}, {"YNW_PARTITION", "P1"}},
       "YHB_RUN=YJPHSV.WEBSQL\r\n", "IP.PIPE:h\r\n", true,
       {{F::Protocol1, "IP.PIPE"}, {F::Protocol2, ""}, {F::TcpipPort, "1918"}, {F::IppipePort, "1920"},
        {F::IppipePartFile, "C:\\p.txt"}, {F::IppipePartition, "P1"}, {F::IppipeTransFlag, "Y"},
        {F::SoapFlag, "Y"}, {F::HsvName, ""}}},
      {"sna_remote_with_standby",
       {{"YNW_FAMILIES", "SNA PORT:135 IP PORT:1918 IP.PIPE use:n"}, {"YHB_HUB", "*REMOTE"},
        {"YNWFC_ALIAS", "LLU"}, {"YNWFC_TPNAME", "LTP"}},
       "HSV_FTO=YES\r\n", "SNA:NET.LU.MODE.TP\r\nIP:hub\r\n\r\nIP:sb\r\nSNA:N2.L2.M2\r\n", true,
       {{F::Protocol1, "SNA"}, {F::Protocol2, "TCP/IP"}, {F::Type, "REMOTE"}, {F::SnaNetname, "NET"},
        {F::SnaLuName, "LU"}, {F::SnaLogmode, "MODE"}, {F::SnaTpName, "TP"}, {F::SnaLocalLu, "LLU"},
        {F::SnaLocalTp, "LTP"}, {F::FtoFlag, "Y"}, {F::FtoRemoteProtocol1, "TCP/IP"},
        {F::FtoRemoteProtocol2, "SNA"}, {F::FtoRemoteProtocol3, ""}, {F::FtoRemoteTcpipHost, "sb"},
        {F::FtoRemoteSnaNetname, "N2"}, {F::FtoRemoteSnaLuName, "L2"}, {F::FtoRemoteSnaLogmode, "M2"},
        {F::FtoRemoteSnaTpName, ""}}},
      {"hub_standby_mirror",
       {{"YNW_FAMILIES", "IP PORT:1918 SNA use:n IP.PIPE use:n"}},
       "HSV_FTO=yes\r\nHSV_FTO=YES\r\nWZR:MIRROR_SITE=IP:#10.0.0.2;IP.PIPE:#10.0.0.2\r\n", "IP:h\r\n", true,
       {{F::Type, "HUB"}, {F::FtoFlag, "Y"}, {F::FtoHubProtocol1, "TCP/IP"}, {F::FtoHubProtocol2, "IP.PIPE"},
        {F::FtoHubProtocol3, ""}, {F::FtoHubTcpipHost, "10.0.0.2"}, {F::FtoHubIppipeHost, "10.0.0.2"},
        {F::SnaLocalLu, ""}}},
      {"no_protocol_gives_defaults", {{"YNW_FAMILIES", "ip.pipe port:1918"}, {"HSV_NODEID", "N"}}, "", "", false,
       {{F::HsvName, "HUB_LOCALHOST"}, {F::Protocol1, "TCP/IP"}, {F::Type, "HUB"}}},
      {"missing_environment_file",
       {{"YNW_FAMILIES", "IP PORT:1918"}, {"YNW_PARTITIONFILE", "C:\\p.txt"}}, nullptr, "", false,
       {{F::IppipePartFile, "C:\\p.txt"}, {F::IppipeTransFlag, "Y"}, {F::Protocol1, "TCP/IP"}}},
      {"missing_global_site_file", {{"YNW_FAMILIES", "IP PORT:1918"}}, "", nullptr, false, {{F::Type, "HUB"}}},
  };
  // The computer name "localhost" feeds the expected default node name HUB_LOCALHOST. The service
  // is registered once, with the name and program path of kServiceTemplate's [S] section.
  platform::SetRootSetting(root.path(), "system", "computername", "localhost");
  SC_HANDLE scm = OpenSCManager(nullptr, nullptr, SC_MANAGER_ALL_ACCESS);
  ASSERT_NE(scm, nullptr);
  SC_HANDLE svc = CreateService(scm, "Varnix_HSVT", "Varnix HSV", SERVICE_ALL_ACCESS, SERVICE_WIN32_OWN_PROCESS,
                                SERVICE_DEMAND_START, SERVICE_ERROR_NORMAL, "C:\\h\\bin\\hsv.exe", nullptr, nullptr,
                                nullptr, nullptr, nullptr);
  ASSERT_NE(svc, nullptr);
  CloseServiceHandle(svc);
  CloseServiceHandle(scm);
  for (const ReaderCase& c : cases) {
    SCOPED_TRACE(c.name);
    // The key is recreated for each case so no earlier value leaks into a later one.
    RegDeleteKey(HKEY_LOCAL_MACHINE, "SOFTWARE\\Varnix\\YDR\\350\\HSV\\Environment");
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyEx(HKEY_LOCAL_MACHINE, "SOFTWARE\\Varnix\\YDR\\350\\HSV\\Environment", 0, nullptr, 0,
                             KEY_ALL_ACCESS, nullptr, &key, nullptr),
              0);
    for (const auto& [name, value] : c.registry)
      RegSetValueEx(key, name.c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()), DWORD(value.size() + 1));
    RegCloseKey(key);
    platform::DeleteFile("C:\\h\\yrsenv");
    platform::DeleteFile("C:\\h\\glb_site.txt");
    if (c.env) Lay("yrsenv", c.env);
    if (c.sites) Lay("glb_site.txt", c.sites);
    // A new object for each case, because an object reads its files when it is built.
    CHSVObject hsv("C:\\h");
    ASSERT_TRUE(hsv.HasService());
    CHsvSettings s;
    EXPECT_EQ(hsv.ReadConfiguration(&s), c.result ? TRUE : FALSE);
    for (const auto& [id, value] : c.expected) EXPECT_EQ(s.GetField(id), value) << s.ValueName(id);
  }
}

// With no registered service, ReadConfiguration still returns TRUE and resets every field, the
// stale SnaNetname included, to the defaults.
TEST_F(HsvFolder, ReaderWithoutServiceGivesTheDefaults) {
  CHSVObject hsv("C:\\h");
  ASSERT_FALSE(hsv.HasService());
  CHsvSettings s, defaults;
  s.SetField(F::SnaNetname, "stale");
  EXPECT_TRUE(hsv.ReadConfiguration(&s));
  defaults.LoadHsvDefaults();
  for (uint32_t id = 0; id < F::kFieldCount; ++id) EXPECT_EQ(s.GetField(id), defaults.GetField(id)) << id;
}

}  // namespace
