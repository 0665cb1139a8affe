// The agent's environment writer and reader on byte-exact fixtures: ycq.ini, the working
// copy, the global-site files, and the record read back from the registry and the file.
#include <gtest/gtest.h>

#include <filesystem>

#include "platform/root.h"
#include "svcdesk/components/agent_object.h"
#include "svcdesk/core/current_dir.h"
#include "tests/support/files.h"
#include "tests/support/registry.h"
#include "tests/support/test_root.h"

namespace {

namespace fs = std::filesystem;
using F = CConnectionSettings;

// The key the fixture's registry strings go under, which the reader consults before the
// environment file.
constexpr const char* kEnvKey = "SOFTWARE\\Varnix\\YOE\\350\\Primary\\Environment";
// ycq.ini starts with this text, and the writer's lines must follow it unchanged.
constexpr const char* kInstallInfo = "[InstallInfo]\r\nTYPE=AGENT\r\n";

// Each test gets a fresh root with C:\dir holding the writer template as yoe.ini and a fresh
// ycq.ini.
class AgentEnv : public ::testing::Test {
 protected:
  AgentEnv() {
    platform::SetRootSetting(root.path(), "system", "computername", "myhost");
    dir = root.Drive() / "dir";
    fs::create_directories(dir);
    fs::copy_file(vxtest::TestData("writer_template.ini"), dir / "yoe.ini");
    vxtest::WriteFile(dir / "ycq.ini", kInstallInfo);
    // The writer's relative names (ycq.ini, glb_site.txt, temp.ini) then land in dir.
    SetCurrentDirectoryPath("C:\\dir");
  }
  // Raw bytes. The expectations show each "\n" the writer writes arriving as "\r\n".
  std::string Read(const char* name) const { return vxtest::ReadFile(dir / name); }
  // Sets only the listed fields. Every other field keeps its value from a default-constructed
  // record.
  static F Record(std::initializer_list<std::pair<uint32_t, const char*>> fields) {
    F s;
    for (const auto& [id, value] : fields) s.SetField(id, value);
    return s;
  }

