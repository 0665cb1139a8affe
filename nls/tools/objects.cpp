// ylgmkdata: Object files and the control file of the locale directory.
#include "nls/tools/mkdata.h"

#include <iconv.h>
#include <unicode/ucal.h>
#include <unicode/ucnv.h>
#include <unicode/ucol.h>
#include <unicode/ucoleitr.h>
#include <unicode/udat.h>
#include <unicode/uloc.h>
#include <unicode/ulocdata.h>
#include <unicode/unum.h>
#include <unicode/uregion.h>
#include <unicode/uset.h>
#include <unicode/ustring.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/file.h"

namespace mkdata {

// Any result other than ERROR_SUCCESS from the platform layer becomes a thrown runtime_error
// through Fail.
void WriteWholeFile(const fs::path& file, const std::string& bytes) {
  if (platform::RewriteFileBytes(file.string(), bytes) != ERROR_SUCCESS) Fail("cannot write " + file.string());
}

// Lays out a 76-byte header holding the magic at 0, the version at 4 and the part count at 8, then
// a 16-bit size and 32-bit offset per part. Each part starts at a 16-byte boundary, and parts
// holds at most four entries, one per slot pair.
void WriteObject(const fs::path& file, uint32_t version, const std::vector<Bytes>& parts) {
  Bytes out(76, 0);
  Put32(out, 0, 0x476CF462u);
  Put32(out, 4, version);
  Put16(out, 8, uint32_t(parts.size()));
  // Part 1 uses size 10 and offset 12. Parts 2 to 4 use 16/20, 24/28 and 32/36.
  static const size_t sizeAt[4] = {10, 16, 24, 32}, offAt[4] = {12, 20, 28, 36};
  for (size_t i = 0; i < parts.size(); ++i) {
    // The 76-byte header pads to 80, so the first part always starts at offset 80.
    Align(out, 16);
    if (parts[i].size() > 0xFFFF) Fail(file.string() + ": part " + std::to_string(i + 1) + " too large");
    Put16(out, sizeAt[i], uint32_t(parts[i].size()));
    // An empty part records offset 0, although the padding before it is still written.
    Put32(out, offAt[i], parts[i].empty() ? 0 : uint32_t(out.size()));
    out.insert(out.end(), parts[i].begin(), parts[i].end());
  }
  WriteWholeFile(file, std::string(out.begin(), out.end()));
}

std::string FileName(int type, uint16_t id) {
  static const char* const prefix[4] = {"la", "te", "cp", "so"};
  char buf[32];
  // For example, type 2 with id 932 gives "cp_00932.nls". type must be 0 to 3 to index prefix.
  std::snprintf(buf, sizeof buf, "%s_%05d.nls", prefix[type], id);
  return buf;
}


// Sorts entries by type, then id, and writes one 38-byte record each: id at 0, type at 2, name at
// 4. Names are cut to 33 bytes, so at least one zero byte follows every name. The header matches
// WriteObject's, with the version left 0 and one part at offset 76.
void WriteControl(const fs::path& dir, std::vector<DirEntry> entries) {
  std::sort(entries.begin(), entries.end(),
            [](const DirEntry& a, const DirEntry& b) { return a.type != b.type ? a.type < b.type : a.id < b.id; });
  Bytes d;
  for (auto& e : entries) {
    size_t at = d.size();
    d.resize(at + 38, 0);
    Put16(d, at, e.id);
    d[at + 2] = uint8_t(e.type);
    std::memcpy(d.data() + at + 4, e.name.c_str(), std::min<size_t>(e.name.size(), 33));
  }
  Bytes out(76, 0);
  Put32(out, 0, 0x476CF462u);
  Put16(out, 8, 1);
  Put16(out, 10, uint32_t(d.size()));
  Put32(out, 12, 76);
  out.insert(out.end(), d.begin(), d.end());
  WriteWholeFile(dir / "control.nls", std::string(out.begin(), out.end()));
}

}  // namespace mkdata
