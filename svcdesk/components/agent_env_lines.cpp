// The agent's environment-file lines of one key prefix: read into a map, and replaced.
#include <string>
#include <vector>

#include "platform/file.h"
#include "svcdesk/components/agent_object.h"

namespace {

constexpr const char* kEnvCopyName = "tmpenv";

bool BeginsWith(const std::string& line, const std::string& prefix) { return line.compare(0, prefix.size(), prefix) == 0; }

}  // namespace

void CAgentObject::ReadEnvFileToMap(const CString& prefix, CMapStringToString& map) {
  std::vector<std::string> lines;
  if (platform::ReadTextLines(m_strEnvFilePath.str(), lines) != ERROR_SUCCESS) return;
  for (const std::string& line : lines) {
    if (line.find(prefix.str()) == std::string::npos) continue;
    size_t equals = line.find('=');
    if (equals == std::string::npos) continue;
    // The key ends at the first "=": a value may hold further ones.
    std::string key = line.substr(0, equals);
    if (BeginsWith(key, prefix.str())) map[CString(key)] = CString(line.substr(equals + 1));
  }
}

BOOL CAgentObject::WriteEnvFileLines(const CString& prefix, const CStringArray& lines) {
  std::vector<std::string> old;
  if (platform::ReadTextLines(m_strEnvFilePath.str(), old) != ERROR_SUCCESS) return FALSE;
  if (platform::CopyFile(m_strEnvFilePath.str(), kEnvCopyName, false) != ERROR_SUCCESS) return FALSE;
  std::vector<std::string> updated;
  bool replaced = false;
  auto given = [&] {
    for (INT_PTR i = 0; i < lines.GetSize(); ++i) updated.push_back(lines[i].str());
  };
  for (const std::string& line : old) {
    if (!BeginsWith(line, prefix.str())) {
      updated.push_back(line);
      continue;
    }
    if (!replaced) given();
    replaced = true;
  }
  // A file without such lines gets them at its end.
  if (!replaced) given();
  return platform::RewriteTextFile(m_strEnvFilePath.str(), updated) == ERROR_SUCCESS;
}
