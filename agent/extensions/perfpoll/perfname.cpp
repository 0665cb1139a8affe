/*
 * Builds a table from counter index numbers to title strings. The constructor reads the perflib
 * key's Last Counter and Last Help values, from a remote registry when a computer name is given.
 * It sizes the index table to the larger of the two plus one, then loads the Counter 009 text from
 * HKEY_PERFORMANCE_DATA and keeps titles up to Last Counter. The table holds pointers into _text,
 * so the table is cleared whenever the text is replaced. Failures are traced and reported as
 * nonzero return codes.
 */
#include "agent/extensions/perfpoll/perfname.h"

#include <stdlib.h>
#include <string.h>

#include <algorithm>
#include <new>

#include "agent/extensions/perfpoll/perfutil.h"
#include "platform/registry.h"

namespace {

constexpr char kWho[] = "CPerfName";
constexpr char kPerflib[] = "software\\microsoft\\windows nt\\currentversion\\perflib";

}  // namespace

// An empty name counts as the local computer. If the index load fails or Last Counter is 0, no
// titles are loaded and _index stays empty, so GetNameFromIndex returns null for every index.
CPerfName::CPerfName(const char* computer) {
  if (computer && *computer) _computer = computer;
  if (LoadLastIndex() != 0) return;
  if (_lastCounter == 0) {
    Util::Trace(kWho, "Last Index is zero", 0);
    return;
  }
  LoadPerfString("Counter 009", _lastCounter);
}

// The remote registry handle, when one is opened, is closed on every path after it is opened. The
// codes are 4 for a failed connection or key open, 8 for Last Counter, 12 for Last Help, 16 when
// both are zero and 120 when the table cannot be allocated.
int CPerfName::LoadLastIndex() {
  HKEY machine = HKEY_LOCAL_MACHINE;
  bool remote = false;
  if (!_computer.empty()) {
    LONG rc = RegConnectRegistry(_computer.c_str(), HKEY_LOCAL_MACHINE, &machine);
    if (rc != ERROR_SUCCESS) {
      Util::Trace(kWho, "Unable to connect with remote registry.", rc);
      return 4;
    }
    remote = true;
  }
  HKEY key = nullptr;
  LONG rc = RegOpenKeyEx(machine, kPerflib, 0, KEY_READ, &key);
  if (rc != ERROR_SUCCESS) {
    Util::Trace(kWho, "Error opening perflib", rc);
    if (remote) RegCloseKey(machine);
    return 4;
  }
  int result = 0;
  DWORD value = 0, size = sizeof value;
  rc = RegQueryValueEx(key, "Last Counter", nullptr, nullptr, reinterpret_cast<BYTE*>(&value), &size);
  if (rc != ERROR_SUCCESS) {
    Util::Trace(kWho, "Error retrieving last index:", rc);
    result = 8;
  } else {
    _lastCounter = value;
    // RegQueryValueEx overwrote size with the bytes it wrote, so it is reset before the second
    // query.
    size = sizeof value;
    rc = RegQueryValueEx(key, "Last Help", nullptr, nullptr, reinterpret_cast<BYTE*>(&value), &size);
    if (rc != ERROR_SUCCESS) {
      Util::Trace(kWho, "Error retrieving perflib value", rc);
      result = 12;
    } else {
      _lastHelp = value;
    }
  }
  RegCloseKey(key);
  if (remote) RegCloseKey(machine);
  if (result) return result;
  // With a Last Counter of 10 and a Last Help of 11, the table gets 12 entries, numbered 0 to 11.
  uint32_t highest = _lastCounter > _lastHelp ? _lastCounter : _lastHelp;
  if (highest == 0) {
    Util::Trace(kWho, "Last index was zero.\n", 0);
    return 16;
  }
  try {
    // assign replaces any earlier table with all-null entries.
    _index.assign(size_t(highest) + 1, nullptr);
  } catch (const std::bad_alloc&) {
    Util::Trace(kWho, "Out of memory.\n", 0);
    return 120;
  }
  return 0;
}

