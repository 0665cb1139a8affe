/*
 * Tests IProfile and IException against a profile file in a fresh temporary folder. The fixture
 * gives each test its own folder and the path p.ini inside it, and Text reads the file back so
 * writes can be checked byte for byte. The tests cover case-insensitive lookup, per-application
 * values, number parsing, replacing and deleting applications, and raised errors. They also check
 * exception locations logged through a temporarily replaced sink.
 */
#include "runtime/daduva/iprofile.h"
#include "tests/support/files.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

class ProfileTest : public ::testing::Test {
 protected:
  ProfileTest() {
    dir = m_tmp.str();
    path = dir + "/p.ini";
  }
  std::string Text() { return vxtest::ReadFile(path); }
  vxtest::TempDir m_tmp;
  std::string dir, path;
};

TEST_F(ProfileTest, ReadsAndWritesKeysOfTheDefaultApplication) {
  IProfile p(path.c_str());
  p.setDefaultApplication("Packages");
  EXPECT_FALSE(p.hasKey("Count"));
  EXPECT_THROW(p.textValue("Count"), IAccessError);
  p.setValue("Count", 12L);
  p.setValue("Name1", "x.dll", "Other");
  EXPECT_TRUE(p.hasKey("COUNT"));
  EXPECT_EQ(p.integerValue("count"), 12);
  EXPECT_FALSE(p.hasKey("Name1"));
  EXPECT_EQ(p.textValue("Name1", "other"), "x.dll");
  p.setValue("Bad", "abc");
  EXPECT_EQ(p.integerValue("Bad"), 0);
  p.replaceApplication({{"Count", "1"}, {"Name1", "y.dll"}});
  // Replacing [Packages] keeps it before [Other], and lines end in CRLF.
  EXPECT_EQ(Text(), "[Packages]\r\nCount=1\r\nName1=y.dll\r\n[Other]\r\nName1=x.dll\r\n");
  p.deleteApplication();
  EXPECT_FALSE(p.hasKey("Count"));
  EXPECT_EQ(p.fileName(), path);
}

TEST_F(ProfileTest, ErrorsRaise) {
  EXPECT_THROW(IProfile p(""), IAccessError);
  EXPECT_THROW(IProfile p(dir.c_str()), IAccessError);
  IProfile p(path.c_str());
  // No default application is set, so application() raises before anything is written.
  EXPECT_THROW(p.setValue("k", "v"), IAccessError);  // no application
  // Construction succeeds because the path is not an existing non-file; the write then fails
  // because the folder is missing.
  IProfile q((dir + "/no/such/folder/p.ini").c_str());
  EXPECT_THROW(q.setValue("k", "v", "App"), IAccessError);
}

std::vector<std::string> g_logged;
void Collect(const char* line) { g_logged.push_back(line); }

TEST(ExceptionTest, CarriesLocationsAndLogsThem) {
  IAccessError e("bad record", 7);
  e.addLocation(IExceptionLocation("store.cpp", "Store::read(const char*)", 42));
  EXPECT_STREQ(e.text(), "bad record");
  EXPECT_EQ(e.errorId(), 7u);
  ASSERT_EQ(e.locationCount(), 1u);
  EXPECT_EQ(e.locationAtIndex(0)->lineNumber(), 42u);
  EXPECT_EQ(e.locationAtIndex(1), nullptr);
  // The previous sink is restored so later tests log as before.
  IException::LogSink old = IException::setLogSink(&Collect);
  e.logExceptionData();
  IException::setLogSink(old);
  EXPECT_EQ(g_logged, (std::vector<std::string>{"IAccessError: bad record",
                                                "  at Store::read(const char*) (store.cpp:42)"}));
}

}  // namespace
