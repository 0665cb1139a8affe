// The maintenance store of the C interface.
#include <cstdio>
#include <memory>
#include <string_view>

#include "pkgstore/pkgstore.h"
#include "pkgstore/tx0.h"
#include "pkgstore/vxbtree.h"
#include "pkgstore/vxtrace.h"
#include "platform/file.h"
#include "platform/path.h"

RAS1_UNIT("VXBTREE");

namespace {

// The single maintenance store that the dump and update functions read and write. It is null until
// an open succeeds and again after a close.
VXBTreeOnDisk* g_maint = nullptr;

struct FileCloser {
  void operator()(FILE* f) const { std::fclose(f); }
};
using FilePtr = std::unique_ptr<FILE, FileCloser>;

FILE* OpenRead(const char* path) { return std::fopen(platform::ResolvePath(path).c_str(), "rb"); }

// Only the part after the last backslash, slash or colon counts, so "C:\data.d\store" has no
// extension while "store.db" has one.
bool HasExtension(std::string_view path) {
  size_t slash = path.find_last_of("\\/:");
  std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
  return name.find('.') != std::string_view::npos;
}

// Turns any exception into -1 after tracing it with the operation's name, so callers see 1 for
// done, 0 for refused and -1 for failed.
template <class F>
int Guarded(const char* what, F&& body) {
  RAS1_ENTRY("VXBtreeMaint");
  try {
    return body();
  } catch (const std::exception& e) {
    RAS1_LINE(pkgstore::kTraceError, "%s: %s", what, e.what());
  } catch (...) {
    RAS1_LINE(pkgstore::kTraceError, "%s: unknown error", what);
  }
  return -1;
}

}  // namespace

extern "C" {

int VXBtreeMaintOpen(const char* path) {
  return Guarded("VXBtreeMaintOpen", [&] {
    // A path with an extension is refused with 0 and leaves any open store as it is.
    if (!path || !*path || HasExtension(path)) return 0;
    // One maintenance store: the one before is closed, not left open behind the new one.
    delete g_maint;
    g_maint = nullptr;
    auto store = std::make_unique<VXBTreeOnDisk>(path, 10, "\"");
    // The new store is installed only once it is open. By then the old one is gone, so a failed
    // open leaves no store.
    if (!store->isOpen()) return 0;
    g_maint = store.release();
    return 1;
  });
}

int VXBtreeMaintClose(void) {
  return Guarded("VXBtreeMaintClose", [] {
    delete g_maint;
    g_maint = nullptr;
    return 1;
  });
}

int dumpBtree(const char* path) {
  return Guarded("dumpBtree", [&] {
    if (!path || !*path || !g_maint) return 0;
    DWORD rc = platform::RewriteFileStream(path, [](FILE* out) {
      tx0::Dump(*g_maint, out, false);
      return true;
    });
    return rc == ERROR_SUCCESS ? 1 : 0;
  });
}

int updateBtree(const char* path) {
  return Guarded("updateBtree", [&] {
    if (!path || !*path || !g_maint) return 0;
    FilePtr in(OpenRead(path));
    if (!in) return 0;
    tx0::Load(in.get(), *g_maint, false);
    return 1;
  });
}

int dumpBtreeFp(FILE* fp, int verbose) {
  return Guarded("dumpBtreeFp", [&] {
    if (!g_maint || !fp) return 0;
    // The caller's stream is adopted and closed on return, even when the dump throws, so the
    // caller must not close it again.
    FilePtr out(fp);
    tx0::Dump(*g_maint, out.get(), verbose != 0);
    return 1;
  });
}

int updateBtreeFp(FILE* fp, int verbose) {
  return Guarded("updateBtreeFp", [&] {
    if (!g_maint || !fp) return 0;
    // The caller's stream is closed here, as in dumpBtreeFp.
    FilePtr in(fp);
    tx0::Load(in.get(), *g_maint, verbose != 0);
    return 1;
  });
}

}
