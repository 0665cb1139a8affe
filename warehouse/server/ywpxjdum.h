// The access object of the JDBC program mode. It behaves exactly as VXODBC; initJava and
// terminateJava only mark the server's first and last steps in the trace.
#pragma once

#include "warehouse/server/ywpxodbc.h"

class VXJDBC : public VXODBC {
 public:
  static int initJava();
  static int terminateJava();
};
