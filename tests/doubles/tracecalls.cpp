// tracecalls <log file>: traces Outer, which calls Middle twice, each calling Inner, with
// entry and exit events and one text line each, into <log file>.
#include <string>

#include "runtime/yrs/ras1.h"

RAS1_UNIT("tracecalls");

namespace {

int Inner(int x) {
  RAS1_ENTRY("Inner");
  RAS1_ENTER();
  RAS1_LINE(RAS1_ERROR, "inner value %d", x);
  RAS1_EXIT(x * 2);
  return x * 2;
}

int Middle(int x) {
  RAS1_ENTRY("Middle");
  RAS1_ENTER();
  int r = Inner(x) + 1;
  RAS1_EXIT(r);
  return r;
}

void Outer() {
  RAS1_ENTRY("Outer");
  RAS1_ENTER();
  Middle(1);
  Middle(2);
  RAS1_LINE(RAS1_ERROR, "Exit is near");
  RAS1_EXIT_VOID();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) return 2;
  yrs::SetTraceLevel(std::string("ERROR FLOW > ") + argv[1]);
  Outer();
  yrs::FlushTrace();
  return 0;
}
