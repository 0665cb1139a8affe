// CPerfName: the counter title database of the local or another computer: "Last Counter"
// and "Last Help" of the perflib key, and the titles of "Counter 009" indexed by number.
//
//   CPerfName names(nullptr);                       // the local computer
//   const char* t = names.GetNameFromIndex(230);    // "Process"; null without a title
#pragma once

#include <stdint.h>

#include <memory>
#include <string>
#include <vector>

class CPerfName {
 public:
  explicit CPerfName(const char* computer);
  CPerfName(const CPerfName&) = delete;
  CPerfName& operator=(const CPerfName&) = delete;

  // 0, or 4, 8, 12, 16 or 120 (see the traces).
  int LoadLastIndex();
  int LoadPerfString(const char* valueName, uint32_t highestIndex);
  const char* GetNameFromIndex(uint32_t index) const;

  bool HasText() const { return !_text.empty(); }
  uint32_t LastCounter() const { return _lastCounter; }
  uint32_t LastHelp() const { return _lastHelp; }
  const char* Computer() const { return _computer.empty() ? nullptr : _computer.c_str(); }

 private:
  uint32_t _lastCounter = 0;
  uint32_t _lastHelp = 0;
  std::vector<const char*> _index;
  std::vector<char> _text;
  std::string _computer;
};