  vxtest::TestRoot root;
  CCurrentDirectoryGuard back;
  fs::path dir;
};

TEST_F(AgentEnv, PipeOnlyWritesItsListsAndTheWorkCopy) {
  CAgentObject agent("C:\\dir\\yoe.ini");
  F s = Record({{F::Protocol1, "IP.PIPE"}, {F::IppipeHost, "10.1.2.3"}, {F::IppipePort, "1918"}, {F::TcpipHost, "MYHOST"}});
  ASSERT_TRUE(agent.WriteEnvFromSettings("temp.ini", s));
  // IP.PIPE gives "IP.PIPE PORT:1918" and both unused protocols gain "use:n". HOSTNAME still comes
  // from the TCP/IP host.
  EXPECT_EQ(Read("ycq.ini"), std::string(kInstallInfo) + "HOSTNAME=MYHOST\r\nProtocol=IP.PIPE PORT:1918 IP use:n SNA use:n\r\n");
  EXPECT_EQ(Read("temp.ini"), vxtest::ReadFile(vxtest::TestData("writer_pipe_temp.ini")));
  // Without a secondary server, the single entry goes into the agent's site file. glb_site.txt had
  // no old file, so it holds just that entry.
  EXPECT_EQ(Read("glb_YOE.txt"), "IP.PIPE:#10.1.2.3\r\n");
  EXPECT_EQ(Read("glb_site.txt"), "IP.PIPE:#10.1.2.3\r\n");
}

TEST_F(AgentEnv, TcpipPoolsSnaAndASecondaryServer) {
  CAgentObject agent("C:\\dir\\yoe.ini");
  // FtoProtocol1 is lower case. The secondary list matches it without regard to case, which yields
  // the ";IP:hub2" part.
  F s = Record({{F::Protocol1, "TCP/IP"}, {F::TcpipHost, "hub1"}, {F::TcpipPort, "1918 20000-20100"},
                {F::Protocol2, "SNA"}, {F::SnaNetname, "NET"}, {F::SnaLuName, "LU"}, {F::SnaLogmode, "VRXVXDCS"},
                {F::SnaTpName, "SNASOCKETS"}, {F::SnaLocalLu, "LOC"}, {F::FtoFlag, "Y"}, {F::FtoProtocol1, "tcp/ip"},
                {F::FtoTcpipHost, "hub2"}});
  vxtest::WriteFile(dir / "glb_site.txt", "IP:#1.2.3.4\r\nSNA:A.B.C.D\r\n");
  ASSERT_TRUE(agent.WriteEnvFromSettings("temp.ini", s));
  EXPECT_EQ(Read("ycq.ini"),
            std::string(kInstallInfo) + "HOSTNAME=hub1\r\nProtocol=IP PORT:1918 POOL:20000-20100 SNA PORT:135 IP.PIPE use:n\r\n");
  EXPECT_EQ(Read("temp.ini"), vxtest::ReadFile(vxtest::TestData("writer_sna_temp.ini")));
  // A secondary server leaves the agent's site file empty.
  EXPECT_EQ(Read("glb_YOE.txt"), "") << "left empty with a secondary server";
  // The primary list has two entries, so the old IP and SNA lines are replaced outright.
  EXPECT_EQ(Read("glb_site.txt"), "IP:hub1\r\nSNA:NET.LU.VRXVXDCS.SNASOCKETS\r\n");

  // The environment file as the regeneration leaves it gives the same record back.
  vxtest::WriteFile(dir / "YOEENV",
                    "*VX_HSVLIST=stale\r\nYNW_FAMILIES=IP PORT:1918 POOL:20000-20100 SNA PORT:135 IP.PIPE use:n\r\n"
                    "YNWFC_ALIAS=LOC\r\nVX_HSVLIST=IP:hub1;SNA:NET.LU.VRXVXDCS.SNASOCKETS;IP:hub2\r\n");
  F back;
  ASSERT_TRUE(agent.ReadEnvIntoSettings(back));
  for (uint32_t id : {F::Protocol1, F::Protocol2, F::TcpipHost, F::TcpipPort, F::SnaNetname, F::SnaLuName,
                      F::SnaLogmode, F::SnaTpName, F::SnaLocalLu, F::FtoFlag, F::FtoTcpipHost})
    EXPECT_EQ(back.GetField(id), s.GetField(id)) << s.ValueName(id);
  // The read-back protocol takes the constant's own case, not the "tcp/ip" that was written.
  EXPECT_EQ(back.GetField(F::FtoProtocol1), "TCP/IP");
  EXPECT_EQ(back.GetField(F::Case), "M");
  // IP.PIPE is absent, so the firewall flag stays "N".
  EXPECT_EQ(back.GetField(F::IppipeFirewallFlag), "N");
}

TEST_F(AgentEnv, PartitionLinesFollowFirewallTranslationAndProduct) {
  struct {
    const char* name;
    const char* product;
    const char* translation;
    // The expectations for each case: whether the partition line and the partition-file line
    // appear.
    bool partition, partitionFile;
  } cases[] = {{"FirewallOnly", "YOE", "N", false, false},
               {"TranslationOtherProduct", "YOE", "Y", true, false},
               {"TranslationPartitionFileProduct", "YXE", "Y", true, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case varies only the VrxProd line of the agent's ini.
    vxtest::WriteFile(dir / "agent.ini", std::string("[Identity]\r\nVrxTask=Primary\r\nVrxProd=") + c.product +
                                             "\r\nVrxVers=350\r\n[Local Settings]\r\nYNW_FAMILIES=@Protocol@\r\n");
    CAgentObject agent("C:\\dir\\agent.ini");
    F s = Record({{F::Protocol1, "IP.PIPE"}, {F::IppipeHost, "h"}, {F::IppipePort, "1918"},
                  {F::IppipeFirewallFlag, "y"}, {F::IppipeTranslationFlag, c.translation},
                  {F::IppipePartition, "PART"}, {F::IppipePartitionFile, "C:\\dir\\p.txt"}});
    ASSERT_TRUE(agent.WriteEnvFromSettings("temp.ini", s));
    std::string work = Read("temp.ini");
    EXPECT_EQ(work.find("YNW_PARTITION=PART\r\n") != std::string::npos, c.partition) << work;
    EXPECT_EQ(work.find("YNW_PARTITIONFILE=C:\\dir\\p.txt\r\n") != std::string::npos, c.partitionFile) << work;
  }
}

TEST_F(AgentEnv, WebEntryLeadsTheProtocolList) {
  vxtest::WriteFile(dir / "agent.ini",
                    "[Identity]\r\nVrxTask=Primary\r\nVrxProd=YOE\r\nVrxVers=350\r\n[HTTP]\r\nHTTP:1920\r\n");
  CAgentObject agent("C:\\dir\\agent.ini");
  F s = Record({{F::Protocol1, "IP.PIPE"}, {F::IppipeHost, "h"}, {F::IppipePort, "1918"}, {F::Protocol2, "TCP/IP"},
                {F::TcpipHost, "h"}, {F::TcpipPort, "1918"}});
  ASSERT_TRUE(agent.WriteEnvFromSettings("temp.ini", s));
  // The web entry leads, IP.PIPE and IP follow in slot order, and only SNA is switched off.
  EXPECT_NE(Read("ycq.ini").find("Protocol=HTTP:1920 IP.PIPE PORT:1918 IP PORT:1918 SNA use:n\r\n"), std::string::npos);
}

TEST_F(AgentEnv, WriterFailsWhenItsFilesCannotBeMade) {
  CAgentObject agent("C:\\dir\\yoe.ini");
  F s = Record({{F::Protocol1, "IP.PIPE"}, {F::IppipeHost, "h"}, {F::IppipePort, "1918"}});
  // A directory in place of the agent's site file makes step 9 fail after the other files are
  // written.
  fs::create_directory(dir / "glb_YOE.txt");
  EXPECT_FALSE(agent.WriteEnvFromSettings("temp.ini", s));
  fs::remove(dir / "ycq.ini");
  // A directory at ycq.ini makes step 5 fail before the working copy is touched.
  fs::create_directory(dir / "ycq.ini");
  EXPECT_FALSE(agent.WriteEnvFromSettings("temp.ini", s));
}

struct SiteMerge {
  const char* name;
  const char* old;  // nullptr: no file
  const char* entry;
  const char* result;
};

// Each case starts from an old glb_site.txt, or none, and merges one entry string into it.
const SiteMerge kSiteMerges[] = {
    {"IpKeepsTheOldSna", "IP:#1.2.3.4\r\nSNA:A.B.C.D\r\n", "IP:#5.6.7.8", "IP:#5.6.7.8\r\nSNA:A.B.C.D\r\n"},
    {"PipeReplacesEverything", "IP:#1.2.3.4\r\nSNA:A.B.C.D\r\n", "IP.PIPE:#9.9.9.9", "IP.PIPE:#9.9.9.9\r\n"},
    {"TwoEntriesTwoLines", "IP:#1.2.3.4\r\nSNA:A.B.C.D\r\n", "IP:#5.6.7.8;SNA:X.Y.Z.W", "IP:#5.6.7.8\r\nSNA:X.Y.Z.W\r\n"},
    {"SnaKeepsTheOldIp", "IP:#1.2.3.4\r\nSNA:A.B.C.D\r\n", "SNA:X.Y.Z.W", "SNA:X.Y.Z.W\r\nIP:#1.2.3.4\r\n"},
    {"NoOldFile", nullptr, "IP:#5.6.7.8", "IP:#5.6.7.8\r\n"},
};

// Reuses AgentEnv's setup for each merge case.
class GlobalSiteMerge : public AgentEnv, public ::testing::WithParamInterface<SiteMerge> {};

TEST_P(GlobalSiteMerge, KeepsOneLineOfTheOtherKind) {
  const SiteMerge& c = GetParam();
  if (c.old) vxtest::WriteFile(dir / "glb_site.txt", c.old);
  CAgentObject agent("C:\\dir\\yoe.ini");
  ASSERT_TRUE(agent.WriteGlobalSiteFile(c.entry));
  EXPECT_EQ(Read("glb_site.txt"), c.result);
}

INSTANTIATE_TEST_SUITE_P(Agent, GlobalSiteMerge, ::testing::ValuesIn(kSiteMerges),
                         [](const auto& info) { return std::string(info.param.name); });

// Order matters here: no file, then a file with every protocol off, then the registry and the file
// together.
TEST_F(AgentEnv, ReaderTakesTheRegistryAndTheFileInTheirOrder) {
  CAgentObject agent("C:\\dir\\yoe.ini");
  F s;
  EXPECT_FALSE(agent.ReadEnvIntoSettings(s)) << "no environment file";

  // Only "use:n" tokens: no protocol, the product defaults.
  vxtest::WriteFile(dir / "YOEENV", "YNW_FAMILIES=IP use:n SNA use:n IP.PIPE use:n\r\n");
  EXPECT_FALSE(agent.ReadEnvIntoSettings(s));
  F defaults;
  defaults.LoadProductDefaults("YOE");
  // Every field is compared with fresh product defaults, so nothing read before the failure leaks
  // into the record.
  for (uint32_t id = 0; id < F::kFieldCount; ++id) EXPECT_EQ(s.GetField(id), defaults.GetField(id)) << s.ValueName(id);

  // The registry's family list wins over the file's; the file's server list wins.
  ASSERT_TRUE(vxtest::SetRegistryStrings(kEnvKey, {{"YNW_FAMILIES", "IP.PIPE PORT:1918"}, {"VX_HSVLIST", "IP:#9.9.9.9"}}));
  vxtest::WriteFile(dir / "YOEENV",
                    "YNW_FAMILIES=IP PORT:7777 SNA use:n\r\nVX_HSVLIST=IP.PIPE:#1.1.1.1;IP.PIPE:backup\r\n");
  ASSERT_TRUE(agent.ReadEnvIntoSettings(s));
  EXPECT_EQ(s.GetField(F::Protocol1), "IP.PIPE");
  EXPECT_EQ(s.GetField(F::Protocol2), "");
  EXPECT_EQ(s.GetField(F::IppipePort), "1918");
  EXPECT_EQ(s.GetField(F::IppipeHost), "1.1.1.1");
  // IP.PIPE is the only protocol, so the firewall flag is "Y".
  EXPECT_EQ(s.GetField(F::IppipeFirewallFlag), "Y");
  EXPECT_EQ(s.GetField(F::IppipeTranslationFlag), "N");
  EXPECT_EQ(s.GetField(F::FtoFlag), "Y");
  EXPECT_EQ(s.GetField(F::FtoProtocol1), "IP.PIPE");
  // The second entry follows the single primary one, so it becomes the secondary IP.PIPE host.
  EXPECT_EQ(s.GetField(F::FtoIppipeHost), "backup");
}

TEST(AgentPortList, BlankSeparatedPortsAndPools) {
  struct {
    const char* text;
    const char* list;
  } cases[] = {{"1918", " PORT:1918"},
               {"  1918   6014-6023 ", " PORT:1918 POOL:6014-6023"},
               {"6014-6023", " POOL:6014-6023"},
               {"", ""}};
  // A lone number becomes PORT and a range becomes POOL. Extra blanks vanish, each token gets a
  // leading blank, and empty text stays empty.
  for (const auto& c : cases) EXPECT_EQ(CAgentObject::BuildPortList(c.text), c.list) << c.text;
}

}  // namespace
