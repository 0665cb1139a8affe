/*
 * Walks an executable's imported libraries depth first. Each module found goes into a singly
 * linked list headed by m_pHead, and each import that cannot be found goes into a chain hung off
 * its importer. The constructor settles which file to walk and makes its folder current. It then
 * calls WalkFile, which probes the format and hands off to WalkPe or WalkElf. Both of those list
 * their own module first, then for each import not yet listed either walk it in turn through
 * WalkFile or record it as missing. Free releases both kinds of chain.
 */
#include "svcdesk/core/depwalk/module_dependency_walker.h"

#include <strings.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <new>
#include <string>
#include <vector>

#include "platform/environment.h"
#include "platform/file.h"
#include "platform/search_path.h"
#include "platform/path.h"
#include "platform/process.h"
#include "svcdesk/core/depwalk/elf_image.h"
#include "svcdesk/core/depwalk/mapped_file.h"

namespace fs = std::filesystem;

namespace {

// Each PE import descriptor is 20 bytes, with the RVA of its library name at byte 12; a descriptor
// whose name RVA is zero ends the table.
constexpr uint32_t kImportDescriptorSize = 20, kImportNameField = 12;

// Takes the later of the last backslash and the last slash, so mixed separators work: for
// "C:\pe/x.dll" the slash at 5 beats the backslash at 2 and "x.dll" is returned; a path with
// neither comes back whole.
CString BaseNameOf(const CString& path) {
  int at = path.ReverseFind('\\');
  int slash = path.ReverseFind('/');
  if (slash > at) at = slash;
  return at < 0 ? path : path.Mid(at + 1);
}

void CopyName(char* to, const CString& from) {
  // strncpy leaves no terminator when the source has MAX_PATH-1 or more characters, so the last
  // byte is set by hand; longer names are cut to MAX_PATH-1 characters.
  std::strncpy(to, from.GetString(), MAX_PATH - 1);
  to[MAX_PATH - 1] = '\0';
}

// The folders of a path list ("a:b"), with $ORIGIN and ${ORIGIN} as the object's folder.
void AddPathList(const CString& list, const std::string& origin, std::vector<std::string>& out) {
  std::string s = list.str();
  size_t at = 0;
  // Runs while at <= size, so text after the last colon, even none, is taken as a final piece;
  // empty pieces (from "::" or a trailing colon) are dropped below. With origin "/app",
  // "$ORIGIN/lib::/opt" gives "/app/lib" and "/opt".
  while (at <= s.size()) {
    size_t colon = s.find(':', at);
    std::string one = s.substr(at, colon == std::string::npos ? std::string::npos : colon - at);
    for (const char* token : {"${ORIGIN}", "$ORIGIN"})
      for (size_t p; (p = one.find(token)) != std::string::npos;) one.replace(p, std::strlen(token), origin);
    if (!one.empty()) out.push_back(one);
    if (colon == std::string::npos) break;
    at = colon + 1;
  }
}

// The dynamic loader's own folders: those of /etc/ld.so.conf (with its includes), then the
// built-in ones.
void AddConfFile(const fs::path& file, std::vector<std::string>& out, int depth) {
  std::ifstream in(file);
  std::string line;
  // depth bounds the nesting of include lines at 8, which also ends a file that includes itself;
  // at that depth the file is opened but no line is read.
  while (depth < 8 && std::getline(in, line)) {
    if (size_t hash = line.find('#'); hash != std::string::npos) line.erase(hash);
    while (!line.empty() && (line.back() == ' ' || line.back() == '\t' || line.back() == '\r')) line.pop_back();
    size_t start = line.find_first_not_of(" \t");
    if (start == std::string::npos) continue;
    line = line.substr(start);
    // A prefix test: only lines that begin with "include" are include lines.
    if (line.rfind("include", 0) == 0) {
      std::string pattern = line.substr(7);
      pattern.erase(0, pattern.find_first_not_of(" \t"));
      fs::path p(pattern);
      if (p.is_relative()) p = file.parent_path() / p;
      std::error_code ec;
      std::vector<fs::path> matches;
      std::string leaf = p.filename().string();
      // The error_code form yields no entries for a missing folder instead of throwing; matches
      // are sorted because directory order is unspecified and the folders' order decides which
      // library is found first.
      for (const auto& e : fs::directory_iterator(p.parent_path(), ec))
        if (platform::MatchWildcard(leaf, e.path().filename().string())) matches.push_back(e.path());
      std::sort(matches.begin(), matches.end());
      for (const fs::path& m : matches) AddConfFile(m, out, depth + 1);
    } else if (line[0] == '/') {
      out.push_back(line);
    }
  }
}

const std::vector<std::string>& SystemLibraryFolders() {
  // The function-local static is built once, so /etc/ld.so.conf is read only on the first call and
  // later changes to it are not seen.
  static const std::vector<std::string> folders = [] {
    std::vector<std::string> out;
    AddConfFile("/etc/ld.so.conf", out, 0);
    for (const char* d : {"/lib64", "/usr/lib64", "/lib", "/usr/lib"}) out.push_back(d);
    return out;
  }();
  return folders;
}

// The loader's order: DT_RPATH (only without DT_RUNPATH), LD_LIBRARY_PATH, DT_RUNPATH, the
// system folders.
std::string FindElfLibrary(const CString& name, const CString& rpath, const CString& runpath,
                           const std::string& origin) {
  // A name containing a slash is taken as a path, checked only for existence; a relative one is
  // resolved from the current folder, which during a walk is the executable's.
  if (name.Find('/') >= 0) return fs::exists(name.str()) ? name.str() : std::string();
  std::vector<std::string> folders;
  if (runpath.IsEmpty()) AddPathList(rpath, origin, folders);
  // LD_LIBRARY_PATH also gets $ORIGIN replaced by the object's folder.
  if (auto ld = platform::GetEnvironmentValue("LD_LIBRARY_PATH")) AddPathList(CString(*ld), origin, folders);
  AddPathList(runpath, origin, folders);
  for (const std::string& f : SystemLibraryFolders()) folders.push_back(f);
  std::error_code ec;
  // The first regular file wins, so a folder that merely holds a directory of that name is passed
  // over; ec keeps unreadable folders from throwing.
  for (const std::string& f : folders) {
    fs::path p = fs::path(f) / name.str();
    if (fs::is_regular_file(p, ec)) return p.string();
  }
  return std::string();
}

}  // namespace

