// Registry keys whose names begin with a text, a DNS text record through the lookup
// program, and a web address in the browser.
#include <cctype>
#include <vector>

#include "framework/afxwin.h"
#include "platform/file.h"
#include "platform/process.h"
#include "platform/registry.h"
#include "platform/strings.h"
#include "platform/system.h"
#include "setup/instaid/instaid.h"
#include "setup/instaid/internal/instaid_internal.h"

namespace instaid {

namespace {

constexpr size_t kMaxDnsName = 253;
constexpr size_t kMaxDnsLabel = 63;
// What the shell answers when it took a request (any value above 32).
constexpr int kShellAccepted = 42;

struct KeyPattern {
  HKEY root = nullptr;
  CString subKey;
  CString prefix;  // upper case
};

// ROOT\KEY-PATH\NAME-PATTERN; false when it cannot be split.
bool SplitPattern(const char* pattern, KeyPattern& out) {
  if (!pattern) return false;
  CString text(pattern);
  int last = text.ReverseFind('\\');
  if (last < 0) return false;
  CString namePattern = text.Mid(last + 1);
  CString keyPath = text.Left(last);
  int first = keyPath.Find('\\');
  if (first < 0) return false;
  CString rootName = keyPath.Left(first);
  rootName.MakeUpper();
  if (rootName == "HKEY_CURRENT_USER") out.root = HKEY_CURRENT_USER;
  else if (rootName == "HKEY_LOCAL_MACHINE") out.root = HKEY_LOCAL_MACHINE;
  out.subKey = keyPath.Mid(first + 1);
  out.subKey.Trim();
  out.prefix = namePattern.IsEmpty() ? CString() : namePattern.Left(namePattern.GetLength() - 1);
  out.prefix.MakeUpper();
  return true;
}

// The matching subkey names in enumeration order; -1 when the key cannot be opened, 0 when
// it cannot be listed.
int MatchingSubkeys(const KeyPattern& p, std::vector<std::string>& names) {
  if (!p.root) return -1;
  HKEY key = p.root;
  if (!p.subKey.IsEmpty() && RegOpenKeyEx(p.root, p.subKey, 0, KEY_READ, &key) != ERROR_SUCCESS) return -1;
  DWORD count = 0, longest = 0;
  int result = 0;
  if (RegQueryInfoKey(key, nullptr, nullptr, nullptr, &count, &longest, nullptr, nullptr, nullptr, nullptr, nullptr,
                      nullptr) == ERROR_SUCCESS) {
    result = 1;
    std::vector<char> name(longest + 1);
    for (DWORD i = 0;; ++i) {
      DWORD size = DWORD(name.size());
      if (RegEnumKeyEx(key, i, name.data(), &size, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) break;
      std::string n(name.data(), size);
      if (platform::ToUpper(n).rfind(p.prefix.str(), 0) == 0) names.push_back(n);
    }
  }
  if (key != p.root) RegCloseKey(key);
  return result;
}

// Letters, digits, "-" and "_" in labels of at most 63, separated by single dots.
bool IsDnsName(std::string_view name) {
  if (name.empty() || name.size() > kMaxDnsName || name.front() == '.' || name.front() == '-') return false;
  size_t label = 0;
  for (char c : name) {
    if (c == '.') {
      if (label == 0) return false;
      label = 0;
      continue;
    }
    if (!std::isalnum(static_cast<unsigned char>(c)) && c != '-' && c != '_') return false;
    if (++label > kMaxDnsLabel) return false;
  }
  return true;
}

}  // namespace

}  // namespace instaid

using namespace instaid;

extern "C" int FindWCRegKey(const char* pattern, char* keyName) {
  KeyPattern p;
  if (!SplitPattern(pattern, p)) return -1;
  std::vector<std::string> names;
  int listed = MatchingSubkeys(p, names);
  if (listed <= 0) return listed;
  if (names.empty()) return 0;
  CopyOut(keyName, names.front(), kNameMax);
  return 1;
}

extern "C" int FindWCRegKeys(const char* pattern, const char* outputFile) {
  KeyPattern p;
  if (!SplitPattern(pattern, p)) return -1;
  std::vector<std::string> names;
  int listed = MatchingSubkeys(p, names);
  if (listed <= 0) return listed;
  if (!outputFile) return -1;
  if (platform::RewriteTextFile(outputFile, names) != ERROR_SUCCESS) return -1;
  return names.empty() ? 0 : 1;
}

extern "C" int GetDNSRecord(const char* dnsName, char* record) {
  std::string temp = platform::GetTempPath();
  if (temp.empty() || temp.size() > MAX_PATH) return -1;
  // The name goes to the lookup program as one argument, never through a shell.
  if (!dnsName || !IsDnsName(dnsName)) return 0;
  std::string output;
  if (platform::GetTempFileName(temp, "ns", 0, output) == 0) return -1;
  struct Remove {
    std::string path;
    ~Remove() { platform::DeleteFile(path); }
  } removeOutput{output};

  platform::ProcessOptions options;
  options.stdoutFile = output;
  platform::ProcessHandle lookup;
  if (platform::CreateProcessArgv({"nslookup", "-querytype=TXT", dnsName}, options, lookup) == ERROR_SUCCESS)
    while (lookup.Wait(1000) != WAIT_OBJECT_0) {
    }
  lookup.Close();

  std::vector<std::string> lines;
  if (platform::ReadTextLines(output, lines) != ERROR_SUCCESS) return -1;
  for (size_t i = 0; i < lines.size(); ++i) {
    if (lines[i].find("text =") == std::string::npos) continue;
    if (i + 2 >= lines.size()) return 0;
    CopyOut(record, lines[i + 2], kDnsLineMax);
    return 1;
  }
  return 0;
}

extern "C" int LaunchWebURL(HWND__*, const char* url) {
  std::string address = url ? url : "";
  std::string lower = platform::ToLower(address);
  // Only web addresses: a file or a program must not be opened through this door.
  bool web = (lower.rfind("http://", 0) == 0 && lower.size() > 7) || (lower.rfind("https://", 0) == 0 && lower.size() > 8);
  DWORD err = web ? platform::OpenInBrowser(address) : ERROR_INVALID_PARAMETER;
  if (err != ERROR_SUCCESS) {
    platform::SetLastError(err);
    MessageBox(nullptr, platform::ErrorText(err).c_str(), "GetLastError", MB_ICONINFORMATION);
    return 0;
  }
  return kShellAccepted;
}
