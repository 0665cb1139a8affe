// The component factory over the demo installation and for another computer's services.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/file.h"
#include "platform/service.h"
#include "tests/support/test_root.h"
#include "svcdesk/core/app_state.h"
#include "svcdesk/core/component_list.h"
#include "svcdesk/core/demo/demo_install.h"
#include "svcdesk/core/install_dirs.h"

namespace {

// Records which kind of object the factory asked for.
class TaggedObject : public CServiceConfigObject {
 public:
  // The handle goes to the base class, so service-built objects answer HasService. kind keeps the
  // kind that Create asked for.
  TaggedObject(ComponentKind k, CServiceHandle* s) : CServiceConfigObject(s), kind(k) {}
  ComponentKind kind;
};

// -1 never throws. A positive value counts down once per object, and 0 throws. For example, with 1
// the first object is made and the count drops to 0, so the second call throws.
int g_throwAfter = -1;  // the creator throws when this many objects were made

// Unlike the default creator, this one ignores Load's result, so a template that cannot be loaded
// still yields an object.
CServiceConfigObject* TaggingCreator(ComponentKind kind, const CString& path, CServiceHandle* service) {
  if (g_throwAfter == 0) throw std::runtime_error("construction failed");
  if (g_throwAfter > 0) --g_throwAfter;
  auto* o = new TaggedObject(kind, service);
  if (!service) {
    o->SetTemplatePath(path);
    o->Load();
  }
  return o;
}

std::string Describe(CServiceConfigObject* o) {
  std::string kind = "?";
  if (auto* t = dynamic_cast<TaggedObject*>(o))
    kind = t->kind == ComponentKind::Agent             ? "agent"
           : t->kind == ComponentKind::BrowserClient   ? "client"
           : t->kind == ComponentKind::ManagementServer ? "HSV"
                                                        : "java";
  CString path = o->GetTemplatePath();
  // Template-built objects show the file name after the last backslash. Service-built ones have no
  // path and show their description, e.g. "HSV Varnix Management Server".
  std::string name = path.IsEmpty() ? o->GetDescription().str() : path.Mid(path.ReverseFind('\\') + 1).str();
  return kind + " " + name;
}

class DemoFactory : public ::testing::Test {
 protected:
  // The previous creator is kept for TearDown, so later tests get it back. Batch mode is cleared
  // because one test turns it on.
  void SetUp() override {
    previous = SetComponentCreator(&TaggingCreator);
    g_throwAfter = -1;
    g_bBatchMode = FALSE;
    demo = InstallDemo();
    ASSERT_TRUE(demo.errors.empty()) << demo.errors.front();
    ASSERT_TRUE(DiscoverInstallDirectoriesFrom(demo.strProgramPath, dirs, FALSE));
  }
  void TearDown() override {
    // The list does not own its objects, so the fixture frees them here.
    list.DeleteAll();
    SetComponentCreator(previous);
    g_bBatchMode = FALSE;
  }
  // The folders as the main view scans them.
  std::vector<std::string> ScanAll() {
    // Emptied first, so a second ScanAll in the same test does not add to the first one.
    list.DeleteAll();
    // These calls follow the main view's order, and the expected list below depends on that order.
    EXPECT_TRUE(list.Load(dirs.strHsv, TRUE, TRUE));
    EXPECT_TRUE(list.Load(dirs.strVpqs, TRUE, TRUE));
    for (const CString* f : {&dirs.strQmg, &dirs.strBrw, &dirs.strVpq, &dirs.strCommonBin})
      EXPECT_TRUE(list.Load(*f, FALSE, TRUE));
    std::vector<std::string> out;
    for (INT_PTR i = 0; i < list.GetSize(); ++i) out.push_back(Describe(list[i]));
    return out;
  }

