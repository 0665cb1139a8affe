// The test programs and libraries of this folder are found through the shared test support.
#pragma once

#include "tests/support/programs.h"
