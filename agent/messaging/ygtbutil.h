// Small services of the agent base library: timestamps, time conversions into caller
// buffers, blank trimming, feature bits, option and token scanners, the time-probe record.
//
//   char stamp[17];
//   AGF_GenerateTimeStamp(stamp, 0);               // "1050917114521000": CYYMMDDHHMMSSmmm
//   char token[64];
//   char* rest = AGF_NextToken(token, "x, y", " ,");   // token "x", rest "y"
//   char probe[YGT_TIME_PROBE_LENGTH];
//   YGT_SetTimeProbeData(probe, 1);                // UTC
#pragma once

#include <time.h>

constexpr int YGT_TIMESTAMP_LENGTH = 16;
constexpr int YGT_TIME_PROBE_LENGTH = 112;

int AGF_GenerateTimeStamp(char* out, int ageMs);
char* AGF_CopyUnpad(char* out, char* text, int length);
struct tm* YGT_localtime(const time_t* when, struct tm* out);
struct tm* YGT_gmtime(const time_t* when, struct tm* out);
// out holds at least 26 characters.
char* YGT_asctime(const struct tm* t, char* out);
char* YGT_ctime(const time_t* when, char* out);
int AGF_CheckForFeatureBit(const char* affinity, const char* feature);
char* AGF_NextTokenFromOption(char* token, char* text, const char* delimiters);
char* AGF_NextToken(char* token, const char* text, const char* delimiters);
const char* AGF_SplitAtString(char* head, const char* text, const char* separator);
int YGT_SetTimeProbeData(char* record, int utc);
