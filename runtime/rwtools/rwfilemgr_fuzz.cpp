// libFuzzer entry: the bytes of a data file, opened by the file-space manager. Whatever the
// file holds, opening either raises RWFileErr or gives blocks that lie inside the file and
// can be read, labelled, freed and handed out again.
#include <stddef.h>
#include <stdint.h>
#include <stdlib.h>
#include <unistd.h>

#include <string>

#include "runtime/rwtools/rwfilemgr.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::string path = [] {
    char tmpl[] = "/tmp/rwfilemgr-fuzz-XXXXXX";
    int fd = mkstemp(tmpl);
    if (fd >= 0) close(fd);
    return std::string(tmpl);
  }();
  FILE* f = fopen(path.c_str(), "wb");
  if (!f) return 0;
  fwrite(data, 1, size, f);
  fclose(f);
  try {
    RWFileManager fm(path.c_str());
    std::string label;
    bool whole = false;
    char buf[64];
    for (RWoffset at : fm.usedOffsets()) {
      if (at <= 0 || fm.blockSize(at) == 0) __builtin_trap();
      fm.label(at, &label, &whole);
      if (fm.SeekTo(at)) fm.ReadSome(buf, sizeof buf);
    }
    RWoffset a = fm.allocate(40, "fuzz", 4, "key");
    if (a && !fm.rewrite(a, "again", 5, "key")) __builtin_trap();
    if (a && !fm.deallocate(a)) __builtin_trap();
  } catch (const RWFileErr&) {
  }
  return 0;
}
