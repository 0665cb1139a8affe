// libFuzzer entry: a mail as a POP3 server could hand it over, through the package parser,
// the Schema checks and every row fetch.
#include <stddef.h>
#include <stdint.h>

#include "warehouse/foundation/ywpxcol.h"
#include "warehouse/mail/ywpxpop.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  VXPOP3Source source(nullptr);
  if (source.useMessage(reinterpret_cast<const char*>(data), static_cast<long>(size))) return 0;
  if (source.parseMessage() || source.describeColumns()) return 0;
  int rows = 0;
  while (source.fetch() == 0 && rows < 1000000) ++rows;
  return 0;
}
