// libFuzzer entry: random bytes as the performance-data block; the snapshot, every view and
// a catalogue merge must stay inside the block.
#include <stddef.h>
#include <stdint.h>

#include <memory>
#include <string>

#include "agent/extensions/perfpoll/perfsnap.h"
#include "agent/extensions/perfpoll/perftree.h"
#include "platform/perfdata_fixture.h"

// Installs a static fixture provider whose raw block is the fuzzer's bytes, then takes a "Global"
// snapshot and, only when it validates, walks every object, instance and counter, reading each
// name into a 256-byte buffer and each value into 8 bytes. Every view is owned by a unique_ptr and
// replaced in turn, and a catalogue is then constructed over the snapshot; the result is always 0.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static platform::FixturePerfProvider fx;
  platform::ScopedPerfDataProvider use(fx);
  fx.SetRawBlock(std::string(reinterpret_cast<const char*>(data), size));
  CPerfSnapshot snap(nullptr, nullptr, 0, 0);
  if (!snap.TakeSnapshot("Global")) return 0;
  CPerfObjectList objects(&snap, nullptr);
  for (std::unique_ptr<CPerfObject> o(objects.GetFirstPerfObject()); o; o.reset(objects.GetNextPerfObject())) {
    for (std::unique_ptr<CPerfObjectInstance> i(o->GetFirstObjectInstance()); i; i.reset(o->GetNextObjectInstance())) {
      char name[256];
      i->GetObjectInstanceName(name, sizeof name);
      for (std::unique_ptr<CPerfCounter> c(i->GetFirstCounter()); c; c.reset(i->GetNextCounter())) {
        uint64_t v;
        c->GetData(&v, sizeof v, nullptr);
      }
    }
  }
  CPerfObjectTree tree(nullptr, &snap);
  return 0;
}
