/*
 * Keeps registered classes and entries of objects under handles, with a use count per entry, all
 * behind one mutex. Create counts the creator's use, Use adds one and Drop ends one. Destroy marks
 * an entry, and the class's destroy routine gets the object when the entry is marked and its uses
 * reach zero, whichever comes last. For example, Create, Use, Destroy and two Drops call the
 * routine on the second Drop. The routine is always called after the lock is released.
 */
#include "runtime/yrs/res1.h"

#include <mutex>
#include <string>
#include <vector>

#include "runtime/yrs/internal.h"

namespace {

struct ClassInfo {
  RES1_DestroyRoutine destroy;
  std::string name;
};

// uses counts the creator's use plus each successful RES1_Use not yet dropped. Once destroyed is
// set, RES1_Use refuses the handle.
struct Entry {
  RES1_Class cls;
  void* object;
  unsigned uses;
  bool destroyed;
};

std::mutex g_mutex;
// Class numbers start at 1, so 0 is never a valid class.
std::vector<ClassInfo> g_classes;  // class n is g_classes[n - 1]
yrs::detail::HandleTable<Entry> g_entries;

// Runs the class's routine for an entry whose last use ended (called without the lock).
void Finish(RES1_DestroyRoutine destroy, void* object) {
  // Running without g_mutex held lets the routine call back into RES1 without deadlocking on the
  // non-recursive mutex.
  if (destroy) destroy(object);
}

}  // namespace

extern "C" {

int RES1_Register(RES1_Class* cls, RES1_DestroyRoutine destroy, const char* name, int nameLength) {
  if (!cls) return RES1_BAD_ARGUMENT;
  std::lock_guard<std::mutex> lock(g_mutex);
  // A null name or a length of zero or less stores an empty name.
  g_classes.push_back(ClassInfo{destroy, name && nameLength > 0 ? std::string(name, size_t(nameLength)) : std::string()});
  *cls = RES1_Class(g_classes.size());
  return 0;
}

int RES1_Create(uint32_t* handle, RES1_Class cls, int, void* object) {
  if (!handle) return RES1_BAD_ARGUMENT;
  std::lock_guard<std::mutex> lock(g_mutex);
  if (cls == 0 || cls > g_classes.size()) return RES1_NOT_FOUND;
  *handle = g_entries.Add(Entry{cls, object, 1, false});
  return 0;
}

int RES1_Use(uint32_t handle, RES1_Class cls, void** object) {
  std::lock_guard<std::mutex> lock(g_mutex);
  // Cleared first, so every failure leaves the caller's pointer null.
  if (object) *object = nullptr;
  Entry* e = g_entries.Find(handle);
  if (!e) return RES1_NOT_FOUND;
  if (e->cls != cls) return RES1_WRONG_CLASS;
  if (e->destroyed) return RES1_DESTROYED;
  ++e->uses;
  if (object) *object = e->object;
  return 0;
}

int RES1_Drop(uint32_t handle) {
  RES1_DestroyRoutine destroy = nullptr;
  void* object = nullptr;
  {
    std::lock_guard<std::mutex> lock(g_mutex);
    Entry* e = g_entries.Find(handle);
    if (!e) return RES1_NOT_FOUND;
    // A handle with no uses left cannot be dropped again.
    if (e->uses == 0) return RES1_BAD_ARGUMENT;
    // The entry is removed only when this Drop ends the last use of a handle already marked
    // destroyed. Otherwise only the count goes down.
    if (--e->uses > 0 || !e->destroyed) return 0;
    destroy = g_classes[e->cls - 1].destroy;
    object = e->object;
    g_entries.Remove(handle);
  }
  Finish(destroy, object);
  return 0;
}

int RES1_Destroy(uint32_t handle) {
  RES1_DestroyRoutine destroy = nullptr;
  void* object = nullptr;
  {
    std::lock_guard<std::mutex> lock(g_mutex);
    Entry* e = g_entries.Find(handle);
    if (!e) return RES1_NOT_FOUND;
    if (e->destroyed) return RES1_DESTROYED;
    e->destroyed = true;
    // With uses left, the last RES1_Drop removes the entry and runs the routine instead.
    if (e->uses > 0) return 0;
    destroy = g_classes[e->cls - 1].destroy;
    object = e->object;
    g_entries.Remove(handle);
  }
  Finish(destroy, object);
  return 0;
}

}  // extern "C"
