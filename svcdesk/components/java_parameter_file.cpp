/*
 * Reads a Java parameter file into three parallel lists, adding one entry to each list for every
 * kept line so the lists stay the same length. The first line picks the layout. A "Version" line
 * means every line is a name, then a blank, then a description. Otherwise the first line is a
 * heading and each later line is split at "|".
 */
#include "svcdesk/components/java_parameter_file.h"

#include <string>
#include <vector>

#include "platform/file.h"

void ReadJavaParameterFile(const CString& path, CStringArray& names, CStringArray& defaults,
                           CStringArray& descriptions) {
  std::vector<std::string> lines;
  // An empty path, a failed read or an empty file adds nothing to the lists.
  if (path.IsEmpty() || platform::ReadTextLines(path.str(), lines) != ERROR_SUCCESS || lines.empty()) return;
  if (CString(lines[0]).Left(7) == "Version") {
    for (const std::string& l : lines) {
      CString line(l);
      int blank = line.Find(' ');
      CString name = blank < 0 ? line : line.Left(blank);
      // A line that starts with a blank has an empty name and is skipped.
      if (name.IsEmpty()) continue;
      names.Add(name);
      defaults.Add(CString());
      descriptions.Add(blank < 0 ? CString() : line.Mid(blank + 1));
    }
    return;
  }
  for (size_t i = 1; i < lines.size(); ++i) {
    if (lines[i].empty() || lines[i][0] == '*') continue;
    CString line(lines[i]);
    std::vector<CString> fields;
    int start = 0;
    for (;;) {
      int bar = line.Find('|', start);
      CString field = bar < 0 ? line.Mid(start) : line.Mid(start, bar - start);
      field.Trim();
      if (!field.IsEmpty()) fields.push_back(field);
      if (bar < 0) break;
      start = bar + 1;
    }
    if (fields.empty()) continue;
    // Empty fields were dropped, so "x||y|z" gives the fields x, y and z: name x, default z and no
    // description. Field 1, the type, is not read.
    auto at = [&](size_t n) { return n < fields.size() ? fields[n] : CString(); };
    names.Add(at(0));
    defaults.Add(at(2));
    descriptions.Add(at(3));
  }
}
