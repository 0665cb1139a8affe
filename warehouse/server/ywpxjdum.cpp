/*
 * Both entry points only write enter and exit trace records and return 0.
 */
#include "warehouse/server/ywpxjdum.h"

#include "runtime/yrs/ras1.h"

RAS1_UNIT("ywpxjdum");

int VXJDBC::initJava() {
  RAS1_ENTRY("VXJDBC::initJava");
  RAS1_ENTER();
  RAS1_EXIT(0);
  return 0;
}

int VXJDBC::terminateJava() {
  RAS1_ENTRY("VXJDBC::terminateJava");
  RAS1_ENTER();
  RAS1_EXIT(0);
  return 0;
}
