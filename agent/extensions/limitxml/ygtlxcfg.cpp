/*
 * Builds and applies the configuration tree for one situation. Key nodes test one column of the
 * evaluated row and then run their children in order. Threshold nodes convert their text once
 * through the predicate and push the cached native value in with ModifyPredicate. A situation root
 * is a key with an empty column, so its children always run. A child that returns non-zero stops
 * its later siblings, which is how a matching key shuts out the keys and the default after it.
 */
#include "agent/extensions/limitxml/ygtlxcfg.h"

#include <stdlib.h>
#include <string.h>

#include <new>

#include "agent/messaging/ygtbulst.h"
#include "agent/messaging/ygtbustr.h"
#include "runtime/yrs/ras1.h"

RAS1_UNIT("ygtlxcfg");

namespace {

constexpr int kNoMemory = 0x21020002;

// Truncates to AGF_CONFIG_COLUMN_MAX characters and upper-cases, so the file's column "node"
// becomes "NODE" and matches the row. A null column gives an empty one, which a key treats as a
// condition that always holds.
void CopyColumn(char (&to)[AGF_CONFIG_COLUMN_MAX + 1], const char* column) {
  snprintf(to, sizeof to, "%s", column ? column : "");
  AGF_ConvertToUpper(to);
}

}  // namespace

AGF_PredicateConfig::~AGF_PredicateConfig() { free(_value); }

// Frees the old value first, so a failed strdup leaves no value at all rather than the previous
// one.
int AGF_PredicateConfig::SetValue(const char* text) {
  free(_value);
  _value = nullptr;
  if (!text) return 0;
  _value = strdup(text);
  return _value ? 0 : kNoMemory;
}

AGF_KeyConfig::AGF_KeyConfig(AGF_PredicateConfig* parent, const char* column, const char* value)
    : AGF_PredicateConfig(parent) {
  CopyColumn(_column, column);
  SetValue(value);
}

AGF_KeyConfig::~AGF_KeyConfig() {
  if (_children) {
    while (void* child = _children->RemoveFirst()) delete static_cast<AGF_PredicateConfig*>(child);
    delete _children;
  }
}

int AGF_KeyConfig::AppendNewConfig(AGF_PredicateConfig* child) {
  RAS1_ENTRY("AGF_KeyConfig::AppendNewConfig");
  if (!_children) {
    _children = new (std::nothrow) LinkedList(nullptr, nullptr);
    if (!_children) {
      RAS1_LINE(RAS1_ERROR, "Unable to allocate LinkedList!");
      return 1;
    }
  }
  return _children->AppendEntry(child);
}

int AGF_KeyConfig::ConfigurePredicate(vxagf* situation, void* argument, AGF_Predicate* predicate) {
  RAS1_ENTRY("AGF_KeyConfig::ConfigurePredicate");
  RAS1_ENTER();
  int result = 0;
  // Example: key NODE=cpu0 evaluated on a row whose NODE is cpu9 fails the equal test (comparison
  // 1) and returns 0, so the parent moves on to the next sibling. A key without a value is
  // compared against the empty string.
  if (_column[0] == '\0' || situation->ColumnTest(argument, _column, 1, _value ? _value : "") != 0)
    result = ProcessThresholds(situation, argument, predicate);
  RAS1_EXIT(result);
  return result;
}

int AGF_KeyConfig::ProcessThresholds(vxagf* situation, void* argument, AGF_Predicate* predicate) {
  RAS1_ENTRY("AGF_KeyConfig::ProcessThresholds");
  RAS1_ENTER();
  // Starts at 1, so a key whose condition held returns 1 even with no children or when every child
  // returned 0. A child's AGF_CONFIG_DONE is passed up as 2; any other non-zero becomes 1.
  int result = 1;
  if (_children) {
    LinkedListIter it(_children);
    while (void* child = it.Next()) {
      int r = static_cast<AGF_PredicateConfig*>(child)->ConfigurePredicate(situation, argument, predicate);
      if (r != 0) {
        result = r == AGF_CONFIG_DONE ? AGF_CONFIG_DONE : 1;
        break;
      }
    }
  }
  RAS1_EXIT(result);
  return result;
}

AGF_ThresholdConfig::AGF_ThresholdConfig(AGF_PredicateConfig* parent, const char* column, const char* value)
    : AGF_PredicateConfig(parent) {
  CopyColumn(_column, column);
  SetValue(value ? value : "");
}

AGF_ThresholdConfig::~AGF_ThresholdConfig() { free(_native); }

int AGF_ThresholdConfig::ConfigurePredicate(vxagf* situation, void* argument, AGF_Predicate* predicate) {
  RAS1_ENTRY("AGF_ThresholdConfig::ConfigurePredicate");
  RAS1_ENTER();
  (void)argument;
  const char* text = _value ? _value : "";
  // Held only around the one-time conversion; ModifyPredicate below runs unlocked with the cached
  // block.
  std::unique_lock lock(_nativeLock);
  if (!_native) {
    void* native = nullptr;
    unsigned short length = 0;
    unsigned long status = predicate->ConvertTextThres(situation, _column, text,
                                                       static_cast<unsigned short>(strlen(text)), &native, &length);
    // A failed conversion is not cached, so the next evaluation tries again, as the INODES test
    // shows. Its non-zero status also stops the siblings after it.
    if (status != 0) {
      RAS1_LINE(RAS1_ERROR, "Unable to convert [%s]:%s to native format.", _column, text);
      RAS1_EXIT(static_cast<int>(status));
      return static_cast<int>(status);
    }
    _native = native;
    _nativeLength = length;
  }
  lock.unlock();
  int result = static_cast<int>(predicate->ModifyPredicate(situation, _column, _native, _nativeLength));
  RAS1_EXIT(result);
  return result;
}
