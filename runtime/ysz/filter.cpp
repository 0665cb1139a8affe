/*
 * Parses the trace-filter command into words split on blanks, tabs and line ends, and checks the
 * fixed words and keywords without regard to case. It then hands the unit prefix and the class
 * words to yrs::AddTraceFilter, whose answer decides the result.
 */
#include "runtime/ysz/filter.h"

#include <string>
#include <string_view>
#include <vector>

#include "platform/strings.h"
#include "runtime/yrs/ras1.h"

namespace {

std::vector<std::string> Words(std::string_view text) {
  std::vector<std::string> out;
  std::string cur;
  for (char c : text) {
    if (c == ' ' || c == '\t' || c == '\r' || c == '\n') {
      if (!cur.empty()) out.push_back(cur), cur.clear();
    } else {
      cur += c;
    }
  }
  if (!cur.empty()) out.push_back(cur);
  return out;
}

// A keyword matches as a case-free prefix of the word; what follows it, possibly empty, becomes
// the value.
bool Keyword(const std::string& word, std::string_view key, std::string& value) {
  if (word.size() < key.size() || !platform::EqualsNoCase(std::string_view(word).substr(0, key.size()), key)) return false;
  value = word.substr(key.size());
  return true;
}

}  // namespace

extern "C" int YSZ_FilterCommand(const char* command) {
  if (!command) return 22;
  std::vector<std::string> w = Words(command);
  if (w.size() < 4 || !platform::EqualsNoCase(w[0], "ADD") || !platform::EqualsNoCase(w[1], "FILTER")) return 22;
  std::string unit, classes;
  if (!Keyword(w[2], "UNIT=", unit) || unit.empty() || !Keyword(w[3], "CLASS=", classes)) return 22;
  // Class words may follow as further words or be joined by commas.
  for (size_t i = 4; i < w.size(); ++i) classes += " " + w[i];
  for (char& c : classes)
    if (c == ',') c = ' ';
  // A bare "CLASS=" with no words after it leaves no class word, and it is refused here before the
  // trace settings are touched.
  if (Words(classes).empty()) return 22;
  return yrs::AddTraceFilter(unit, classes) ? 0 : 22;
}
