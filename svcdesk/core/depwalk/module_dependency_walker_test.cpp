// The dependency walker on linked PE programs and libraries, on handmade images that lie
// about themselves, and on ELF programs of this build.
#include "svcdesk/core/depwalk/module_dependency_walker.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <string>

#include "platform/file.h"
#include "platform/path.h"
#include "svcdesk/core/current_dir.h"
#include "svcdesk/core/depwalk/elf_image.h"
#include "svcdesk/core/depwalk/mapped_file.h"
#include "svcdesk/core/depwalk/test_images.h"
#include "tests/support/files.h"
#include "tests/support/programs.h"
#include "tests/support/test_root.h"

namespace fs = std::filesystem;
using depwalk_test::MakePe;
using depwalk_test::PeLayout;
using Names = std::set<std::string>;

namespace {

// What a walk found: every module's base name with its missing imports.
std::map<std::string, Names> Found(const CModuleDependencyWalker& w) {
  std::map<std::string, Names> out;
  for (auto* m = w.GetNextModule(nullptr); m; m = w.GetNextModule(m)) {
    // operator[] creates the entry even for a module with nothing missing, so every module
    // appears; modules sharing a base name would merge into one entry.
    Names& missing = out[m->baseName];
    for (auto* x = w.GetNextMissing(m, nullptr); x; x = w.GetNextMissing(m, x)) missing.insert(x->baseName);
  }
  return out;
}

// The output lines of a command (for the cross-checks with binutils and ldd).
std::string Output(const std::string& command) {
  std::string out;
  // A failed popen gives empty output, which callers read the same way as "command -v" printing
  // nothing: the tool is not there.
  if (FILE* p = popen(command.c_str(), "r")) {
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
    pclose(p);
  }
  return out;
}

Names Matching(const std::string& text, const std::string& prefix, char end) {
  Names out;
  std::istringstream in(text);
  // From each line containing prefix, keeps the text after it up to end or the line's end: "Shared
  // library: [libc.so.6]" with ']' gives "libc.so.6"; with '\n' the whole rest is kept, since
  // getline already dropped the newline.
  for (std::string line; std::getline(in, line);) {
    size_t at = line.find(prefix);
    if (at == std::string::npos) continue;
    std::string rest = line.substr(at + prefix.size());
    out.insert(rest.substr(0, rest.find(end)));
  }
  return out;
}

class Walker : public ::testing::Test {
 protected:
  void Lay(const char* path, const std::string& bytes) {
    CString p(path);
    // The folder is the path up to its last backslash, created before the bytes are written; the
    // ASSERT only leaves this helper on failure.
    platform::CreateDirectoryTree(p.Left(p.ReverseFind('\\')).str());
    ASSERT_EQ(platform::RewriteFileBytes(path, bytes), ERROR_SUCCESS);
  }
  vxtest::TestRoot root;
};

TEST_F(Walker, LinkedProgramsSharedMissingAndCycle) {
  const char* pe = std::getenv("DEPWALK_PE");
  // DEPWALK_PE names the folder of prebuilt PE fixtures; without it or its main.exe the test is
  // skipped.
  if (!pe || !fs::exists(fs::path(pe) / "main.exe")) GTEST_SKIP() << "the mingw-built PE fixtures are not there";
  fs::path folder = root.Drive() / "pe";
  fs::create_directories(folder);
  // The fixtures are copied into the test root's drive folder, where the walker reaches them as
  // C:\pe.
  for (const auto& e : fs::directory_iterator(pe)) fs::copy_file(e.path(), folder / e.path().filename());
  CString before = GetCurrentDirectoryPath();

  CModuleDependencyWalker w("C:\\pe\\main.exe");
  ASSERT_EQ(w.GetStatus(), 0) << CModuleDependencyWalker::GetStatusText(w.GetStatus());
  // The constructor changes to the executable's folder during the walk, and must have changed
  // back.
  EXPECT_EQ(GetCurrentDirectoryPath(), before);
  // libshared.dll once although two modules import it; gone.dll missing under each
  // importer; the libc1/libc2 cycle walked once each.
  EXPECT_EQ(Found(w), (std::map<std::string, Names>{{"main.exe", {"gone.dll"}},
                                                    {"liba.dll", {"gone.dll"}},
                                                    {"libshared.dll", {}},
                                                    {"libc1.dll", {}},
                                                    {"libc2.dll", {}}}));
  // Five modules; gone.dll is not counted, as missing entries are not modules.
  EXPECT_EQ(w.GetModuleCount(), 5);
  // The list runs from the last module found back to the program itself.
  CModuleDependencyWalker::Module* last = nullptr;
  // Modules are prepended, so the last one reached is the executable, still with the path it was
  // given.
  for (auto* m = w.GetNextModule(nullptr); m; m = w.GetNextModule(m)) last = m;
  ASSERT_NE(last, nullptr);
  EXPECT_STREQ(last->baseName, "main.exe");
  EXPECT_STREQ(last->fullPath, "C:\\pe\\main.exe");
  EXPECT_NE(w.FindModule("LIBC2.DLL", FALSE), nullptr);
  // Base-name lookup ignores case, but a bare name never equals a full path.
  EXPECT_EQ(w.FindModule("libc2.dll", TRUE), nullptr);

  // binutils agrees on every module's imports.
  if (!Output("command -v objdump").empty()) {
    for (const auto& [name, missing] : Found(w)) {
      Names imports = Matching(Output("objdump -p " + (folder / name).string()), "DLL Name: ", '\n');
      for (const std::string& lib : imports)
        EXPECT_TRUE(missing.count(lib) || w.FindModule(lib.c_str(), FALSE)) << name << " imports " << lib;
    }
  }

  CModuleDependencyWalker lonely("C:\\pe\\lonely.exe");
  EXPECT_EQ(lonely.GetStatus(), 0);
  EXPECT_EQ(Found(lonely), (std::map<std::string, Names>{{"lonely.exe", {}}}));
  // After Free the walker reports no modules and an empty list.
  lonely.Free();
  EXPECT_EQ(lonely.GetModuleCount(), 0);
  EXPECT_EQ(lonely.GetNextModule(nullptr), nullptr);
}

TEST_F(Walker, StatusByFile) {
  std::string dos(64, '\0');
  // An MZ header with no new-header signature behind it, expected as not a PE file.
  dos[0] = 'M', dos[1] = 'Z', dos[24] = 0x20;
  std::string ne = MakePe({});
  // MakePe puts the PE signature at 0x40, so this makes an NE program.
  ne.replace(0x40, 4, std::string("NE\0\0", 4));
  // 63 bytes, one short of a full MZ header.
  std::string shortFile = MakePe({}).substr(0, 63);
  // The images are built from PeLayout in field order: imports, pe64, magic, rawOffsetShift,
  // nameRvaOverride, unterminatedLastName, sections. So 0x9000 is a name RVA outside the one
  // section at 0x1000, 0x4000 moves the section's bytes past the end of the file, and 40 sections
  // make a table far longer than the file.
  struct Case {
    const char* name;
    std::string bytes;  // empty: no file
    int status;
  } cases[] = {
      {"missing file", "", 1},
      {"shorter than 64 bytes", shortFile, 2},
      {"not MZ", std::string(200, 'x'), 2},
      {"plain DOS program", dos, 2},
      {"NE program", ne, 2},
      {"bad optional-header magic", MakePe({{"a.dll"}, false, 0x107}), 2},
      {"imports nothing", MakePe({}), 0},
      {"64-bit image", MakePe({{"none64.dll"}, true}), 0},
      {"name in no section ends the table", MakePe({{"x.dll", "y.dll"}, false, 0, 0, 0x9000}), 0},
      {"section bytes beyond the file", MakePe({{"a.dll"}, false, 0, 0x4000}), 3},
      {"name not ended inside the file", MakePe({{"a.dll", "b.dll"}, false, 0, 0, 0, true}), 3},
      {"section table beyond the file", MakePe({{"a.dll"}, false, 0, 0, 0, false, 40}), 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // All cases share one path, so the file is deleted first; the "missing file" case then finds
    // nothing.
    platform::DeleteFile("C:\\w\\t.exe");
    if (!c.bytes.empty()) Lay("C:\\w\\t.exe", c.bytes);
    CModuleDependencyWalker w("C:\\w\\t.exe");
    EXPECT_EQ(w.GetStatus(), c.status) << CModuleDependencyWalker::GetStatusText(w.GetStatus());
  }
  EXPECT_STREQ(CModuleDependencyWalker::GetStatusText(2), "Not a PE file");
  EXPECT_STREQ(CModuleDependencyWalker::GetStatusText(7), "<Error ?}");
}

TEST_F(Walker, SixtyFourBitImageFindsItsLibraryBesideIt) {
  Lay("C:\\w64\\app.exe", MakePe({{"helper.dll", "absent.dll"}, true}));
  Lay("C:\\w64\\helper.dll", MakePe({{}, true}));
  CModuleDependencyWalker w("C:\\w64\\app.exe");
  ASSERT_EQ(w.GetStatus(), 0);
  EXPECT_EQ(Found(w), (std::map<std::string, Names>{{"app.exe", {"absent.dll"}}, {"helper.dll", {}}}));
  CPeImage image("C:\\w64\\app.exe");
  EXPECT_TRUE(image.Is64Bit());
  // 60 is 20 bytes for each of the two imports plus the zero descriptor that ends the table, as
  // MakePe lays it out.
  EXPECT_EQ(image.GetDataDirectorySize(IMAGE_DIRECTORY_ENTRY_IMPORT), 60u);
  // Index 16 is past the sixteen directories MakePe sets, and both calls return their all-ones
  // value.
  EXPECT_EQ(image.GetDataDirectoryAddress(16), reinterpret_cast<const uint8_t*>(intptr_t(-1)));
  EXPECT_EQ(image.GetDataDirectorySize(16), DWORD(-1));
  // Directory 2 is left zero by MakePe and so has no address.
  EXPECT_EQ(image.GetDataDirectoryAddress(2), nullptr);
  // RVA 0x1000 is the section's start, laid at file offset 0x200; 0x5000 lies in no section.
  EXPECT_EQ(image.GetRvaAddress(0x1000), image.GetView() + 0x200);
  EXPECT_EQ(image.GetRvaAddress(0x5000), nullptr);
}

TEST_F(Walker, ClassifierKinds) {
  // Each signature written over the PE signature at 0x40 should give its kind; an unknown one
  // gives 0.
  struct Case { const char* sig; int kind; } cases[] = {{"NE", 2}, {"LE", 3}, {"LX", 4}, {"ZZ", 0}};
  for (const Case& c : cases) {
    std::string b = MakePe({});
    b[0x40] = c.sig[0];
    b[0x41] = c.sig[1];
    Lay("C:\\k\\f.exe", b);
    CExecutableFile f("C:\\k\\f.exe");
    EXPECT_EQ(f.GetStatus(), 0) << c.sig;
    EXPECT_EQ(f.GetKind(), c.kind) << c.sig;
    EXPECT_EQ(f.GetNewHeaderOffset(), 0x40);
  }
  std::string outside = MakePe({});
  // Sets the new-header offset field at 60 to 0x7FF0, past the end of the file, so no kind and an
  // offset of -1 are expected.
  outside[60] = char(0xF0), outside[61] = 0x7F;
  Lay("C:\\k\\f.exe", outside);
  CExecutableFile f("C:\\k\\f.exe");
  EXPECT_EQ(f.GetKind(), 0);
  EXPECT_EQ(f.GetNewHeaderOffset(), -1);
  // A file that does not exist is never opened.
  CMappedFile none("C:\\k\\none.exe");
  EXPECT_EQ(none.GetState(), CMappedFile::kNotOpen);
}

TEST_F(Walker, ElfProgramsMatchReadelfAndLdd) {
  for (const char* program : {"svcdesk", "vxdemoagent"}) {
    fs::path path = vxtest::ProgramPath(program);
    // Programs not built here are passed over.
    if (!fs::exists(path)) continue;
    CElfImage elf(path.c_str());
    ASSERT_TRUE(elf.IsValid()) << program;
    Names needed;
    for (const CString& n : elf.GetNeeded()) needed.insert(n.str());
    if (!Output("command -v readelf").empty()) {
      // readelf prints each DT_NEEDED entry as "Shared library: [name]".
      EXPECT_EQ(needed, Matching(Output("readelf -d " + path.string()), "Shared library: [", ']')) << program;
    }
    CModuleDependencyWalker w(path.c_str());
    ASSERT_EQ(w.GetStatus(), 0) << program;
    Names found;
    for (const auto& [name, missing] : Found(w)) {
      found.insert(name);
      EXPECT_TRUE(missing.empty()) << name;
    }
    // ldd does not list the program itself, so it is taken out before comparing.
    found.erase(path.filename().string());
    if (!Output("command -v ldd").empty()) {
      Names ldd;
      std::istringstream in(Output("ldd " + path.string()));
      for (std::string line; std::getline(in, line);) {
        size_t start = line.find_first_not_of(" \t");
        if (start == std::string::npos) continue;
        // The first token of an ldd line is the library name, or a path for the loader, reduced to
        // its file name; the vdso line is skipped.
        std::string first = line.substr(start, line.find_first_of(" \t", start) - start);
        if (first.find("linux-vdso") != std::string::npos) continue;
        ldd.insert(fs::path(first).filename().string());
      }
      EXPECT_EQ(found, ldd) << program;
    }
  }
}

TEST_F(Walker, ElfLibraryFoundThroughOriginAndMissingOnceRemoved) {
  // DEPWALK_ELF names the folder of the built origin_prog and origin_lib fixtures.
  const char* dir = std::getenv("DEPWALK_ELF");
  ASSERT_NE(dir, nullptr);
  fs::path folder = root.path() / "elf";
  fs::create_directories(folder);
  // Program and library are copied side by side into a fresh folder, so the $ORIGIN run path can
  // only resolve there.
  fs::copy_file(fs::path(dir) / "depwalk_origin_prog", folder / "prog");
  fs::copy_file(fs::path(dir) / "libdepwalk_origin.so", folder / "libdepwalk_origin.so");
  {
    // This walker lives in its own scope, so it is destroyed before the library is removed.
    CModuleDependencyWalker w((folder / "prog").c_str());
    ASSERT_EQ(w.GetStatus(), 0);
    auto* lib = w.FindModule("libdepwalk_origin.so", FALSE);
    ASSERT_NE(lib, nullptr);
    // The library is found at the copy beside the program, not anywhere else.
    EXPECT_EQ(fs::path(lib->fullPath), folder / "libdepwalk_origin.so");
    EXPECT_TRUE(Found(w)["prog"].empty());
  }
  fs::remove(folder / "libdepwalk_origin.so");
  CModuleDependencyWalker w((folder / "prog").c_str());
  ASSERT_EQ(w.GetStatus(), 0);
  // Once the library is removed, the walk still succeeds and lists it as missing under the
  // program.
  EXPECT_EQ(Found(w)["prog"], Names{"libdepwalk_origin.so"});
}

}  // namespace
