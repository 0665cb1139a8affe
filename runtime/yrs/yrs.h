// The base-services and trace library, all of it.
#pragma once

#include "runtime/yrs/anc1.h"
#include "runtime/yrs/bss1.h"
#include "runtime/yrs/pfm1.h"
#include "runtime/yrs/ras1.h"
#include "runtime/yrs/res1.h"
#include "runtime/yrs/sig1.h"