CModuleDependencyWalker::CModuleDependencyWalker(const char* executablePath) {
  m_nStatus = kGeneralFailure;
  // A null or over-long path leaves the status at kGeneralFailure with nothing walked.
  if (!executablePath || std::strlen(executablePath) >= MAX_PATH) return;
  CString path(executablePath);
  // A program named X.exe may be the built program X, as the process layer starts it.
  if (!platform::FileExists(path.str())) {
    DWORD error = ERROR_SUCCESS;
    fs::path program = platform::FindProgram(path.str(), &error);
    // Only a program found under another base name, compared without case, replaces the path.
    if (error == ERROR_SUCCESS && !program.empty() && BaseNameOf(path).CompareNoCase(program.filename().c_str()) != 0) {
      // Walk the built file under the name the caller gave.
      m_strAlias = path;
      path = CString(program.string());
    }
  }
  int folderEnd = std::max(path.ReverseFind('\\'), path.ReverseFind('/'));
  // A bare file name is walked from the current folder, which is left as it is.
  if (folderEnd < 0) {
    m_nStatus = WalkFile(path);
    return;
  }
  // The executable's folder is the current one during the walk, as for the program itself.
  std::error_code ec;
  fs::path saved = fs::current_path(ec);
  // folderEnd of 0 (as in "/x") keeps one character so the root "/" is used and not an empty
  // folder.
  fs::path folder = platform::ResolvePath(path.Left(folderEnd > 0 ? folderEnd : 1).str());
  // The comma expression changes folder, then tests the new error; moved is true only if both
  // saving and changing succeeded, so only a change that happened is undone afterwards.
  bool moved = !ec && !folder.empty() && (fs::current_path(folder, ec), !ec);
  m_nStatus = WalkFile(path);
  if (moved) fs::current_path(saved, ec);
}

