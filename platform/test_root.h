// Older name of the shared test root; new tests include tests/support/test_root.h.
#pragma once

#include "platform/root.h"
#include "tests/support/test_root.h"

namespace platform {
using TestRoot = vxtest::TestRoot;
}  // namespace platform
