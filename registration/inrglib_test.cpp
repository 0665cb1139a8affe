// The registration library as its callers see it: loaded by name, its entries bound with
// GetProcAddress, runs on product files against private computer roots.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/clock.h"
#include "platform/environment.h"
#include "platform/library.h"
#include "platform/path.h"
#include "platform/registry.h"
#include "platform/root.h"
#include "platform/service.h"
#include "tests/support/test_root.h"
#include "registration/inrglib.h"
#include "tests/support/files.h"

namespace fs = std::filesystem;

namespace {

// One callback call as recorded; a null text is stored as an empty string.
struct Message {
  int id;
  std::string text;
  char kind, severity, level;
};
// Guards every read and write of g_messages. Both OnMessage and the fixture helpers lock it.
std::mutex g_mutex;
std::vector<Message> g_messages;

void OnMessage(int id, const char* text, char kind, char severity, char level) {
  std::lock_guard<std::mutex> lock(g_mutex);
  g_messages.push_back({id, text ? text : "", kind, severity, level});
}

// Converts through unsigned char, so bytes above 127 never reach toupper as negative values.
std::string Upper(std::string s) {
  for (char& c : s) c = char(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

// With no TESTDATA variable the relative "testdata" is used. SetUp calls this before it changes
// the current folder.
fs::path TestData() {
  const char* d = std::getenv("TESTDATA");
  return d ? fs::path(d) : fs::path("testdata");
}

// Every value under a key, as "path|name|type|data" lines, for comparing whole trees.
void Dump(HKEY root, const std::string& path, std::vector<std::string>& out) {
  // A key that cannot be opened adds nothing. Each key's values are listed before its subkeys are
  // visited, depth first, with the raw data bytes kept as they are.
  platform::RegKey key;
  if (key.Open(root, path) != ERROR_SUCCESS) return;
  std::vector<std::string> names;
  key.ValueNames(names);
  for (const std::string& n : names) {
    std::vector<BYTE> data;
    DWORD type = 0;
    key.QueryValue(n, data, &type);
    out.push_back(path + "|" + n + "|" + std::to_string(type) + "|" + std::string(data.begin(), data.end()));
  }
  std::vector<std::string> subs;
  key.SubKeyNames(subs);
  for (const std::string& s : subs) Dump(root, path + "\\" + s, out);
}

// Returns "binary|starttype|servicetype|dependencies|display". It gives "no-scm" when the manager
// cannot be opened and "missing" when the service cannot.
std::string ServiceConfig(const char* machine, const char* name, DWORD* state = nullptr) {
  SC_HANDLE scm = OpenSCManager(machine, nullptr, SC_MANAGER_ALL_ACCESS);
  if (!scm) return "no-scm";
  SC_HANDLE svc = OpenService(scm, name, SERVICE_ALL_ACCESS);
  std::string out = "missing";
  if (svc) {
    // If the configuration query fails, the result stays "missing" even though the service was
    // opened.
    std::vector<BYTE> buf(8192);
    DWORD needed = 0;
    if (QueryServiceConfig(svc, reinterpret_cast<QUERY_SERVICE_CONFIG*>(buf.data()), DWORD(buf.size()), &needed)) {
      auto* c = reinterpret_cast<QUERY_SERVICE_CONFIG*>(buf.data());
      std::string deps;
      // Walks the double-null-terminated dependency list and ends each name with ';'. A single
      // dependency X gives "X;", and none gives "".
      for (const char* p = c->lpDependencies; p && *p; p += std::strlen(p) + 1) deps += std::string(p) + ";";
      out = std::string(c->lpBinaryPathName) + "|" + std::to_string(c->dwStartType) + "|" +
            std::to_string(c->dwServiceType) + "|" + deps + "|" + c->lpDisplayName;
    }
    // The state is written only when a pointer is given and the service opened.
    if (state) {
      SERVICE_STATUS st{};
      QueryServiceStatus(svc, &st);
      *state = st.dwCurrentState;
    }
    CloseServiceHandle(svc);
  }
  CloseServiceHandle(scm);
  return out;
}

// Results are ignored, so a service that is already stopped or was never created is simply passed
// over.
void StopAndDelete(const char* name) {
  SC_HANDLE scm = OpenSCManager(nullptr, nullptr, SC_MANAGER_ALL_ACCESS);
  if (!scm) return;
  if (SC_HANDLE svc = OpenService(scm, name, SERVICE_ALL_ACCESS)) {
    SERVICE_STATUS st{};
    ControlService(svc, SERVICE_CONTROL_STOP, &st);
    DeleteService(svc);
    CloseServiceHandle(svc);
  }
  CloseServiceHandle(scm);
}

// Each test gets a private root, copies of the test data in its work folder, the library bound by
// name, and the recording callback.
class InrgLib : public ::testing::Test {
 protected:
  // Order matters. The files must exist and the folder must be current before any run, and the
  // callback can only be set once DllRunParms is bound.
  void SetUp() override {
    work = root.path() / "work";
    fs::create_directories(work);
    for (const auto& e : fs::directory_iterator(TestData())) fs::copy_file(e.path(), work / e.path().filename());
    // The test service program, where the product files look for it.
    fs::path bin = platform::DriveFolder(root.path(), 'c') / "bin";
    fs::create_directories(bin);
    // Links the testsvc program from the VX_BIN folder under drive c's bin, which is where the
    // product files' Path lines point.
    fs::create_symlink(fs::path(std::getenv("VX_BIN")) / "testsvc", bin / "testsvc");
    // Saved so TearDown can restore the starting folder.
    old = fs::current_path();
    fs::current_path(work);
    lib = LoadLibrary("INRGLIB.DLL");
    ASSERT_NE(lib, nullptr) << "libinrglib.so not found (VX_BIN)";
    run = reinterpret_cast<PFN_DllRun>(GetProcAddress(lib, "DllRun"));
    parms = reinterpret_cast<PFN_DllRunParms>(GetProcAddress(lib, "DllRunParms"));
    version = reinterpret_cast<PFN_DllVersion>(GetProcAddress(lib, "DllVersion"));
    query = reinterpret_cast<PFN_DllQueryIni>(GetProcAddress(lib, "DllQueryIni"));
    ASSERT_TRUE(run && parms && version && query);
    // The block is per thread, as SmallExportsAndPerThreadBlocks shows. This sets the callback
    // only for the test thread, which is the one that calls run.
    parms()->words[kRunParmCallback] = reinterpret_cast<uintptr_t>(&OnMessage);
    // Combines the process id with a serial counter, for example "T4242_3" for the third test of
    // process 4242. The tests expect this task text inside key and service names, so concurrent
    // processes and consecutive tests do not collide.
    task = "T" + std::to_string(getpid()) + "_" + std::to_string(++serial);
    env.emplace_back(std::make_unique<platform::ScopedEnvironmentVariable>("INRG_TASK", task));
    env.emplace_back(std::make_unique<platform::ScopedEnvironmentVariable>("INRG_ARGS", (work / "args.txt").string()));
    env.emplace_back(std::make_unique<platform::ScopedEnvironmentVariable>("INRG_EXIT_LOG", (work / "exit.log").string()));
    // Unsets these names for the duration of the test, so none of them comes in from the
    // environment the tests were started in.
    for (const char* n : {"Type", "BinPath", "EtcPath", "LogPath", "DllPath", "TablesPath", "VrxProd"})
      env.emplace_back(std::make_unique<platform::ScopedEnvironmentVariable>(n, std::nullopt));
    // g_messages is shared by all tests, so messages from an earlier test are dropped.
    Clear();
  }
  void TearDown() override {
    // The order of cleanup matters: tests list a dependent service before the one it depends on,
    // so the dependent is stopped first.
    for (const std::string& s : cleanup) StopAndDelete(s.c_str());
    // The block belongs to the thread, not to this fixture. Without this reset, these words would
    // carry over into the next test on this thread.
    if (parms) {
      RunParmsBlock* b = parms();
      b->words[kRunParmCallback] = 0;
      b->words[kRunParmStart] = 0;
      b->words[kRunParmDebug] = 0;
    }
    // Restores the folder before the environment variables are given back.
    fs::current_path(old);
    env.clear();
  }
  void Clear() {
    std::lock_guard<std::mutex> lock(g_mutex);
    g_messages.clear();
  }
  // Returns a copy taken under the lock, so callers can iterate without holding the mutex.
  std::vector<Message> Messages() {
    std::lock_guard<std::mutex> lock(g_mutex);
    return g_messages;
  }
  std::vector<int> Ids() {
    std::vector<int> ids;
    for (const Message& m : Messages()) ids.push_back(m.id);
    return ids;
  }
  int Count(int id) {
    std::vector<int> ids = Ids();
    return int(std::count(ids.begin(), ids.end(), id));
  }
  std::string All() {
    std::string out;
    for (const Message& m : Messages()) out += std::to_string(m.id) + ":" + m.text + "\n";
    return out;
  }
  std::string Text(int id) {
    for (const Message& m : Messages())
      if (m.id == id) return m.text;
    return "<none>";
  }
  void WriteFile(const std::string& name, const std::string& text) { vxtest::WriteFile(work / name, text); }
  // Captures the whole SOFTWARE subtree as lines, so two runs can be compared in a single equality
  // check.
  std::vector<std::string> Tree(HKEY root = HKEY_LOCAL_MACHINE) {
    std::vector<std::string> out;
    Dump(root, "SOFTWARE", out);
    return out;
  }
  // "<no key>" and "<no value>" are kept apart so tests can tell a missing key from a missing
  // value.
  std::string StringValue(const std::string& key, const std::string& name, HKEY root = HKEY_LOCAL_MACHINE) {
    platform::RegKey k;
    if (k.Open(root, key) != ERROR_SUCCESS) return "<no key>";
    std::string v;
    if (k.QueryString(name, v) != ERROR_SUCCESS) return "<no value>";
    return v;
  }
  bool KeyExists(const std::string& key, HKEY root = HKEY_LOCAL_MACHINE) {
    platform::RegKey k;
    return k.Open(root, key) == ERROR_SUCCESS;
  }

  vxtest::TestRoot root;
  fs::path work, old;
  HMODULE lib = nullptr;
  PFN_DllRun run = nullptr;
  PFN_DllRunParms parms = nullptr;
  PFN_DllVersion version = nullptr;
  PFN_DllQueryIni query = nullptr;
  std::string task;
  std::vector<std::string> cleanup;
  std::vector<std::unique_ptr<platform::ScopedEnvironmentVariable>> env;
  // Shared by every fixture in the process and increased once per SetUp.
  static inline int serial = 0;
};

// DllVersion returns 0 and the numbers 120 and 98160. With a text pointer it also fills in
// "120.98160", which the test frees with std::free.
TEST_F(InrgLib, SmallExportsAndPerThreadBlocks) {
  unsigned long v = 0, b = 0;
  EXPECT_EQ(version(&v, &b, nullptr), 0);
  EXPECT_EQ(v, 120u);
  EXPECT_EQ(b, 98160u);
  char* text = nullptr;
  EXPECT_EQ(version(&v, &b, &text), 0);
  EXPECT_STREQ(text, "120.98160");
  std::free(text);
  EXPECT_EQ(query(), 0);

  // Compares the whole block byte by byte to show that DllQueryIni leaves the calling thread's
  // block unchanged.
  RunParmsBlock* mine = parms();
  RunParmsBlock copy = *mine;
  EXPECT_EQ(query(), 0);
  EXPECT_EQ(std::memcmp(&copy, mine, sizeof copy), 0);

  // A thread that started after the load gets a block of its own with the defaults.
  RunParmsBlock seen{};
  RunParmsBlock* other = nullptr;
  // Reads the block inside the thread, because the pointer belongs to that thread's block.
  std::thread t([&] {
    other = parms();
    if (other) seen = *other;
  });
  t.join();
  ASSERT_NE(other, nullptr);
  EXPECT_NE(other, mine);
  EXPECT_NE(seen.words[kRunParmModule], 0u);
  EXPECT_EQ(seen.words[kRunParmCaller], 1u);
  EXPECT_STREQ(reinterpret_cast<const char*>(seen.words[kRunParmVarFile2]), "YCQ.INI");
  EXPECT_STREQ(reinterpret_cast<const char*>(seen.words[kRunParmVarFile1]), "VAR.INI");
  EXPECT_STREQ(reinterpret_cast<const char*>(seen.words[kRunParmMachine]), "");
  // The words for reserved, callback, debug, caller switch, start and NT all start at zero.
  for (int w : {1, 2, 4, 5, 6, 10}) EXPECT_EQ(seen.words[w], 0u) << w;
}

TEST_F(InrgLib, InstallWritesTheTreeDefinesAndStartsServices) {
  std::string a = "InrgA_" + task, b = "InrgB_" + task;
  // B depends on A, so B is listed first for TearDown.
  cleanup = {b, a};
  // kRunOptStart sets word 6 to 1. Word 10 becomes 1 once the run finds the NT family.
  ASSERT_EQ(run("prod", "", 0, kRunOptStart), 0) << All();
  EXPECT_EQ(parms()->words[kRunParmNT], 1u);
  EXPECT_EQ(parms()->words[kRunParmStart], 1u);

  const std::string base = "SOFTWARE\\Varnix\\YTP\\V610\\" + task;
  platform::RegKey env;
  ASSERT_EQ(env.Open(HKEY_LOCAL_MACHINE, base + "\\Environment"), ERROR_SUCCESS);
  DWORD port = 0, indented = 0;
  EXPECT_EQ(env.QueryDword("Port", port), ERROR_SUCCESS);
  EXPECT_EQ(port, 1918u);
  // An indented typed entry keeps its type.
  EXPECT_EQ(env.QueryDword("Indented", indented), ERROR_SUCCESS);
  EXPECT_EQ(indented, 7u);
  EXPECT_EQ(StringValue(base + "\\Environment", "LogDir"), "C:\\Varnix\\logs");
  std::vector<BYTE> data;
  DWORD type = 0;
  env.QueryValue("Expand", data, &type);
  EXPECT_EQ(type, REG_EXPAND_SZ);
  EXPECT_EQ(StringValue(base + "\\Configuration", "Mode"), "server");
  EXPECT_EQ(StringValue("SOFTWARE\\Varnix\\YRS_ENVPATH", "YTP"), "C:\\Varnix\\bin\\ytp.env");
  EXPECT_EQ(StringValue("SOFTWARE\\Varnix\\Environment", "Shared"), "1");
  // A line under the group that is not a value definition writes nothing.
  EXPECT_EQ(StringValue(base + "\\Environment", "NotAGroup"), "<no value>");

  // Identity values of an agent.
  const std::map<std::string, std::string> identity = {
      {"Type", "Agent"},          {"ProdDesc", "Test Product"}, {"EventSource", "YTP"},
      {"Services", b + " " + a + " "}, {"BinPath", "C:\\Varnix\\bin"}, {"DllPath", ""},
      {"LogPath", "C:\\Varnix\\logs"}, {"EtcPath", "C:\\Varnix\\etc"}, {"TablesPath", "<no value>"},
  };
  // TablesPath is not written at all, while DllPath is written as an empty string.
  for (const auto& [name, want] : identity) EXPECT_EQ(StringValue(base + "\\Configuration", name), want) << name;

  // Services: the dependency was defined first, both started, B with its start arguments.
  std::string bin = "C:\\bin";
  // Start types follow the service manager's codes: 2 automatic, 3 demand, 4 disabled. Type 16 is
  // an own-process service. B's dependency is stored in upper case. B's state is polled up to 500
  // times at 10 ms, about 5 s in all, while it reports start pending.
  DWORD stateA = 0, stateB = 0;
  EXPECT_EQ(ServiceConfig(nullptr, a.c_str(), &stateA), bin + "\\testsvc|2|16||" + a);
  EXPECT_EQ(ServiceConfig(nullptr, b.c_str(), &stateB),
            bin + "\\testsvc -script pending,running -argsfile " + (work / "args.txt").string() + " Extra|3|16|" +
                Upper(a) + ";|Second service");
  // A start returns at the service's first status; B reports start pending before running.
  for (int i = 0; i < 500 && stateB == SERVICE_START_PENDING; ++i) {
    usleep(10000);
    ServiceConfig(nullptr, b.c_str(), &stateB);
  }
  EXPECT_EQ(stateA, SERVICE_RUNNING);
  EXPECT_EQ(stateB, SERVICE_RUNNING);
  // The test service writes its argument list to this file. The name arrives as given, while each
  // start argument after it arrives in upper case.
  std::ifstream args(work / "args.txt");
  std::vector<std::string> lines;
  for (std::string l; std::getline(args, l);) lines.push_back(l);
  std::string upperArgs = Upper((work / "args.txt").string());
  EXPECT_EQ(lines, (std::vector<std::string>{b, "-SCRIPT", "PENDING,RUNNING", "-ARGSFILE", upperArgs, "EXTRA"}));

  // The steps in order, with the table's texts.
  std::vector<int> want = {20, 20, 0, 12, 0, 13, 4, 4, 100, 102, 0, 201, 203, 0, 200, 204, 4, 204, 202, 0, 210, 207, 207, 212};
  EXPECT_EQ(Ids(), want);
  std::vector<Message> m = Messages();
  // With the two leading 20s dropped, m[0] is the first phase mark (id 0), m[1] the machine line
  // (12), m[3] the file line (13), and m[13] the first 204.
  m.erase(m.begin(), m.begin() + 2);
  EXPECT_EQ(m[0].text, "");
  EXPECT_EQ(m[1].text, "Configuring machine: LOCAL");
  EXPECT_EQ(m[1].kind, 'L');
  EXPECT_EQ(m[1].severity, 'I');
  EXPECT_EQ(m[1].level, '1');
  EXPECT_EQ(m[0].kind, '*');
  EXPECT_EQ(m[0].severity, 'P');
  EXPECT_EQ(m[0].level, '1');
  EXPECT_EQ(m[3].text, "Reading configuration file: PROD.INI");
  EXPECT_EQ(m[13].text, "Service " + a + " installed on machine LOCAL.");
  EXPECT_EQ(Text(202), "Service registration complete.");
}

TEST_F(InrgLib, SecondRunChangesNothingAndUninstallRemovesIt) {
  std::string a = "InrgA_" + task, b = "InrgB_" + task;
  cleanup = {b, a};
  // An unrelated product key that the uninstall at the end must leave alone.
  platform::RegKey other;
  ASSERT_EQ(other.Create(HKEY_LOCAL_MACHINE, "SOFTWARE\\Varnix\\Other\\Configuration"), ERROR_SUCCESS);
  other.SetString("Keep", "1");
  other.Close();

  // Both runs pass "*" as the machine, so their trees and service configurations can be compared
  // directly.
  ASSERT_EQ(run("PROD.INI", "*", 0, 0), 0);
  std::vector<std::string> tree = Tree();
  std::string cfgA = ServiceConfig(nullptr, a.c_str()), cfgB = ServiceConfig(nullptr, b.c_str());
  Clear();
  ASSERT_EQ(run("PROD.INI", "*", 0, 0), 0);
  EXPECT_EQ(Tree(), tree);
  EXPECT_EQ(ServiceConfig(nullptr, a.c_str()), cfgA);
  EXPECT_EQ(ServiceConfig(nullptr, b.c_str()), cfgB);
  // None of the ids 204, 127 or 226 appears on the unchanged run; 204 is the "Service ...
  // installed" text from the first run.
  EXPECT_EQ(Count(204) + Count(127) + Count(226), 0);
  EXPECT_EQ(Count(132), 7);  // every value of the groups is up to date
  EXPECT_EQ(Text(132), "Value Port is up to date.");

  // Changed DWORD: rewritten.
  std::string text;
  {
    std::ifstream in(work / "prod.ini");
    std::stringstream ss;
    ss << in.rdbuf();
    text = ss.str();
  }
  // Replaces the first "1918", the Port value, so the next run finds a DWORD that differs from the
  // file.
  text.replace(text.find("1918"), 4, "512");
  WriteFile("prod.ini", text);
  ASSERT_EQ(run("PROD.INI", "", 0, 0), 0);
  platform::RegKey env;
  DWORD port = 0;
  env.Open(HKEY_LOCAL_MACHINE, "SOFTWARE\\Varnix\\YTP\\V610\\" + task + "\\Environment");
  env.QueryDword("Port", port);
  EXPECT_EQ(port, 512u);
  env.Close();

  Clear();
  // The uninstall flag is 1. On failure, the text of message 227 is shown.
  ASSERT_EQ(run("PROD.INI", "", 1, 0), 0) << Text(227);
  // The product's own keys go, while the unrelated Other key stays.
  EXPECT_FALSE(KeyExists("SOFTWARE\\Varnix\\YTP"));
  EXPECT_FALSE(KeyExists("SOFTWARE\\Varnix\\YRS_ENVPATH"));
  EXPECT_TRUE(KeyExists("SOFTWARE\\Varnix\\Other\\Configuration"));
  EXPECT_EQ(ServiceConfig(nullptr, a.c_str()), "missing");
  EXPECT_EQ(ServiceConfig(nullptr, b.c_str()), "missing");
  // Removal goes last defined first.
  std::vector<std::string> removed;
  for (const Message& m : Messages())
    if (m.id == 206) removed.push_back(m.text);
  EXPECT_EQ(removed, (std::vector<std::string>{"Service " + a + " removed from machine LOCAL.",
                                               "Service " + b + " removed from machine LOCAL."}));
  // Messages 101 and 103 each appear exactly once in the uninstall run.
  EXPECT_EQ(Count(101), 1);
  EXPECT_EQ(Count(103), 1);
}

TEST_F(InrgLib, IncludesRunOnceAndExitsAreCalledByName) {
  // A null machine is accepted here and still configures the computer. Message 24's text is shown
  // on failure.
  EXPECT_EQ(run("main", nullptr, 0, 0), 0) << Text(24);
  std::vector<std::string> files;
  for (const Message& m : Messages())
    if (m.id == 13) files.push_back(m.text);
  // The included OTHER.INI is read once, after MAIN.INI.
  EXPECT_EQ(files, (std::vector<std::string>{"Reading configuration file: MAIN.INI",
                                             "Reading configuration file: OTHER.INI"}));
  EXPECT_EQ(StringValue("SOFTWARE\\Varnix\\Configuration", "MainSeen"), "yes");
  EXPECT_EQ(StringValue("SOFTWARE\\Varnix\\YOT\\CurrentVersion\\Other\\Environment", "OtherSeen"), "yes");
  // A group file has no identity values of its own.
  EXPECT_FALSE(KeyExists("SOFTWARE\\Varnix\\YMN"));

  std::ifstream log(work / "exit.log");
  std::vector<std::string> calls;
  for (std::string l; std::getline(log, l);) calls.push_back(l);
  // Each line gives the entry name, then the InstallExitEntry arguments in order: uninstall 0,
  // MAIN.INI, an empty machine, and the argument text.
  EXPECT_EQ(calls, (std::vector<std::string>{"TestPre|0|MAIN.INI||a b", "TestVar|0|MAIN.INI||",
                                             "TestPost|0|MAIN.INI||YMN"}));

  // A failing PostProcess exit: result 7 after the file's registry work is done.
  WriteFile("post.ini", "[Exits]\nExitDLL=inrgtestexit\nPostProcess=TestPost fail=3\n[Global Settings]\nPostDone=1\n");
  // A failing PostProcess gives result 7, and the registry work done before it is kept.
  EXPECT_EQ(run("post", "", 0, 0), 7);
  EXPECT_EQ(StringValue("SOFTWARE\\Varnix\\Environment", "PostDone"), "1");
  // A failing PreProcess gives result 6, and nothing from the file is written.
  WriteFile("pre.ini", "[Exits]\nExitDLL=inrgtestexit\nPreProcess=TestPre fail=1\n[Global Settings]\nPreDone=1\n");
  EXPECT_EQ(run("pre", "", 0, 0), 6);
  EXPECT_EQ(StringValue("SOFTWARE\\Varnix\\Environment", "PreDone"), "<no value>");
  Clear();
  // An exit library that cannot be loaded gives 6, with the load code quoted in message 24.
  WriteFile("nolib.ini", "[Exits]\nExitDLL=nosuchexit\nVarUpdate=Entry\n");
  EXPECT_EQ(run("nolib", "", 0, 0), 6);
  EXPECT_EQ(Text(24), "DLL nosuchexit could not be loaded -- RC=126");
  // An entry missing from a loaded exit library also gives 6.
  WriteFile("noentry.ini", "[Exits]\nExitDLL=inrgtestexit\nVarUpdate=Missing\n");
  EXPECT_EQ(run("noentry", "", 0, 0), 6);
  // Without an ExitDLL line no exit is called, and the run succeeds.
  WriteFile("nodll.ini", "[Exits]\nPreProcess=TestPre fail=1\n");
  EXPECT_EQ(run("nodll", "", 0, 0), 0);
}

TEST_F(InrgLib, BadProductFilesGiveTheirMessageAndResult) {
  // Each case gives a file text, the run's expected result, and a message id that must appear at
  // least once.
  struct Case {
    const char* name;
    const char* text;  // null: no file
    int result;
    int message;
  } cases[] = {
      {"unterm", "[Global Settings\nUnterm=1\n", 0, 102},
      {"noequals", "[Global Settings]\nNoEquals\n", 0, 102},
      {"binary", "[Global Settings]\nBin=1.TYPE=REG_BINARY\nLower=1.TYPE=reg_dword\n", 0, 129},
      {"empty", "", 0, 102},
      {"missing", nullptr, 2, 21},
      {"badinc", "[Include]\nAdd=nothere\n", 2, 21},
      {"nosvc", "[Services]\nAdd=S\n[S]\nName=X\n", 5, 230},
      {"dupsvc", "[Services]\nAdd=S1\nAdd=S2\n[S1]\nName=Dup\nService=a.exe\n[S2]\nName=DUP\nService=b.exe\n", 5, 231},
      {"mismatch", "[Global Settings]\nMis=5.TYPE=REG_DWORD\n", 0, 130},
  };
  // Values stored beforehand: Mis as text, to meet a DWORD definition, and NoEquals, to see what a
  // line without '=' does to it.
  platform::RegKey g;
  ASSERT_EQ(g.Create(HKEY_LOCAL_MACHINE, "SOFTWARE\\Varnix\\Environment"), ERROR_SUCCESS);
  g.SetString("Mis", "text");
  g.SetString("NoEquals", "old");
  g.Close();
  // Each case writes its own file except "missing", whose null text leaves no file.
  for (const Case& c : cases) {
    if (c.text) WriteFile(std::string(c.name) + ".ini", c.text);
    Clear();
    EXPECT_EQ(run(c.name, "", 0, 0), c.result) << c.name;
    EXPECT_GE(Count(c.message), 1) << c.name;
  }
  // A header without its closing bracket still applies the value below it.
  EXPECT_EQ(StringValue("SOFTWARE\\Varnix\\Environment", "Unterm"), "1");
  // The stored NoEquals value is gone after the line without '='.
  EXPECT_EQ(StringValue("SOFTWARE\\Varnix\\Environment", "NoEquals"), "<no value>");
  EXPECT_EQ(StringValue("SOFTWARE\\Varnix\\Environment", "Bin"), "<no value>");
  EXPECT_EQ(StringValue("SOFTWARE\\Varnix\\Environment", "Lower"), "<no value>");
  // The type mismatch (message 130) leaves the stored text unchanged.
  EXPECT_EQ(StringValue("SOFTWARE\\Varnix\\Environment", "Mis"), "text");
  // An empty file registers under the defaults.
  EXPECT_EQ(StringValue("SOFTWARE\\Varnix\\Common\\CurrentVersion\\Primary\\Configuration", "EventSource"), "Common");
  // The definitions read before the failure are still applied.
  cleanup = {"Dup"};
  // S1's service was defined before the duplicate failed, with start 4 and its bare program name.
  // Cleanup is set only here, after the loop has created it.
  EXPECT_NE(ServiceConfig(nullptr, "Dup").find("a.exe|4|16||Dup"), std::string::npos);
}

TEST_F(InrgLib, LongStoredValuesAreUpdatedAndBlankPathsQuoted) {
  platform::RegKey g;
  ASSERT_EQ(g.Create(HKEY_LOCAL_MACHINE, "SOFTWARE\\Varnix\\Environment"), ERROR_SUCCESS);
  // A stored value of 2000 characters that must be replaced by a short one.
  g.SetString("Long", std::string(2000, 'x'));
  g.Close();
  std::string name = "InrgQ_" + task;
  cleanup = {name};
  WriteFile("q.ini", "[Global Settings]\nLong=short\n[Services]\nAdd=Q\n[Q]\nName=" + name +
                         "\nService=agent.exe -a b\nPath=C:\\Program Files\\Prod\nStart=Disabled\n");
  EXPECT_EQ(run("q", "", 0, 0), 0) << Text(126);
  EXPECT_EQ(StringValue("SOFTWARE\\Varnix\\Environment", "Long"), "short");
  // The Path containing a blank is joined with the program and quoted, with the arguments left
  // outside the quotes.
  EXPECT_EQ(ServiceConfig(nullptr, name.c_str()), "\"C:\\Program Files\\Prod\\agent.exe\" -a b|4|16||" + name);
}

TEST_F(InrgLib, MachineListsApplyToEachComputer) {
  root.AddComputer("ALPHA");
  root.AddComputer("GAMMA");
  auto alpha = HKEY(nullptr), gamma = HKEY(nullptr);
  WriteFile("m.ini", "[Identity]\nVrxProd=YML\n[Local Settings]\nSeen=1\n");
  // "@" makes the machine text name a list file. The messages then report each computer in lower
  // case, and the local computer is not configured.
  ASSERT_EQ(run("m", "@machines.txt", 0, 0), 0);
  ASSERT_EQ(RegConnectRegistry("ALPHA", HKEY_LOCAL_MACHINE, &alpha), ERROR_SUCCESS);
  ASSERT_EQ(RegConnectRegistry("GAMMA", HKEY_LOCAL_MACHINE, &gamma), ERROR_SUCCESS);
  const std::string key = "SOFTWARE\\Varnix\\YML\\CurrentVersion\\Primary\\Environment";
  EXPECT_EQ(StringValue(key, "Seen", alpha), "1");
  EXPECT_EQ(StringValue(key, "Seen", gamma), "1");
  EXPECT_EQ(StringValue(key, "Seen"), "<no key>");
  std::vector<std::string> machines;
  for (const Message& m : Messages())
    if (m.id == 12) machines.push_back(m.text);
  EXPECT_EQ(machines, (std::vector<std::string>{"Configuring machine: alpha", "Configuring machine: gamma"}));

  // An unknown computer first: reported, and the next one still configured.
  RegDeleteKey(gamma, key.c_str());
  // The gamma key is deleted before this, so only this run can have written it again. An unknown
  // first computer gives result 4 with message 122.
  WriteFile("bad.txt", "nowhere\ngamma\n");
  Clear();
  EXPECT_EQ(run("m", "@bad.txt", 0, 0), 4);
  EXPECT_EQ(Text(122), "Registration updates from file M.INI could not be processed on machine nowhere.");
  EXPECT_EQ(StringValue(key, "Seen", gamma), "1");

  // Missing or empty lists.
  Clear();
  // A missing list file fails before any computer is configured.
  EXPECT_NE(run("m", "@missing.txt", 0, 0), 0);
  EXPECT_EQ(Text(27), "MCH file missing.txt could not be found.");
  EXPECT_EQ(Count(12), 0);
  EXPECT_EQ(StringValue(key, "Seen"), "<no key>");
  // A folder in place of the list file gives message 28 instead of 27.
  fs::create_directory(work / "folder.txt");
  Clear();
  EXPECT_NE(run("m", "@folder.txt", 0, 0), 0);
  EXPECT_EQ(Text(28), "MCH file folder.txt could not be processed.");
  EXPECT_EQ(StringValue(key, "Seen"), "<no key>");
  // A list with only a comment and a blank line gives message 23 once. The run then configures the
  // local computer.
  WriteFile("empty.txt", ";only a comment\n\n");
  Clear();
  EXPECT_EQ(run("m", "@empty.txt", 0, 0), 0);
  EXPECT_EQ(Count(23), 1);
  EXPECT_EQ(StringValue(key, "Seen"), "1");
  RegCloseKey(alpha);
  RegCloseKey(gamma);
}

TEST_F(InrgLib, EachComputerGetsItsOwnServiceDefinitions) {
  root.AddComputer("ALPHA");
  root.AddComputer("GAMMA");
  std::string name = "InrgM_" + task;
  WriteFile("svc.ini", "[Services]\nAdd=S\n[S]\nName=" + name + "\nService=testsvc\nPath=C:\\bin\nStart=Demand\n");
  WriteFile("two.txt", "alpha\ngamma\n");
  // The same service name on two computers is not a duplicate: there is no 231, one 204 per
  // computer, and nothing on the local computer.
  EXPECT_EQ(run("svc", "@two.txt", 0, 0), 0) << Text(231);
  EXPECT_EQ(Count(231), 0);
  EXPECT_EQ(Count(204), 2);
  EXPECT_EQ(ServiceConfig("ALPHA", name.c_str()), "C:\\bin\\testsvc|3|16||" + name);
  EXPECT_EQ(ServiceConfig("GAMMA", name.c_str()), "C:\\bin\\testsvc|3|16||" + name);
  EXPECT_EQ(ServiceConfig(nullptr, name.c_str()), "missing");
}

TEST_F(InrgLib, ServiceFailuresMakeTheRunFail) {
  std::string name = "InrgF_" + task;
  cleanup = {name};
  WriteFile("f.ini", "[Services]\nAdd=S\n[S]\nName=" + name + "\nService=nosuchprogram.exe\nPath=C:\\bin\nStart=auto\n");
  Clear();
  // A program that cannot be found gives result 8, with messages 239 and 236.
  EXPECT_EQ(run("f", "", 0, kRunOptStart), 8);
  EXPECT_EQ(Text(239), "Service executable could not be found for service " + name + "!");
  EXPECT_EQ(Count(236), 1);

  // With the service manager's access denied, the run fails with 8 and reports 235 and 220. Access
  // is restored before the counts are checked.
  platform::SetServiceAccessDenied(nullptr, nullptr, SC_MANAGER_ALL_ACCESS);
  Clear();
  EXPECT_EQ(run("f", "", 0, 0), 8);
  platform::SetServiceAccessDenied(nullptr, nullptr, 0);
  EXPECT_EQ(Count(235), 1);
  EXPECT_EQ(Count(220), 1);

  // A service disabled on the computer stays disabled, and its start is only a warning.
  SC_HANDLE scm = OpenSCManager(nullptr, nullptr, SC_MANAGER_ALL_ACCESS);
  // Disables the service directly on the computer before the next run.
  SC_HANDLE svc = OpenService(scm, name.c_str(), SERVICE_ALL_ACCESS);
  ASSERT_NE(svc, nullptr);
  ChangeServiceConfig(svc, SERVICE_NO_CHANGE, SERVICE_DISABLED, SERVICE_NO_CHANGE, nullptr, nullptr, nullptr, nullptr,
                      nullptr, nullptr, nullptr);
  CloseServiceHandle(svc);
  CloseServiceHandle(scm);
  Clear();
  // The start is only warned about (234), and the file's auto start does not override the
  // computer's disabled setting.
  EXPECT_EQ(run("f", "", 0, kRunOptStart), 0);
  EXPECT_EQ(Count(234), 1);
  // The first 20 characters are the path up to the program name.
  EXPECT_EQ(ServiceConfig(nullptr, name.c_str()).substr(0, 20), "C:\\bin\\nosuchprogram");
  EXPECT_NE(ServiceConfig(nullptr, name.c_str()).find("|4|"), std::string::npos);
}

TEST_F(InrgLib, DependenciesAndTheDebugListing) {
  std::string a = "InrgDA_" + task, b = "InrgDB_" + task;
  cleanup = {b, a};
  // B is listed first but depends on A.
  WriteFile("d.ini", "[Services]\nAdd=B\nAdd=A\n[B]\nName=" + b + "\nService=x.exe\nPath=C:\\bin\nDepend=" + a +
                         "\n[A]\nName=" + a + "\nService=y.exe\nPath=C:\\bin\n");
  EXPECT_EQ(run("d", "", 0, kRunOptDebug), 0);
  std::vector<std::string> listing;
  for (const Message& m : Messages())
    if (m.id == 219) listing.push_back(m.text);
  std::string ua = a;
  for (char& c : ua) c = char(std::toupper(static_cast<unsigned char>(c)));
  // The debug listing shows A defined before B, because a dependency comes first.
  EXPECT_EQ(listing, (std::vector<std::string>{"DEBUG: Service (Add,Def): " + a + " - ",
                                               "DEBUG: Service (Add,Def): " + b + " - "}));
  EXPECT_EQ(ServiceConfig(nullptr, b.c_str()), "C:\\bin\\x.exe|4|16|" + ua + ";|" + b);
  // kRunOptDebug alone sets word 4 and leaves word 6 at 0.
  EXPECT_EQ(parms()->words[kRunParmDebug], 1u);
  EXPECT_EQ(parms()->words[kRunParmStart], 0u);
}

TEST_F(InrgLib, Windows95FamilyUsesTheRunServicesKey) {
  // Marks this root's computer as the 9x family.
  platform::SetRootSetting(root.path(), "system", "family", "9x");
  std::string name = "Inrg95_" + task;
  WriteFile("w.ini", "[Services]\nAdd=S\n[S]\nName=" + name +
                         "\nService=agent.exe -x\nPath=C:\\Prod\nStart=Demand\nLabel=Agent 95\n");
  // Cleared first, so the later check shows that this run did not set it.
  parms()->words[kRunParmNT] = 0;
  EXPECT_EQ(run("w", "", 0, 0), 0);
  EXPECT_EQ(parms()->words[kRunParmNT], 0u);
  EXPECT_EQ(Count(205), 1);
  // The command is the starter program in the service's Path, then the quoted program path, its
  // arguments, and -NOAUTO. The Label goes under Install\Services.
  EXPECT_EQ(StringValue("Software\\Microsoft\\Windows\\CurrentVersion\\RunServices", name),
            "\"C:\\Prod\\ycqstart95.exe\" \"C:\\Prod\\agent.exe\" -x -NOAUTO");
  EXPECT_EQ(StringValue("Software\\Varnix\\Install\\Services", name), "Agent 95");
  Clear();
  EXPECT_EQ(run("w", "", 1, 0), 0);
  EXPECT_EQ(StringValue("Software\\Microsoft\\Windows\\CurrentVersion\\RunServices", name), "<no value>");
  EXPECT_EQ(StringValue("Software\\Varnix\\Install\\Services", name), "<no value>");
  // A service that is not registered needs no removal.
  Clear();
  // Uninstalling a service that is not registered gives no 227.
  EXPECT_EQ(run("w", "", 1, 0), 0);
  EXPECT_EQ(Count(227), 0);
}

TEST_F(InrgLib, OptionBitsAndMessageModule) {
  WriteFile("o.ini", "[Global Settings]\nOpt=1\n");
  RunParmsBlock* b = parms();
  // Nonzero options set words 4 and 6 and clear word 5, because kRunOptCallerSwitch is not among
  // them.
  b->words[kRunParmCallerSwitch] = 1;
  EXPECT_EQ(run("o", "", 0, kRunOptDebug | kRunOptStart), 0);
  EXPECT_EQ(b->words[kRunParmDebug], 1u);
  EXPECT_EQ(b->words[kRunParmStart], 1u);
  EXPECT_EQ(b->words[kRunParmCallerSwitch], 0u);
  b->words[kRunParmCallerSwitch] = 1;
  EXPECT_EQ(run("o", "", 0, 0), 0);
  // Options 0 keep the block's switch words as they were.
  EXPECT_EQ(b->words[kRunParmCallerSwitch], 1u);

  // Texts come from the module of word 0: one without the rows answers "Load string error!".
  uintptr_t module = b->words[kRunParmModule];
  // Any address inside this test program serves as a module without the message rows.
  b->words[kRunParmModule] = reinterpret_cast<uintptr_t>(&OnMessage);
  Clear();
  EXPECT_EQ(run("o", "", 0, 0), 0);
  // Restored before any assertion, so a failure cannot leave the block pointing at the wrong
  // module.
  b->words[kRunParmModule] = module;
  std::vector<Message> m = Messages();
  ASSERT_FALSE(m.empty());
  for (const Message& x : m) {
    // Phase marks (id 0) are skipped; every other message carries the error text.
    if (x.id == 0) continue;
    EXPECT_EQ(x.text, "Load string error!");
    EXPECT_EQ(x.severity, 'E');
    EXPECT_EQ(x.level, '0');
  }
}

TEST_F(InrgLib, NoCallbackStillWorks) {
  parms()->words[kRunParmCallback] = 0;
  WriteFile("n.ini", "[Global Settings]\nQuiet=1\n");
  EXPECT_EQ(run("n", "", 0, 0), 0);
  // With word 2 at 0 nothing is recorded, yet the value is still written.
  EXPECT_TRUE(Messages().empty());
  EXPECT_EQ(StringValue("SOFTWARE\\Varnix\\Environment", "Quiet"), "1");
}

// A value whose expansion stops at its bound still holds its marked names: it is reported
// as an error and not written, and the file's other values are.
TEST_F(InrgLib, ValuesThatCannotBeExpandedAreReportedAndNotWritten) {
  // Each expansion of INRG_LOOP yields its own marked name again, while INRG_GROW doubles its
  // marked names each time.
  platform::ScopedEnvironmentVariable loop("INRG_LOOP", "x@INRG_LOOP@");
  platform::ScopedEnvironmentVariable grow("INRG_GROW", "@INRG_GROW@@INRG_GROW@");
  // Typed also takes its type text from INRG_LOOP, and Plain must still be written.
  WriteFile("x.ini", "[Global Settings]\nLooped=@INRG_LOOP@\nGrown=@INRG_GROW@\nTyped=1.TYPE=@INRG_LOOP@\nPlain=ok\n");
  EXPECT_EQ(run("x", "", 0, 0), 0);
  // Message 9 appears once for each of Looped, Grown and Typed.
  EXPECT_EQ(Count(9), 3) << All();
  EXPECT_NE(All().find("9:Value Looped could not be expanded."), std::string::npos) << All();
  for (const char* name : {"Looped", "Grown", "Typed"})
    EXPECT_EQ(StringValue("SOFTWARE\\Varnix\\Environment", name), "<no value>") << name;
  EXPECT_EQ(StringValue("SOFTWARE\\Varnix\\Environment", "Plain"), "ok");

  // A service definition with such a text defines no service: the file's definitions fail.
  struct Case {
    const char* file;
    const char* section;
  } cases[] = {{"sname", "Name=@INRG_LOOP@\nService=testsvc\n"}, {"slabel", "Name=InrgLabelled\nService=testsvc\nLabel=@INRG_GROW@\n"}};
  // One case puts the text in the service name, the other in its label.
  for (const Case& c : cases) {
    WriteFile(std::string(c.file) + ".ini", std::string("[Services]\nAdd=S\n[S]\n") + c.section + "Path=C:\\bin\n");
    Clear();
    // Result 5, with message 222 once.
    EXPECT_EQ(run(c.file, "", 0, 0), 5) << c.file;
    EXPECT_EQ(Text(9), "Service definition S could not be expanded.") << c.file << All();
    EXPECT_EQ(Count(222), 1) << c.file;
  }
  // No service exists under the raw name or under a partly expanded one.
  EXPECT_EQ(ServiceConfig(nullptr, "@INRG_LOOP@"), "missing");
  EXPECT_EQ(ServiceConfig(nullptr, "x@INRG_LOOP@"), "missing");
  EXPECT_EQ(ServiceConfig(nullptr, "InrgLabelled"), "missing");
}

// Included names come from the file: one that climbs out of the current folder or names a
// host path is refused at its turn; a full Windows path (as the database-agent exit writes
// them) still includes its file.
TEST_F(InrgLib, IncludedNamesThatLeaveTheirFoldersAreRefused) {
  // outside.ini sits in the root, one level above the work folder.
  std::ofstream(root.path() / "outside.ini") << "[Global Settings]\nLeaked=1\n";
  // A file under drive c's folder, reachable by the full Windows path C:\inc\full.ini.
  fs::path full = platform::DriveFolder(root.path(), 'c') / "inc" / "full.ini";
  fs::create_directories(full.parent_path());
  std::ofstream(full) << "[Global Settings]\nFull=1\n";
  struct Case {
    const char* name;
    std::string add;
  } cases[] = {
      {"parent", "..\\outside.ini"},
      {"parentslash", "sub/../../outside.ini"},
      {"native", (root.path() / "outside.ini").string()},
  };
  for (const Case& c : cases) {
    WriteFile(std::string(c.name) + ".ini", "[Include]\nAdd=" + c.add + "\n[Global Settings]\nOwn=1\n");
    Clear();
    EXPECT_EQ(run(c.name, "", 0, 0), 2) << c.name;
    // The refused name is reported in upper case.
    EXPECT_EQ(Text(21), "INI file " + Upper(c.add) + " could not be processed.") << c.name;
    EXPECT_EQ(StringValue("SOFTWARE\\Varnix\\Environment", "Leaked"), "<no value>") << c.name;
    // The file's own value is still written after its include is refused.
    EXPECT_EQ(StringValue("SOFTWARE\\Varnix\\Environment", "Own"), "1") << c.name;
  }
  // A full Windows path is accepted and includes its file.
  WriteFile("full.ini", "[Include]\nAdd=C:\\inc\\full.ini\n");
  EXPECT_EQ(run("full", "", 0, 0), 0) << All();
  EXPECT_EQ(StringValue("SOFTWARE\\Varnix\\Environment", "Full"), "1");
}

}  // namespace