CModuleDependencyWalker::~CModuleDependencyWalker() { Free(); }

const char* CModuleDependencyWalker::GetStatusText(int status) {
  switch (status) {
    case kNoError: return "No error";
    case kFileNotFound: return "File not found";
    case kNotPeFile: return "Not a PE file";
    case kGeneralFailure: return "General failure";
    // Any other value, such as 7, gets this text.
    default: return "<Error ?}";
  }
}

CString CModuleDependencyWalker::NameOf(const CString& path) const {
  // m_nModules is zero only until the first module is added, so only the executable itself is
  // listed under the caller's name.
  return m_nModules == 0 && !m_strAlias.IsEmpty() ? m_strAlias : path;
}

CModuleDependencyWalker::Module* CModuleDependencyWalker::AddModule(const CString& path, const CString& baseName) {
  // Modules are prepended, so the list runs from the newest back to the executable; a failed
  // allocation returns null, which callers report as kGeneralFailure.
  Module* m = new (std::nothrow) Module;
  if (!m) return nullptr;
  CopyName(m->baseName, baseName);
  CopyName(m->fullPath, path);
  m->next = m_pHead;
  m_pHead = m;
  ++m_nModules;
  return m;
}

void CModuleDependencyWalker::AddMissing(Module* module, const CString& name) {
  // Missing entries are prepended to their importer's chain, hold the bare name in both fields,
  // and are not counted in m_nModules; a failed allocation drops the entry without a status.
  Module* x = new (std::nothrow) Module;
  if (!x) return;
  CopyName(x->baseName, name);
  CopyName(x->fullPath, name);
  x->missing = module->missing;
  module->missing = x;
}

int CModuleDependencyWalker::WalkFile(const CString& path) {
  // The probe only tells ELF from the rest and is closed before the real image maps the file
  // again; every non-ELF file goes to WalkPe, which reports formats it does not accept.
  CExecutableFile probe(path);
  if (probe.GetStatus() == CExecutableFile::kNotMapped) return kFileNotFound;
  bool elf = probe.GetKind() == CExecutableFile::kElf;
  probe.Close();
  return elf ? WalkElf(path) : WalkPe(path);
}

