// The configuration nodes of the threshold file: one tree per situation, in file order. A key
// (or the situation itself, or a default) applies its children when its condition holds; a
// threshold puts its value, converted once to the predicate's native form, into the predicate.
//
//   AGF_KeyConfig* sit = new AGF_KeyConfig(nullptr, nullptr, "CPU_High");
//   sit->AppendNewConfig(new AGF_ThresholdConfig(sit, "VALUE", "90"));
//   sit->ConfigurePredicate(situation, argument, predicate);   // ModifyPredicate(VALUE, native "90")
#pragma once

#include <mutex>

#include "agent/extensions/limitxml/agf.h"

class LinkedList;

// Column names of the file keep at most this many characters.
constexpr int AGF_CONFIG_COLUMN_MAX = 11;
// ConfigurePredicate results: 0 applied (or nothing to apply), 1 key condition held and its
// children were applied, 2 passed up from a child.
constexpr int AGF_CONFIG_DONE = 2;

class AGF_PredicateConfig {
 public:
  explicit AGF_PredicateConfig(AGF_PredicateConfig* parent) : _parent(parent) {}
  virtual ~AGF_PredicateConfig();
  AGF_PredicateConfig(const AGF_PredicateConfig&) = delete;
  AGF_PredicateConfig& operator=(const AGF_PredicateConfig&) = delete;

  virtual int ConfigurePredicate(vxagf* situation, void* argument, AGF_Predicate* predicate) = 0;
  // Replaces the value with a copy of text (none for null); 0x21020002 without memory.
  virtual int SetValue(const char* text);

  AGF_PredicateConfig* Parent() { return _parent; }
  const char* Value() { return _value; }

 protected:
  AGF_PredicateConfig* _parent;
  char* _value = nullptr;
};

class AGF_KeyConfig : public AGF_PredicateConfig {
 public:
  AGF_KeyConfig(AGF_PredicateConfig* parent, const char* column, const char* value);
  ~AGF_KeyConfig() override;

  int ConfigurePredicate(vxagf* situation, void* argument, AGF_Predicate* predicate) override;
  // Appends child to the children (the list is made on the first append): 0, or 1.
  virtual int AppendNewConfig(AGF_PredicateConfig* child);

  int ProcessThresholds(vxagf* situation, void* argument, AGF_Predicate* predicate);
  const char* Column() { return _column; }

 private:
  char _column[AGF_CONFIG_COLUMN_MAX + 1] = "";
  LinkedList* _children = nullptr;
};

class AGF_ThresholdConfig : public AGF_PredicateConfig {
 public:
  AGF_ThresholdConfig(AGF_PredicateConfig* parent, const char* column, const char* value);
  ~AGF_ThresholdConfig() override;

  int ConfigurePredicate(vxagf* situation, void* argument, AGF_Predicate* predicate) override;
  const char* Column() { return _column; }

 private:
  char _column[AGF_CONFIG_COLUMN_MAX + 1] = "";
  void* _native = nullptr;
  unsigned short _nativeLength = 0;
  // The native value is stored on first use; predicates may be evaluated on several threads.
  std::mutex _nativeLock;
};
