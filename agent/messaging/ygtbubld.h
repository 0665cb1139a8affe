// The build record of the agent base library: texts the build fills in (date, time, source
// path, platform, machine, target, component, level, version-control id) and notice lines.
//
//   YGT_BuildInfo* info;
//   YGT_GetBuildInfo(&info);
//   printf("%s %s\n", info->info[YGT_BUILD_DATE], info->info[YGT_BUILD_TIME]);
#pragma once

constexpr int YGT_BUILD_INFO_COUNT = 18;
constexpr int YGT_BUILD_NOTICE_COUNT = 2;

// Indexes into YGT_BuildInfo::info.
enum {
  YGT_BUILD_DATE = 0,
  YGT_BUILD_TIME = 1,
  YGT_BUILD_SOURCE = 2,
  YGT_BUILD_PLATFORM = 3,
  YGT_BUILD_MACHINE = 4,
  YGT_BUILD_TARGET = 5,
  YGT_BUILD_COMPONENT = 6,
  YGT_BUILD_LEVEL = 7,
  YGT_BUILD_REVISION = 8,
};

struct YGT_BuildInfo {
  int infoCount;
  const char* info[YGT_BUILD_INFO_COUNT];
  int noticeCount;
  const char* notices[YGT_BUILD_NOTICE_COUNT];
};

// Stores the record's address in *out and returns out.
YGT_BuildInfo** YGT_GetBuildInfo(YGT_BuildInfo** out);
