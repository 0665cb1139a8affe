// Export marker of the pkgstore library (built with hidden visibility).
#pragma once

#if defined(PKGSTORE_BUILD)
#define PKGSTORE_API __attribute__((visibility("default")))
#else
#define PKGSTORE_API
#endif
