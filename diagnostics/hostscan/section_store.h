// An ini file held in memory: its sections in file order, each a name with its keys and
// values, written back section by section.
//
//   SectionStore store("C:\\Tools\\VarnixSysInfo.dat");   // loads, or creates the file
//   store.SetSection("Memory", {"Physical"}, {"512M\n"});
//   store.Flush();
#pragma once

#include <string>
#include <vector>

#include "platform/wintypes.h"

class SectionStore {
 public:
  struct Section {
    std::string name;
    std::vector<std::string> keys, values;
  };

  // Loads the file's sections; a missing file is created empty (a failure shows the file
  // error in a message box and leaves the store empty).
  explicit SectionStore(std::string path);
  // Replaces the entries of the section of that name (case ignored) or adds it at the end.
  void SetSection(const std::string& name, std::vector<std::string> keys, std::vector<std::string> values);
  // When changed, writes every section back; a section that cannot be written is shown in
  // a message box and the others still are. False when one failed.
  bool Flush();

  const std::vector<Section>& Sections() const { return m_sections; }
  // ERROR_SUCCESS, or why the file could not be made.
  DWORD Error() const { return m_error; }
  bool Changed() const { return m_changed; }

 private:
  std::string m_path;
  std::vector<Section> m_sections;
  bool m_changed = false;
  DWORD m_error = 0;
};
