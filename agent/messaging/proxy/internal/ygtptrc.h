// Trace classes of the agent proxy and the sender program beyond the named ones.
#pragma once

#include "runtime/yrs/ras1.h"

namespace agtproxy::internal {

constexpr unsigned kFlow = RAS1_FLOW;
constexpr unsigned kDetail = RAS1_DETAIL;
constexpr unsigned kError = RAS1_ERROR;
// Columns of a data-source table as they are added.
constexpr unsigned kColumns = 0x08;
// Details of the transport: thresholds as sent, registration-file entries as written.
constexpr unsigned kTransport = 0x100;
// Handles of the resource registry as they are made, used and dropped.
constexpr unsigned kResource = 0x200;

}  // namespace agtproxy::internal

#include <string>
#include <vector>

namespace agtproxy::internal {

// Names of a subnode list split at blanks and commas; an empty name between two commas
// stays as an empty entry (callers trace and skip it).
inline std::vector<std::string> SplitNames(const char* list) {
  std::vector<std::string> names;
  if (!list) return names;
  const char* p = list;
  while (*p == ' ' || *p == ',') ++p;
  while (*p) {
    const char* e = p;
    while (*e && *e != ' ' && *e != ',') ++e;
    names.emplace_back(p, e);
    p = e;
    int commas = 0;
    while (*p == ' ' || *p == ',') commas += *p++ == ',';
    if (commas > 1 && *p) names.emplace_back();
  }
  return names;
}

}  // namespace agtproxy::internal
