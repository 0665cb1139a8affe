// The browser client and its launch page: the template's sections, the release rules, the
// page list, the applet parameters read and rewritten, the cache lines from the jar states,
// the parameter and .inf files, and the factory's client objects.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>

#include "platform/fault_env.h"
#include "platform/root.h"
#include "platform/winsock.h"
#include "svcdesk/components/brw_html_obj.h"
#include "svcdesk/components/client_object.h"
#include "svcdesk/components/java_parameter_file.h"
#include "svcdesk/core/component_list.h"
#include "svcdesk/core/current_dir.h"
#include "tests/support/files.h"
#include "tests/support/test_root.h"

namespace {

namespace fs = std::filesystem;

// The HTML section text goes between [HTML File] and [Java Parameter File] as given, so callers
// end it with CRLF. The parameter file sits in another folder, which makes its re-rooting visible.
std::string Template(const std::string& release, const std::string& htmlSection) {
  // Without YcqVers= the release is VrxVers=; an empty release has neither.
  return "[Identity]\r\nVrxTask=YXN\r\nVrxProd=YXN\r\n" +
         (release.empty() ? std::string() : "VrxVers=350\r\nYcqVers=" + release + "\r\n") + "\r\n[HTML File]\r\n" + htmlSection +
         "[Java Parameter File]\r\nC:\\elsewhere\\yxn.txt\r\n\r\n[Launch Application]\r\nC:\\BRW\\start.bat\r\n";
}

class BrowserClient : public ::testing::Test {
 protected:
  // Each test gets a BRW folder with a classes subfolder and fresh copies of the launch page and
  // the parameter file from the test data.
  BrowserClient() {
    platform::SetRootSetting(root.path(), "system", "computername", "myhost");
    dir = root.Drive() / "BRW";
    fs::create_directories(dir / "classes");
    fs::copy_file(vxtest::TestData("portal/launch.html"), dir / "launch.html");
    fs::copy_file(vxtest::TestData("portal/yxn.txt"), dir / "yxn.txt");
  }
  void Write(const std::string& name, const std::string& text) { vxtest::WriteFile(dir / name, text); }
  std::string Read(const std::string& name) const { return vxtest::ReadFile(dir / name); }
  // Writes the template before constructing, because the constructor loads it at once. By default
  // the page path lies in another folder so that re-rooting shows.
  std::unique_ptr<CClientObject> Client(const std::string& release = "V195",
                                        const std::string& html = "C:\\old\\dir\\launch.html\r\n\r\n") {
    Write("yxnapp.ini", Template(release, html));
    return std::make_unique<CClientObject>("C:\\BRW\\yxnapp.ini");
  }
  // Uses the same buffer size and call as Load, so the expected host for older releases is
  // whatever the computer reports.
  static std::string HostName() {
    char host[260] = {};
    platform::gethostname(host, sizeof host);
    return host;
  }

