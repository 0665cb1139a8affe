/*
 * Keeps package names and priorities in a list whose order insertSorted sets, loads it from and
 * saves it to the "Packages" application of a profile, and puts a C interface over one
 * process-wide list. PkgList owns its heap-allocated PkgInfo entries: load and removeAll free
 * them, insertSorted places each new one, and save rewrites the application from the current
 * order. The C functions turn exceptions into -1 and otherwise return 1 or a count, or 0 when
 * nothing could be done.
 */
#include "pkgstore/pkglist.h"

#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <string_view>

#include "pkgstore/pkgstore.h"
#include "pkgstore/tx0.h"
#include "platform/file.h"
#include "platform/path.h"
#include "platform/strings.h"

namespace {

constexpr const char* kApplication = "Packages";

// The name without directory and extension, as a path splitter gives it.
std::string_view FileNamePart(std::string_view path) {
  // Only the text after the last backslash, slash or colon counts, and only its last dot cuts:
  // "C:\DIR\ABCDEF.DLL" gives "ABCDEF" and "a.b.c" gives "a.b".
  size_t slash = path.find_last_of("\\/:");
  if (slash != std::string_view::npos) path.remove_prefix(slash + 1);
  size_t dot = path.rfind('.');
  return dot == std::string_view::npos ? path : path.substr(0, dot);
}

std::string Numbered(const char* key, int n) { return key + std::to_string(n); }

}  // namespace

PkgInfo::PkgInfo(const char* n, unsigned char p) : name{}, priority(p) {
  std::string upper = platform::ToUpper(n ? n : "");
  // name{} zero-fills the array, so copying at most 259 upper-cased bytes always leaves a
  // terminating NUL. A null name stores an empty one.
  std::memcpy(name, upper.data(), std::min(upper.size(), size_t(kNameSize - 1)));
}

bool PkgInfo::operator==(const PkgInfo& other) const {
  return platform::EqualsNoCase(FileNamePart(name), FileNamePart(other.name));
}

PkgList::PkgList(const char* profileName) : IProfile(profileName) {
  _entries.reserve(8);
  setDefaultApplication(kApplication);
  load();
}

PkgList::~PkgList() { removeAll(); }

int PkgList::load() {
  // Clearing first lets a second load replace the list rather than add to it. The return value is
  // the number of entries kept.
  removeAll();
  if (!hasKey("Count")) return 0;
  long n = integerValue("Count");
  for (long i = 1; i <= n; ++i) {
    std::string nameKey = Numbered("Name", int(i)), prioKey = Numbered("Priority", int(i));
    // Numbers that lack either key, or that have an empty name, are skipped, so Count is a bound
    // rather than the result. A priority of 300 is stored as 44.
    if (!hasKey(nameKey.c_str()) || !hasKey(prioKey.c_str())) continue;
    std::string text = textValue(nameKey.c_str());
    if (text.empty()) continue;
    insertSorted(new PkgInfo(text.c_str(), static_cast<unsigned char>(integerValue(prioKey.c_str()) & 0xFF)));
  }
  return count();
}

void PkgList::save() {
  // The application is rewritten as a whole, in one replacement of the file, so a failure
  // half-way leaves the old list in place.
  std::vector<std::pair<std::string, std::string>> entries;
  entries.emplace_back("Count", std::to_string(count()));
  for (int p = 1; p <= count(); ++p) {
    entries.emplace_back(Numbered("Name", p), _entries[size_t(p - 1)]->name);
    entries.emplace_back(Numbered("Priority", p), std::to_string(unsigned(_entries[size_t(p - 1)]->priority)));
  }
  replaceApplication(entries, kApplication);
}

// Binary search over descending priorities, then a linear step. If a namesake is found, the entry
// lands after the run of namesakes; otherwise it goes past entries of strictly higher priority.
// With 5,3,3,1 and a new 4, mid 1 (priority 3) sets high to 0, pos starts at 0, steps past the 5
// and inserts at 1.
void PkgList::insertSorted(PkgInfo* entry) {
  size_t n = _entries.size();
  size_t pos = 0;
  if (n > 0) {
    size_t low = 0, high = n - 1;
    bool found = false;
    while (low < high) {
      size_t mid = (low + high) / 2;
      if (*entry == *_entries[mid]) {
        low = mid;
        found = true;
        break;
      }
      // When mid is 0, high stays 0 instead of wrapping the unsigned index.
      if (entry->priority > _entries[mid]->priority)
        high = mid == 0 ? 0 : mid - 1;
      else
        low = mid + 1;
    }
    pos = low;
    // The search can stop on a namesake without ever testing it as mid.
    if (!found) found = pos < n && *entry == *_entries[pos];
    if (found) {
      while (pos < n && *entry == *_entries[pos]) ++pos;
    } else {
      while (pos < n && _entries[pos]->priority > entry->priority) ++pos;
    }
  }
  _entries.insert(_entries.begin() + std::ptrdiff_t(pos), entry);
}

