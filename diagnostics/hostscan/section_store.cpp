/*
 * Keeps an ini-style file in memory through the profile functions. The constructor reads every
 * section name and then each section's key=value entries. SetSection changes the held copy and
 * marks it changed, and Flush writes each held section back, so the file is not written between
 * construction and Flush. WriteReport uses it in that order, checking Error() after construction.
 */
#include "diagnostics/hostscan/section_store.h"

#include "framework/afxwin.h"
#include "platform/errors.h"
#include "platform/file.h"
#include "platform/profile.h"
#include "platform/strings.h"

namespace {
// Capacity, in characters, passed for the section-name list and for each section's entries.
constexpr DWORD kNamesSize = 8192;
constexpr DWORD kSectionSize = 8192;
constexpr const char* kWriteFailed = "WritePrivateProfileSection failed.";

// The strings of a list of terminated strings ended by an empty one.
std::vector<std::string> Strings(const std::string& list, DWORD length) {
  std::vector<std::string> out;
  // Stops at the count the call returned or at the empty string that ends the list; for example,
  // a\0b\0\0 with count 4 gives {a, b}.
  for (size_t at = 0; at < length && list[at] != '\0';) {
    std::string s(list.c_str() + at);
    at += s.size() + 1;
    out.push_back(std::move(s));
  }
  return out;
}
}  // namespace

SectionStore::SectionStore(std::string path) : m_path(std::move(path)) {
  if (!platform::FileExists(m_path)) {
    if (DWORD rc = platform::RewriteFileBytes(m_path, ""); rc != ERROR_SUCCESS) {
      m_error = rc;
      AfxMessageBox((m_path + ": " + platform::ErrorText(rc)).c_str(), MB_OK | MB_ICONSTOP);
      return;
    }
  }
  std::string names(kNamesSize, '\0');
  DWORD n = platform::GetPrivateProfileSectionNames(names.data(), kNamesSize, m_path.c_str());
  for (const std::string& name : Strings(names, n)) {
    Section s;
    s.name = name;
    std::string entries(kSectionSize, '\0');
    DWORD e = platform::GetPrivateProfileSection(name.c_str(), entries.data(), kSectionSize, m_path.c_str());
    for (const std::string& entry : Strings(entries, e)) {
      // Splits at the first '='. An entry without one becomes a key with an empty value.
      size_t eq = entry.find('=');
      s.keys.push_back(entry.substr(0, eq));
      s.values.push_back(eq == std::string::npos ? std::string() : entry.substr(eq + 1));
    }
    m_sections.push_back(std::move(s));
  }
}

void SectionStore::SetSection(const std::string& name, std::vector<std::string> keys,
                              std::vector<std::string> values) {
  // Marked even when the new entries equal the old.
  m_changed = true;
  for (Section& s : m_sections) {
    if (!platform::EqualsNoCase(s.name, name)) continue;
    s.keys = std::move(keys);
    s.values = std::move(values);
    return;
  }
  m_sections.push_back(Section{name, std::move(keys), std::move(values)});
}

bool SectionStore::Flush() {
  if (!m_changed) return true;
  bool ok = true;
  for (const Section& s : m_sections) {
    std::string entries;
    for (size_t i = 0; i < s.keys.size(); ++i) {
      // Missing values are written empty and surplus values are dropped.
      entries += s.keys[i] + "=" + (i < s.values.size() ? s.values[i] : std::string());
      entries += '\0';
    }
    // The second NUL ends the list that the profile call expects.
    entries += '\0';
    if (!platform::WritePrivateProfileSection(s.name.c_str(), entries.c_str(), m_path.c_str())) {
      AfxMessageBox(kWriteFailed, MB_OK | MB_ICONSTOP);
      ok = false;
    }
  }
  // Cleared even after a failure, so a second Flush writes nothing.
  m_changed = false;
  return ok;
}