  vxtest::TestRoot root;
  ComponentCreator previous = nullptr;
  DemoInstallation demo;
  InstallDirectories dirs;
  CComponentList list;
};

TEST_F(DemoFactory, ListsTheInstalledComponents) {
  EXPECT_EQ(dirs.strVpqs, "C:\\Varnix\\VPQS");
  EXPECT_TRUE(dirs.bHsvPresent && dirs.bVpqsPresent);
  // "ycqhsv.ini" and "Ycqqmg.ini" are skipped by name, "ybhqmg_one.ini" is filtered out as an
  // unlisted instance, and "yuqqmg.ini" is hidden.
  EXPECT_EQ(ScanAll(), (std::vector<std::string>{
                           "agent yuxhsv.ini",      // an agent template in the server's folder
                           "HSV ydrhsv.ini",        // the server itself, never an agent
                           "agent yplqmg.ini",      // the portal server
                           "agent ybhqmg.ini",      // the database agent's template
                           "agent ybhqmg_db1.ini",  // its listed instance; _one is not listed
                           "agent yoeqmg.ini",      // Ycqqmg.ini skipped, yuqqmg.ini invisible
                           "client yxnapp.ini",
                           "java yxwapp.ini",
                       }));
  // The objects read their templates.
  CServiceConfigObject* hsv = list[1];
  EXPECT_EQ(hsv->GetDescription(), "Varnix Management Server");
  EXPECT_EQ(hsv->GetReleaseLevel(), "V350");
  EXPECT_EQ(hsv->GetServiceName(), "Varnix_HSV");
  EXPECT_EQ(hsv->GetTemplateStartType(), SERVICE_DEMAND_START);
  // The indexes follow the order of the expected list above.
  CServiceConfigObject* db1 = list[4];
  EXPECT_EQ(db1->GetServiceName(), "db1_agent");
  EXPECT_TRUE(db1->HasInstanceTemplate());
  EXPECT_FALSE(db1->IsOrphanInstance());
  EXPECT_EQ(list[5]->GetStartupParms(), "-interval 60");
  EXPECT_EQ(list[6]->GetWebEntry(), "http://localhost:1920///vpq/client");
}

TEST_F(DemoFactory, BatchModeShowsInvisibleTemplates) {
  g_bBatchMode = TRUE;
  std::vector<std::string> all = ScanAll();
  // Batch mode shows the hidden template, but instance filtering still applies, so
  // "ybhqmg_one.ini" stays out.
  EXPECT_NE(std::find(all.begin(), all.end(), "agent yuqqmg.ini"), all.end());
  EXPECT_EQ(std::find(all.begin(), all.end(), "agent ybhqmg_one.ini"), all.end());
}

TEST_F(DemoFactory, InstanceListsAndSharedFolders) {
  // Another product code lists its instances without any list file.
  ASSERT_EQ(platform::CopyFile("C:\\Varnix\\QMG\\yoeqmg.ini", "C:\\Varnix\\QMG\\yoeqmg_two.ini", false), 0u);
  // An instance list line with blanks and another case still names the file.
  ASSERT_EQ(platform::RewriteTextFile("C:\\Varnix\\QMG\\YBHinc.ini", {"Add=  YBHQMG_ONE.INI  "}), 0u);
  // In a shared folder every *hsv.ini is an agent, the server's own template included.
  ASSERT_EQ(platform::CopyFile("C:\\Varnix\\HSV\\ydrhsv.ini", "C:\\Varnix\\COMMON\\BIN\\ydrhsv.ini", false), 0u);
  list.DeleteAll();
  ASSERT_TRUE(list.Load(dirs.strQmg, FALSE, TRUE));
  ASSERT_TRUE(list.Load(dirs.strCommonBin, FALSE, TRUE));
  std::vector<std::string> got;
  for (INT_PTR i = 0; i < list.GetSize(); ++i) got.push_back(Describe(list[i]));
  // "ybhqmg_one.ini" is now listed through YBHinc.ini, and "yoeqmg_two.ini" is kept because YOE is
  // not a database-agent code.
  EXPECT_EQ(got, (std::vector<std::string>{"agent ybhqmg.ini", "agent ybhqmg_one.ini", "agent yoeqmg.ini",
                                           "agent yoeqmg_two.ini", "agent ydrhsv.ini"}));
}

TEST_F(DemoFactory, OnlyTheServerTemplateWithoutAnyHsvTemplate) {
  list.DeleteAll();
  ASSERT_TRUE(list.Load(dirs.strHsv, TRUE, FALSE));
  ASSERT_EQ(list.GetSize(), 1);
  EXPECT_EQ(Describe(list[0]), "HSV ydrhsv.ini");
}

TEST_F(DemoFactory, AFailedConstructionEndsTheScan) {
  // The first object is made and the second construction throws.
  g_throwAfter = 1;  // the second agent fails
  list.DeleteAll();
  EXPECT_FALSE(list.Load(dirs.strQmg, FALSE, TRUE));
  ASSERT_EQ(list.GetSize(), 1);  // the objects made until then stay
  EXPECT_EQ(Describe(list[0]), "agent ybhqmg.ini");
  // Remove finds no null entry and reports FALSE.
  EXPECT_FALSE(list.Remove(nullptr));
  CServiceConfigObject* first = list[0];
  EXPECT_TRUE(list.Remove(first));
  // Remove does not delete, so the test frees the object itself.
  delete first;
  EXPECT_EQ(list.GetSize(), 0);
}

TEST(RemoteComputer, RegisteredServicesBecomeComponents) {
  vxtest::TestRoot root;
  root.AddComputer("SERVER2");
  SC_HANDLE scm = OpenSCManager("SERVER2", nullptr, SC_MANAGER_ALL_ACCESS);
  ASSERT_NE(scm, nullptr);
  struct Svc {
    const char *name, *display, *image;
  } svcs[] = {{"Varnix_HSV", "Varnix Management Server", "C:\\V\\HSV\\bin\\HSV.EXE"},
              {"Varnix_YOE", "VARNIX Windows OS Agent", "C:\\V\\QMG\\yoecma.exe"},
              {"Spooler", "Print Spooler", "C:\\Windows\\spool.exe"},
              {"Hsvlike", "Not ours", "C:\\x\\hsv.exe"}};
  for (const Svc& s : svcs) {
    SC_HANDLE h = CreateService(scm, s.name, s.display, SERVICE_ALL_ACCESS, SERVICE_WIN32_OWN_PROCESS,
                                SERVICE_DEMAND_START, SERVICE_ERROR_NORMAL, s.image, nullptr, nullptr, nullptr,
                                nullptr, nullptr);
    ASSERT_NE(h, nullptr) << s.name;
    CloseServiceHandle(h);
  }
  CloseServiceHandle(scm);

  ComponentCreator previous = SetComponentCreator(&TaggingCreator);
  g_throwAfter = -1;
  CComponentList list;
  ASSERT_TRUE(list.EnumRegisteredServices("SERVER2"));
  std::vector<std::string> got;
  for (INT_PTR i = 0; i < list.GetSize(); ++i) got.push_back(Describe(list[i]));
  // Sorted, so the check does not depend on the enumeration order.
  std::sort(got.begin(), got.end());
  EXPECT_EQ(got, (std::vector<std::string>{"HSV Varnix Management Server", "agent VARNIX Windows OS Agent"}));
  // Each object here was built around its service handle.
  for (INT_PTR i = 0; i < list.GetSize(); ++i) EXPECT_TRUE(list[i]->HasService());
  list.DeleteAll();
  // An unknown computer makes the enumeration fail.
  EXPECT_FALSE(list.EnumRegisteredServices("NOSUCHHOST"));
  // There is no fixture here, so the creator is restored by hand.
  SetComponentCreator(previous);
}

}  // namespace