int PkgList::find(const char* n) const {
  if (!n) return -1;
  // Stored names keep 259 characters, so the key is cut the same way.
  std::string key = platform::ToUpper(n).substr(0, PkgInfo::kNameSize - 1);
  for (size_t i = 0; i < _entries.size(); ++i) {
    std::string_view stored = _entries[i]->name;
    // A three-character key is compared with the first three characters of each file-name part, so
    // "abc" finds "C:\DIR\ABCDEF.DLL". A part shorter than three, such as "AB", fails the length
    // check. Any other key must equal the whole stored name.
    std::string_view compared = key.size() == 3 ? FileNamePart(stored).substr(0, 3) : stored;
    if (compared.size() == key.size() && platform::EqualsNoCase(compared, key)) return int(i);
  }
  return -1;
}

int PkgList::add(const char* n, unsigned char p) {
  // A name that find already matches, including by a three-character code, is refused with -1. The
  // index returned comes from finding the name again after insertion.
  if (!n || find(n) != -1) return -1;
  PkgInfo* entry = new (std::nothrow) PkgInfo(n, p);
  if (!entry) return -1;
  insertSorted(entry);
  return find(n);
}

int PkgList::remove(const char* n) {
  int i = find(n);
  if (i != -1) remove(i);
  return i;
}

int PkgList::remove(int index) {
  // The index is returned as given, in range or not. An out-of-range index changes nothing.
  if (index >= 0 && index < count()) {
    delete _entries[size_t(index)];
    _entries.erase(_entries.begin() + index);
  }
  return index;
}

void PkgList::removeAll() {
  for (PkgInfo* e : _entries) delete e;
  _entries.clear();
}

const char* PkgList::name(int index) const {
  return index >= 0 && index < count() ? _entries[size_t(index)]->name : nullptr;
}

unsigned char PkgList::priority(int index) const {
  return index >= 0 && index < count() ? _entries[size_t(index)]->priority : 0;
}

// ---------------------------------------------------------------------------------------
// C interface over one process-wide list

namespace {

// One list for the process: VXIniMgmtOpen opens it, and VXIniMgmtClose saves and frees it.
PkgList* g_list = nullptr;

template <class F>
int Guarded(F&& body) {
  try {
    return body();
  } catch (...) {
    return -1;
  }
}

}  // namespace

extern "C" {

int VXIniMgmtOpen(const char* profile) {
  return Guarded([&] {
    if (!profile || !*profile) return 0;
    // If a list is already open, a new profile is ignored and the call still returns 1.
    if (!g_list) g_list = new PkgList(profile);
    return 1;
  });
}

int VXIniMgmtClose(void) {
  return Guarded([] {
    if (g_list) {
      g_list->save();  // a failed save keeps the list open for another try
      delete g_list;
      g_list = nullptr;
    }
    return 1;
  });
}

int addEntry(const char* name, unsigned char priority) {
  return Guarded([&] {
    if (!g_list) return 0;  // nothing was added
    return g_list->add(name, priority) == -1 ? 0 : 1;
  });
}

int delEntry(const char* name) {
  return Guarded([&] {
    if (!g_list) return 0;
    // Each remove takes the first match, so a three-character code removes every package whose
    // file name starts with it. The number removed is returned.
    int removed = 0;
    while (g_list->remove(name) != -1) ++removed;
    return removed;
  });
}

int clearInifile(void) {
  return Guarded([] {
    // Empties only the list in memory; the profile changes when VXIniMgmtClose saves.
    if (g_list) g_list->removeAll();
    return 1;
  });
}

int listEntries(const char* profile, const char* outputPath) {
  return Guarded([&] {
    if (!outputPath || !*outputPath) return 0;
    // A list the caller already has open is listed and stays open with its changes; one
    // opened here goes again unsaved.
    std::unique_ptr<PkgList> ownList;
    if (profile && *profile && !g_list) ownList = std::make_unique<PkgList>(profile);
    // An empty profile lists nothing even when a list is open, which gives a file holding only
    // Count 0.
    PkgList* list = ownList ? ownList.get() : (profile && *profile ? g_list : nullptr);
    int n = list ? list->count() : 0;
    DWORD rc = platform::RewriteFileStream(outputPath, [&](FILE* out) {
      tx0::WriteTop(out, kApplication);
      tx0::WriteKey(out, "Count");
      tx0::WriteVal(out, std::to_string(n));
      for (int p = 1; p <= n; ++p) {
        tx0::WriteKey(out, Numbered("Name", p));
        tx0::WriteVal(out, list->name(p - 1));
        tx0::WriteKey(out, Numbered("Priority", p));
        tx0::WriteVal(out, std::to_string(unsigned(list->priority(p - 1))));
      }
      return true;
    });
    return rc == ERROR_SUCCESS ? n : -1;
  });
}

}