  vxtest::TestRoot root;
  CCurrentDirectoryGuard back;
  fs::path dir;
};

// Release 195 is the first for which the host is "localhost". 180 and an empty release, which
// gives -1, keep the computer's name, while every path and applet value is the same in all three
// rows.
TEST_F(BrowserClient, LoadByRelease) {
  struct Row {
    const char* name;
    const char* release;
    int number;
    bool localHost;
  } rows[] = {
      {"V180 names this computer", "V180", 180, false},
      {"V195 names localhost", "V195", 195, true},
      {"an empty release is -1", "", -1, false},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    auto client = Client(r.release);
    EXPECT_EQ(client->GetReleaseNumber(), r.number);
    EXPECT_EQ(client->GetServerHost(), r.localHost ? "localhost" : HostName());
    EXPECT_EQ(client->GetHtmlPagePath(), "C:\\BRW\\launch.html");  // re-rooted into the install folder
    EXPECT_EQ(client->GetEnvFilePath(), "C:\\BRW\\launch.html");
    EXPECT_EQ(client->GetInstallDir(), "C:\\BRW");
    EXPECT_EQ(client->GetParameterFilePath(), "C:\\BRW\\yxn.txt");
    EXPECT_EQ(client->GetLaunchApplication(), "C:\\BRW\\start.bat");
    EXPECT_EQ(client->GetLaunchUrl(), "http://localhost:1920///vpq/client");
    // The page's applet parameters give the port, the proxy and the trace file.
    EXPECT_EQ(client->GetServerPort(), "15001");
    EXPECT_EQ(client->GetProxyHost(), "gate");
    EXPECT_EQ(client->GetTraceLogName(), "C:\\logs\\brw.log");
  }
}

TEST_F(BrowserClient, PageListKeepsOneEntryPerPageMostRecentFirst) {
  auto client = Client("V195", "C:\\a\\launch.html\r\nnotes.txt\r\nsecond.html\r\nthird.htm\r\n[Next]\r\nlater.html\r\n");
  CStringArray pages;
  client->GetHtmlPages(pages);
  ASSERT_EQ(pages.GetSize(), 3);  // only ".htm" entries, up to the next section
  EXPECT_EQ(pages[2], "C:\\BRW\\third.htm");
  // The different case still matches the third entry, which moves to the front as [third, launch,
  // second].
  client->SetHtmlPage("c:\\brw\\THIRD.htm");
  pages.RemoveAll();
  client->GetHtmlPages(pages);
  ASSERT_EQ(pages.GetSize(), 3);
  EXPECT_EQ(pages[0], "C:\\BRW\\third.htm");
  EXPECT_EQ(pages[1], "C:\\BRW\\launch.html");
  // new.html is unknown, so it is appended, giving four entries with new.html last.
  client->AddHtmlPage("C:\\BRW\\new.html", FALSE);
  client->AddHtmlPage("C:\\BRW\\launch.html", FALSE);  // known, not to the front: unchanged
  pages.RemoveAll();
  client->GetHtmlPages(pages);
  ASSERT_EQ(pages.GetSize(), 4);
  EXPECT_EQ(pages[1], "C:\\BRW\\launch.html");
  EXPECT_EQ(pages[3], "C:\\BRW\\new.html");
}

// The section holds only an empty line, so the list is empty, yet SetHtmlPage still builds a page
// object that has no parameters and gives an empty port.
TEST_F(BrowserClient, EmptyHtmlSectionGivesNoPage) {
  auto client = Client("V195", "\r\n");
  EXPECT_EQ(client->GetHtmlPagePath(), "");
  ASSERT_NE(client->GetPageObject(), nullptr);
  CStringArray names, values;
  client->GetPageObject()->GetPageParameters(names, values);
  EXPECT_EQ(names.GetSize(), 0);
  EXPECT_EQ(client->GetServerPort(), "");
}

// The expected text's own comments state which line is kept, rewritten, dropped or added; the new
// filter value must come back escaped as HTML entities.
TEST_F(BrowserClient, ParamLinesRewrittenKeptAndDropped) {
  auto client = Client();
  CBRWHTMLObj& page = *client->GetPageObject();
  CStringArray names, values;
  for (auto [n, v] : {std::pair{"http.proxyHost", "proxy2"}, {"ynb.trace.filter", "ALL \"quoted\" <b> & c"}}) {
    names.Add(n);
    values.Add(v);
  }
  page.SetPageParameters(names, values);
  page.WriteParamLines();
  EXPECT_EQ(Read("launch.html"),
            "<HTML>\r\n<BODY>\r\n<APPLET CODE=\"vpq.Client\" WIDTH=100%>\r\n"
            "<PARAM NAME = \"http.proxyHost\" VALUE=\"proxy2\">\r\n"      // head kept, VALUE= without blanks
            "<PARAM NAME=\"ORBagentPort\" VALUE=\"15001\">\r\n"           // neither list knows it: kept
            "<PARAM NAME=\"ynb.trace.file\" VALUE=\"C:\\logs\\brw.log\">\r\n"
            // ynb.trace.level: the parameter file knows it and it is not in use: gone
            "<PARAM NAME=\"custom.kept\" VALUE=\"yes\">\r\n"
            "<PARAM NAME=CACHE_ARCHIVE VALUE=\"aaa.jar, bbb.jar\">\r\n<PARAM NAME=CACHE_VERSION VALUE=\"1.0, 1.1\">\r\n"
            "<PARAM NAME=\"ynb.trace.filter\" VALUE=\"ALL &quot;quoted&quot; &lt;b&gt; &amp; c\">\r\n"
            "</APPLET>\r\n</BODY>\r\n</HTML>\r\n");
  // The rewrite must not leave its temporary file in the folder.
  EXPECT_FALSE(fs::exists(dir / "tmphtm.txt"));
  // Read back, the escaped value is the typed one.
  CBRWHTMLObj again(client.get(), "C:\\BRW\\launch.html");
  EXPECT_EQ(again.GetParamValue("YNB.TRACE.FILTER"), "ALL \"quoted\" <b> & c");
  EXPECT_EQ(again.GetParamValue("missing"), "");
}

// Jar names match without case, since "CCC" selects ccc.inf. aaa is not in either list and stays
// as it was in the page.
TEST_F(BrowserClient, CacheLinesFollowTheJarStates) {
  Write("classes/aaa.inf", "* descriptor\r\naaa.jar 1.5\r\n");
  Write("classes/bbb.inf", "bbb.jar 2.2\r\n");
  Write("classes/ccc.inf", "ccc.jar 2.0\r\n");
  Write("classes/ddd.inf", "ddd.jar 9.9\r\n");
  auto client = Client("V195");
  CStringArray in, out;
  in.Add("CCC");
  out.Add("bbb");
  // ddd stays unset: its entry is neither added nor removed.
  EXPECT_TRUE(client->AddProductJar(in, out));
  std::string page = Read("launch.html");
  EXPECT_NE(page.find("<PARAM NAME=CACHE_ARCHIVE VALUE=\"aaa.jar, ccc.jar\">\r\n"), std::string::npos) << page;
  // aaa's version comes from its .inf file; bbb's entry goes, ccc's version is added at the end.
  EXPECT_NE(page.find("<PARAM NAME=CACHE_VERSION VALUE=\"1.5, 2.0\">\r\n"), std::string::npos) << page;

  in.RemoveAll();
  out.RemoveAll();
  out.Add("aaa");
  out.Add("ccc");
  // Built from the same template without rewriting it, this object reads the page the first step
  // wrote. Turning off both listed jars leaves both cache lines empty.
  auto second = std::make_unique<CClientObject>("C:\\BRW\\yxnapp.ini");
  EXPECT_TRUE(second->AddProductJar(in, out));
  page = Read("launch.html");
  EXPECT_NE(page.find("<PARAM NAME=CACHE_ARCHIVE VALUE=\"\">\r\n"), std::string::npos) << page;
  EXPECT_NE(page.find("<PARAM NAME=CACHE_VERSION VALUE=\"\">\r\n"), std::string::npos) << page;
  EXPECT_FALSE(fs::exists(dir / "tmphtm.txt"));
}

// At V189 the single jar comes from the jar file itself, with no .inf path. From V190 the list
// comes from the .inf files instead, so aaa replaces ae.
TEST_F(BrowserClient, OlderReleasesListTheKnownJar) {
  Write("classes/ae.jar", "jar");
  Write("classes/aaa.inf", "aaa.jar 1.5\r\n");
  auto client = Client("V189");
  CBRWHTMLObj& page = *client->GetPageObject();
  ASSERT_EQ(page.GetJarCount(), 1);
  EXPECT_EQ(page.GetJar(0)->GetName(), "ae");
  EXPECT_EQ(page.GetJar(0)->GetInfPath(), "");
  EXPECT_TRUE(page.HasKnownJarFile());
  auto newer = Client("V190");
  ASSERT_EQ(newer->GetPageObject()->GetJarCount(), 1);
  EXPECT_EQ(newer->GetPageObject()->GetJar(0)->GetName(), "aaa");
}

// The first half checks the layout of the copied test-data file, the second a written file with
// name-only and name-plus-description lines.
TEST_F(BrowserClient, ParameterFileLayouts) {
  CStringArray names, defaults, descriptions;
  ReadJavaParameterFile("C:\\BRW\\yxn.txt", names, defaults, descriptions);
  ASSERT_EQ(names.GetSize(), 4);
  EXPECT_EQ(names[0], "ynb.trace.level");
  EXPECT_EQ(defaults[0], "ERROR");
  EXPECT_EQ(descriptions[0], "Trace level");
  // An empty field moves the later ones up.
  EXPECT_EQ(names[2], "http.proxyHost");
  EXPECT_EQ(defaults[2], "Proxy host");
  EXPECT_EQ(descriptions[2], "");
  EXPECT_EQ(names[3], "vpq.autologon");
  EXPECT_EQ(defaults[3], "Log on at once");

  // The line starting with a blank yields no entry, so three names remain. Two-field lines give a
  // name and a description with an empty default.
  Write("v.txt", "Version 2\r\nalone\r\n leading blank\r\nx.y the x of y\r\n");
  names.RemoveAll();
  defaults.RemoveAll();
  descriptions.RemoveAll();
  ReadJavaParameterFile("C:\\BRW\\v.txt", names, defaults, descriptions);
  ASSERT_EQ(names.GetSize(), 3);
  EXPECT_EQ(names[0], "Version");
  EXPECT_EQ(descriptions[0], "2");
  EXPECT_EQ(names[1], "alone");
  EXPECT_EQ(descriptions[1], "");
  EXPECT_EQ(descriptions[2], "the x of y");
  EXPECT_EQ(defaults[2], "");
  // A missing file adds nothing and leaves the arrays that were not cleared at three entries.
  ReadJavaParameterFile("C:\\BRW\\missing.txt", names, defaults, descriptions);
  EXPECT_EQ(names.GetSize(), 3);
}

// The header line is passed over, and the first jar line gives the name and version. A jar with no
// version gives an empty version, and a missing file gives an empty name.
TEST_F(BrowserClient, InfFiles) {
  Write("x.inf", "header\r\nabc.jar 3.5.0.12\r\nzzz.jar 1\r\n");
  Write("y.inf", "yyy.jar\r\n");
  CJarFile x("C:\\BRW\\x.inf"), y("C:\\BRW\\y.inf"), none("C:\\BRW\\none.inf");
  EXPECT_EQ(x.GetName(), "abc");
  EXPECT_EQ(x.GetVersion(), "3.5.0.12");
  EXPECT_EQ(x.GetJarFileName(), "abc.jar");
  EXPECT_EQ(x.GetState(), kJarStateUnset);
  EXPECT_EQ(y.GetName(), "yyy");
  EXPECT_EQ(y.GetVersion(), "");
  EXPECT_EQ(none.GetName(), "");
}

// With no empty line after the old entry, the dropping ends at [Java Parameter File], which is
// kept. The list written is the re-rooted launch page and then the appended page.
TEST_F(BrowserClient, HtmlSectionRewriteKeepsLaterSections) {
  auto client = Client("V195", "C:\\a\\launch.html\r\n");  // no empty line before the next section
  client->AddHtmlPage("C:\\BRW\\second.html", FALSE);
  client->WriteHtmlFileSection();
  EXPECT_EQ(Read("yxnapp.ini"),
            "[Identity]\r\nVrxTask=YXN\r\nVrxProd=YXN\r\nVrxVers=350\r\nYcqVers=V195\r\n\r\n[HTML File]\r\n"
            "C:\\BRW\\launch.html\r\nC:\\BRW\\second.html\r\n"
            "[Java Parameter File]\r\nC:\\elsewhere\\yxn.txt\r\n\r\n[Launch Application]\r\nC:\\BRW\\start.bat\r\n");
  EXPECT_FALSE(fs::exists(dir / "tmpini.txt"));
}

TEST_F(BrowserClient, AnInterruptedRewriteLeavesThePageWhole) {
  Write("classes/bbb.inf", "bbb.jar 1.1\r\n");
  auto client = Client();
  const std::string before = Read("launch.html");
  CStringArray names, values, none, off;
  names.Add("http.proxyHost");
  values.Add("proxy2");
  off.Add("bbb");
  platform::FaultEnv faults(platform::CurrentEnv());
  // Restores the page and crashes at the n-th write, with n counting up. After each crash the file
  // must be either the old page, or the new parameter line with the cache line either rewritten to
  // "aaa.jar" or still "aaa.jar, bbb.jar". No temporary file may remain.
  for (long n = 1;; ++n) {
    Write("launch.html", before);
    CBRWHTMLObj page(client.get(), "C:\\BRW\\launch.html");
    page.SetPageParameters(names, values);
    page.SetJarStates(kJarNotInUse, off);
    faults.CrashAtWrite(n);
    {
      platform::UseEnv use(faults);
      page.WriteParamLines();
      page.WriteCacheLines();
    }
    std::string now = Read("launch.html");
    bool first = now.find("VALUE=\"proxy2\"") != std::string::npos;
    bool second = now.find("VALUE=\"aaa.jar\"") != std::string::npos;
    EXPECT_TRUE(now == before || (first && (second || now.find("aaa.jar, bbb.jar") != std::string::npos))) << n;
    for (const auto& e : fs::directory_iterator(dir))
      EXPECT_EQ(e.path().filename().string().find("tmp"), std::string::npos) << n << " " << e.path();
    bool crashed = faults.Crashed();
    faults.Reset();
    // The first n that reaches no crash is a complete run, and both writes must then be in the
    // file.
    if (!crashed) {
      EXPECT_TRUE(first && second);
      break;
    }
  }
}

CServiceConfigObject* Untouched(ComponentKind, const CString&, CServiceHandle*) { return nullptr; }

TEST_F(BrowserClient, FactoryBuildsClientObjects) {
  Client();
  // Clears the creator and keeps the old one, so the install call is what makes the list build a
  // client; the old creator goes back at the end.
  ComponentCreator previous = SetComponentCreator(ComponentKind::BrowserClient, nullptr);
  InstallClientComponentCreator();
  CComponentList list;
  // The list finds the one template that Client() wrote in the BRW folder.
  list.Load("C:\\BRW", FALSE, FALSE);
  ASSERT_EQ(list.GetSize(), 1);
  auto* client = dynamic_cast<CClientObject*>(list[0]);
  ASSERT_NE(client, nullptr);
  EXPECT_EQ(client->GetProductCode(), "YXN");
  // Told apart by its product code: the run-time class is the base's.
  EXPECT_STREQ(client->GetRuntimeClass()->m_lpszClassName, "CServiceConfigObject");
  list.DeleteAll();
  SetComponentCreator(ComponentKind::BrowserClient, previous);
  (void)&Untouched;
}

}  // namespace