int CModuleDependencyWalker::WalkPe(const CString& path) {
  CPeImage image(path);
  // An unrecognised image returns its own status, unless it was found malformed.
  if (image.GetStatus() != CExecutableFile::kRecognised) return image.IsMalformed() ? kGeneralFailure : image.GetStatus();
  if (image.IsMalformed()) return kGeneralFailure;
  // The module is listed before its imports are walked, so an import cycle back to it finds it in
  // FindModule and stops.
  Module* module = AddModule(NameOf(path), BaseNameOf(NameOf(path)));
  if (!module) return kGeneralFailure;
  if (image.GetDataDirectorySize(IMAGE_DIRECTORY_ENTRY_IMPORT) == 0) return kNoError;
  const uint8_t* first = image.GetDataDirectoryAddress(IMAGE_DIRECTORY_ENTRY_IMPORT);
  if (!first) return image.IsMalformed() ? kGeneralFailure : kNoError;
  const uint8_t* view = image.GetView();
  // at is the descriptor's offset from the start of the file view; each 20-byte descriptor is
  // range-checked with Holds before it is read.
  for (uint64_t at = uint64_t(first - view);; at += kImportDescriptorSize) {
    if (!image.Holds(at, kImportDescriptorSize)) return kGeneralFailure;
    uint32_t nameRva;
    // memcpy reads the field without assuming alignment.
    std::memcpy(&nameRva, view + at + kImportNameField, 4);
    if (nameRva == 0) break;
    const char* name = reinterpret_cast<const char*>(image.GetRvaAddress(nameRva));
    if (!name) {
      if (image.IsMalformed()) return kGeneralFailure;
      break;  // a name in no section ends the table
    }
    // room is the number of bytes from the name to the end of the file, so strnlen reaching room
    // means no terminator inside the file.
    size_t room = image.GetSize() - size_t(reinterpret_cast<const uint8_t*>(name) - view);
    size_t length = strnlen(name, room);
    if (length == room) return kGeneralFailure;  // the name runs past the end of the file
    CString library(std::string(name, length));
    // Only listed modules are searched, not missing entries, so a library missing for two
    // importers is recorded under each.
    if (FindModule(library, FALSE)) continue;
    std::string found = platform::FindFileOnDefaultPath(library.str());
    // A found library is walked before this module's next import, depth first; the status of that
    // nested walk is not used here.
    if (found.empty()) AddMissing(module, library);
    else WalkFile(CString(found));
  }
  return kNoError;
}

int CModuleDependencyWalker::WalkElf(const CString& path) {
  CElfImage image(path);
  if (image.IsMalformed()) return kGeneralFailure;
  // An image that is not ELF but not malformed reports kNotPeFile.
  if (!image.IsValid()) return kNotPeFile;
  std::error_code ec;
  fs::path native = fs::absolute(path.str(), ec);
  // The entry uses the absolute path, but its base name comes from the path as given; the caller's
  // name replaces both for the executable itself.
  Module* module = m_nModules == 0 && !m_strAlias.IsEmpty() ? AddModule(m_strAlias, BaseNameOf(m_strAlias))
                                                             : AddModule(CString(native.string()), BaseNameOf(path));
  if (!module) return kGeneralFailure;
  std::string origin = native.parent_path().string();
  // Everything needed is read before Close, since the image is no longer used afterwards.
  std::vector<CString> needed = image.GetNeeded();
  CString rpath = image.GetRPath(), runpath = image.GetRunPath();
  image.Close();  // the libraries below map their own files
  for (const CString& library : needed) {
    // Compared by base name, so a needed "/opt/x/libz.so" matches a listed libz.so.
    if (FindModule(BaseNameOf(library), FALSE)) continue;
    std::string found = FindElfLibrary(library, rpath, runpath, origin);
    if (found.empty()) AddMissing(module, library);
    else WalkFile(CString(found));
  }
  return kNoError;
}

CModuleDependencyWalker::Module* CModuleDependencyWalker::GetNextModule(Module* module) const {
  return module ? module->next : m_pHead;
}

CModuleDependencyWalker::Module* CModuleDependencyWalker::GetNextMissing(Module* module, Module* missing) const {
  if (!module) return nullptr;
  // A null missing starts at the module's chain; otherwise it steps along the missing entries' own
  // links.
  return missing ? missing->missing : module->missing;
}

CModuleDependencyWalker::Module* CModuleDependencyWalker::FindModule(const char* name, BOOL byFullPath) const {
  for (Module* m = m_pHead; m; m = m->next)
    if (strcasecmp(byFullPath ? m->fullPath : m->baseName, name) == 0) return m;
  return nullptr;
}

void CModuleDependencyWalker::Free() {
  while (m_pHead) {
    Module* m = m_pHead;
    m_pHead = m->next;
    // Each module's missing chain is freed before the module, and the count is reset, so a second
    // call finds an empty list; the alias and status are kept.
    while (Module* x = m->missing) {
      m->missing = x->missing;
      delete x;
    }
    delete m;
  }
  m_nModules = 0;
}