// Returns 4 when the table is not ready, the connection fails or the read fails, and 120 when
// allocation fails. It returns 0 even when parsing stops early at an out-of-range index.
int CPerfName::LoadPerfString(const char* valueName, uint32_t highestIndex) {
  if (_index.empty()) {
    Util::Trace(kWho, "Index table not ready.", 0);
    return 4;
  }
  // Another computer's performance data is not reachable here: the connection fails.
  if (!_computer.empty()) {
    HKEY remote = nullptr;
    LONG rc = RegConnectRegistry(_computer.c_str(), HKEY_PERFORMANCE_DATA, &remote);
    if (rc != ERROR_SUCCESS) {
      Util::Trace(kWho, "Unable to connect to remote registry performance data.", rc);
      return 4;
    }
    // On success the handle is closed at once; the reads below always go to the local
    // HKEY_PERFORMANCE_DATA.
    RegCloseKey(remote);
  }
  DWORD type = 0, size = 0;
  // A first query with no buffer asks only for the size, so ERROR_MORE_DATA counts as success
  // here.
  LONG rc = RegQueryValueEx(HKEY_PERFORMANCE_DATA, valueName, nullptr, &type, nullptr, &size);
  if (rc != ERROR_SUCCESS && rc != ERROR_MORE_DATA) {
    std::string text = std::string("Error reading registry for key: ") + valueName;
    Util::Trace(kWho, text.c_str(), rc);
    return 4;
  }
  std::vector<char> text;
  try {
    // The two extra zero bytes after the reported size give the walk below its terminating empty
    // string even when the data itself lacks one.
    text.assign(size_t(size) + 2, '\0');
  } catch (const std::bad_alloc&) {
    Util::Trace(kWho, "Out of memory.", 0);
    return 120;
  }
  // If the data grew between the two queries, this call fails and the load returns 4, leaving the
  // old table and text in place.
  rc = RegQueryValueEx(HKEY_PERFORMANCE_DATA, valueName, nullptr, &type, reinterpret_cast<BYTE*>(text.data()), &size);
  if (rc != ERROR_SUCCESS) {
    std::string msg = std::string("Error reading registry for key: ") + valueName;
    Util::Trace(kWho, msg.c_str(), rc);
    return 4;
  }
  // The entries point into the text: a new text starts a new table.
  std::fill(_index.begin(), _index.end(), nullptr);
  _text = std::move(text);
  // Pairs of strings (index, title) up to an empty string; the text ends in two NULs.
  const char* p = _text.data();
  const char* end = _text.data() + _text.size();
  while (p < end && *p) {
    const char* indexText = p;
    // strnlen is bounded by end, so a string with no NUL cannot carry p past the buffer.
    p += strnlen(p, size_t(end - p)) + 1;
    // An index with no title after it ends the walk.
    if (p >= end || !*p) break;
    const char* title = p;
    p += strnlen(p, size_t(end - p)) + 1;
    char* stop = nullptr;
    unsigned long index = strtoul(indexText, &stop, 10);
    // Index text that is not a number skips the pair.
    if (stop == indexText) continue;
    // The constructor passes Last Counter as the limit, so an entry above it stops all parsing and
    // leaves later titles null.
    if (index > highestIndex || index >= _index.size()) {
      Util::Trace(kWho, "Out of range index encountered", static_cast<long>(index));
      break;
    }
    // When an index appears twice, the later title wins.
    _index[index] = title;
  }
  return 0;
}

const char* CPerfName::GetNameFromIndex(uint32_t index) const {
  // Indices above Last Counter return null even when the table reaches up to Last Help.
  if (index > _lastCounter || index >= _index.size()) {
    Util::Trace(kWho, "Out of range index encountered.", static_cast<long>(index));
    return nullptr;
  }
  return _index[index];
}
