/*
 * Keeps one static build record filled from the build's value macros, with slots 9 to 17 empty,
 * and hands its address to every caller.
 */
#include "agent/messaging/ygtbubld.h"

#include "ygtbubld_values.h"

namespace {
YGT_BuildInfo g_build = {
    YGT_BUILD_INFO_COUNT,
    {YGTB_DATE, YGTB_TIME, YGTB_SOURCE, YGTB_PLATFORM, YGTB_MACHINE, YGTB_TARGET, YGTB_COMPONENT, YGTB_LEVEL,
     YGTB_REVISION, "", "", "", "", "", "", "", "", ""},
    YGT_BUILD_NOTICE_COUNT,
    {YGTB_NOTICE1, YGTB_NOTICE2},
};
}  // namespace

YGT_BuildInfo** YGT_GetBuildInfo(YGT_BuildInfo** out) {
  // A null out stores nothing and returns null.
  if (out) *out = &g_build;
  return out;
}
