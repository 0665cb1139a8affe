// The framework's non-UI part: strings, collections, files and resources.
#pragma once

#include "framework/collections.h"
#include "framework/cstring.h"
#include "framework/file.h"
#include "framework/resources.h"
#include "framework/styles.h"
