// Package list: package names with priorities 0 to 255, highest first, kept in a profile
// under the application "Packages" (Count, Name1.., Priority1..).
//
//   PkgList list("C:\\portal\\pkg.ini");    // loads
//   list.add("C:\\DIR\\ABCDEF.DLL", 5);       // stored upper-cased
//   list.find("abc");                          // 3 characters: matches ABCDEF by its file name
//   list.save();
#pragma once

#include <vector>

#include "pkgstore/pkgstore_api.h"
#include "runtime/daduva/iprofile.h"
#include "runtime/rwtools/rwcstring.h"

class PKGSTORE_API PkgInfo {
 public:
  static constexpr int kNameSize = 260;  // 259 characters and a NUL

  PkgInfo(const char* name, unsigned char priority);
  // Same file-name part (no directory, no extension), case ignored.
  bool operator==(const PkgInfo& other) const;
  // Higher priority sorts first.
  bool operator<(const PkgInfo& other) const { return priority > other.priority; }

  char name[kNameSize];
  unsigned char priority;
};
static_assert(sizeof(PkgInfo) == 261);

class PKGSTORE_API PkgList : public IProfile {
 public:
  explicit PkgList(const char* profileName);
  ~PkgList() override;  // does not save

  RWCString file() const { return RWCString(fileName()); }
  int load();
  void save();
  int find(const char* name) const;
  int add(const char* name, unsigned char priority);
  int remove(const char* name);
  int remove(int index);
  void removeAll();
  int count() const { return int(_entries.size()); }
  const char* name(int index) const;
  unsigned char priority(int index) const;

 private:
  void insertSorted(PkgInfo* entry);

  std::vector<PkgInfo*> _entries;
};
