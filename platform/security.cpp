/*
 * Keeps the discretionary ACLs of files in security.txt under the local root, one line per file
 * that maps its canonical native path to an encoded ACL. GetFileSecurity and SetFileSecurity first
 * resolve the path through Locate, then load the whole store under g_mutex; SetFileSecurity writes
 * the whole store back. Only NTFS volumes carry ACLs, and a file with no stored line gets
 * DefaultAcl. Sid and ACL text forms convert both ways, so EncodeAcl output parses back in
 * DecodeAcl.
 */
#include "platform/security.h"

#include <filesystem>
#include <map>
#include <mutex>
#include <sstream>

#include "platform/errors.h"
#include "platform/file.h"
#include "platform/path.h"
#include "platform/root.h"
#include "platform/volume.h"

namespace fs = std::filesystem;

namespace platform {

namespace {

std::mutex g_mutex;

fs::path StoreFile() { return LocalRoot() / "security.txt"; }

// <native path> TAB <type>,<flags>,<mask>,<sid>;...
std::string EncodeAcl(const Acl& acl) {
  std::ostringstream out;
  bool first = true;
  for (const Ace& a : acl.entries) {
    if (!first) out << ';';
    first = false;
    // Example: type 1, flags 3, mask 0x10000 and Everyone give "1,3,0x10000,S-1-1-0". Entries are
    // joined by ';' with none at the end.
    out << unsigned(a.type) << ',' << unsigned(a.flags) << ",0x" << std::hex << a.mask << std::dec << ','
        << a.sid.Text();
  }
  return out.str();
}

std::optional<Acl> DecodeAcl(std::string_view text) {
  Acl acl;
  std::string s(text);
  std::istringstream in(s);
  std::string item;
  // Empty items are skipped, and any malformed item rejects the whole text. The mask is read with
  // base 0, so its "0x" prefix selects hex.
  while (std::getline(in, item, ';')) {
    if (item.empty()) continue;
    std::istringstream fields(item);
    std::string type, flags, mask, sid;
    if (!std::getline(fields, type, ',') || !std::getline(fields, flags, ',') || !std::getline(fields, mask, ',') ||
        !std::getline(fields, sid))
      return std::nullopt;
    auto parsed = Sid::FromText(sid);
    if (!parsed) return std::nullopt;
    try {
      acl.entries.push_back(
          {BYTE(std::stoul(type)), BYTE(std::stoul(flags)), DWORD(std::stoul(mask, nullptr, 0)), *parsed});
    } catch (...) {
      return std::nullopt;
    }
  }
  return acl;
}

std::map<std::string, std::string> LoadStore() {
  std::map<std::string, std::string> store;
  std::vector<std::string> lines;
  if (ReadTextLines(StoreFile().string(), lines) != ERROR_SUCCESS) return store;
  for (const std::string& line : lines) {
    size_t tab = line.find('\t');
    // Lines without a tab are dropped, and for a repeated path the last line is kept.
    if (tab != std::string::npos) store[line.substr(0, tab)] = line.substr(tab + 1);
  }
  return store;
}

DWORD SaveStore(const std::map<std::string, std::string>& store) {
  std::vector<std::string> lines;
  // std::map order writes the lines sorted by path.
  for (const auto& [path, acl] : store) lines.push_back(path + "\t" + acl);
  return RewriteTextFile(StoreFile().string(), lines);
}

Acl DefaultAcl() {
  Acl acl;
  const BYTE inherit = OBJECT_INHERIT_ACE | CONTAINER_INHERIT_ACE;
  acl.entries.push_back({ACCESS_ALLOWED_ACE_TYPE, inherit, FILE_ALL_ACCESS, Sid::Administrators()});
  acl.entries.push_back({ACCESS_ALLOWED_ACE_TYPE, inherit, FILE_ALL_ACCESS, Sid::LocalSystem()});
  return acl;
}

DWORD Locate(std::string_view path, std::string& key) {
  DWORD err = ERROR_SUCCESS;
  fs::path native = ResolvePath(path, &err);
  if (err != ERROR_SUCCESS) return err;
  std::error_code ec;
  // For a missing target, gives ERROR_FILE_NOT_FOUND when its folder exists and
  // ERROR_PATH_NOT_FOUND otherwise.
  if (!fs::exists(native, ec)) return fs::exists(native.parent_path(), ec) ? ERROR_FILE_NOT_FOUND : ERROR_PATH_NOT_FOUND;
  // The key is the canonical native path, with trailing '/' cut except for "/" itself, so
  // spellings that canonicalize alike share one entry.
  key = fs::weakly_canonical(native, ec).lexically_normal().string();
  if (ec) key = native.lexically_normal().string();
  while (key.size() > 1 && key.back() == '/') key.pop_back();
  return ERROR_SUCCESS;
}

}  // namespace

Sid Sid::Everyone() { return {1, {0}}; }
Sid Sid::Administrators() { return {5, {32, 544}}; }
Sid Sid::LocalSystem() { return {5, {18}}; }

// Example: "S-1-5-32-544" gives authority 5 and sub-authorities 32 and 544. "S-1-" alone, a part
// that is empty or not all digits, or more than 15 sub-authorities gives nullopt.
std::optional<Sid> Sid::FromText(std::string_view text) {
  if (text.size() < 4 || text.substr(0, 4) != "S-1-") return std::nullopt;
  std::string rest(text.substr(4));
  std::istringstream in(rest);
  std::string part;
  Sid sid;
  bool first = true;
  while (std::getline(in, part, '-')) {
    if (part.empty() || part.find_first_not_of("0123456789") != std::string::npos) return std::nullopt;
    try {
      if (first) sid.authority = std::stoull(part);
      else sid.subAuthorities.push_back(DWORD(std::stoul(part)));
    } catch (...) {
      return std::nullopt;
    }
    first = false;
  }
  if (first || sid.subAuthorities.size() > 15) return std::nullopt;
  return sid;
}

std::string Sid::Text() const {
  std::string out = "S-1-" + std::to_string(authority);
  for (DWORD s : subAuthorities) out += "-" + std::to_string(s);
  return out;
}

DWORD Acl::BytesInUse() const {
  // Starts at 8 and adds each entry's Size(), so an empty list gives 8.
  DWORD n = 8;
  for (const Ace& a : entries) n += a.Size();
  return n;
}

bool SecurityDescriptor::IsValid() const {
  if (revision != SECURITY_DESCRIPTOR_REVISION) return false;
  // Without a DACL only the revision is checked. With one, each entry needs a type no higher than
  // ACCESS_DENIED_ACE_TYPE and a SID with at least one sub-authority.
  if (!daclPresent) return true;
  for (const Ace& a : dacl.entries)
    if (a.type > ACCESS_DENIED_ACE_TYPE || a.sid.subAuthorities.empty()) return false;
  return true;
}

DWORD GetFileSecurity(std::string_view path, DWORD information, SecurityDescriptor& out) {
  out = SecurityDescriptor();
  std::string key;
  if (DWORD err = Locate(path, key); err != ERROR_SUCCESS) {
    SetLastError(err);
    return err;
  }
  // When the DACL is not asked for, or the volume is not NTFS, it returns success with daclPresent
  // still false from the reset above.
  if (!(information & DACL_SECURITY_INFORMATION) || VolumeFileSystem(path) != "NTFS") return ERROR_SUCCESS;
  std::lock_guard lock(g_mutex);
  auto store = LoadStore();
  out.daclPresent = true;
  auto it = store.find(key);
  // No stored line gives DefaultAcl, and a line that fails to decode also falls back to DefaultAcl
  // below.
  std::optional<Acl> acl = it == store.end() ? std::optional<Acl>(DefaultAcl()) : DecodeAcl(it->second);
  out.dacl = acl ? *acl : DefaultAcl();
  return ERROR_SUCCESS;
}

DWORD SetFileSecurity(std::string_view path, DWORD information, const SecurityDescriptor& sd) {
  std::string key;
  if (DWORD err = Locate(path, key); err != ERROR_SUCCESS) {
    SetLastError(err);
    return err;
  }
  if (!(information & DACL_SECURITY_INFORMATION)) return ERROR_SUCCESS;
  if (!sd.IsValid() || !sd.daclPresent) {
    SetLastError(ERROR_INVALID_SECURITY_DESCR);
    return ERROR_INVALID_SECURITY_DESCR;
  }
  if (VolumeFileSystem(path) != "NTFS") {
    SetLastError(ERROR_NOT_SUPPORTED);
    return ERROR_NOT_SUPPORTED;
  }
  std::lock_guard lock(g_mutex);
  auto store = LoadStore();
  // Replaces any earlier ACL for the key, then rewrites the whole store file.
  store[key] = EncodeAcl(sd.dacl);
  DWORD err = SaveStore(store);
  if (err != ERROR_SUCCESS) SetLastError(err);
  return err;
}

}  // namespace platform
