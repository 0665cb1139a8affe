// AGF_ConfigurablePredicate: a situation's predicate wrapped so that each evaluation first
// puts the threshold file's values into it. Every other slot forwards to the wrapped one.
//
//   AGF_Predicate* p = new AGF_ConfigurablePredicate(framework_predicate, situationNode);
//   p->CheckForException(situation, argument);   // thresholds applied, then evaluated
//   delete p;                                    // deletes the wrapped predicate too
#pragma once

#include "agent/extensions/limitxml/agf.h"

class AGF_KeyConfig;

class AGF_ConfigurablePredicate : public AGF_Predicate {
 public:
  AGF_ConfigurablePredicate(AGF_Predicate* wrapped, AGF_KeyConfig* node) : _wrapped(wrapped), _node(node) {}
  ~AGF_ConfigurablePredicate() override;
  AGF_ConfigurablePredicate(const AGF_ConfigurablePredicate&) = delete;
  AGF_ConfigurablePredicate& operator=(const AGF_ConfigurablePredicate&) = delete;

  unsigned long CheckForException(vxagf* situation, void* argument) override;
  unsigned long Slot2(void* a, void* b) override { return _wrapped->Slot2(a, b); }
  unsigned long Slot3(void* a, void* b, void* c) override { return _wrapped->Slot3(a, b, c); }
  unsigned long Slot4(void* a, void* b, void* c) override { return _wrapped->Slot4(a, b, c); }
  unsigned long Slot5() override { return _wrapped->Slot5(); }
  unsigned long Slot8() override { return _wrapped->Slot8(); }
  void PrintSelf() override;
  unsigned long Slot10(void* a) override { return _wrapped->Slot10(a); }
  unsigned long Slot11(void* a) override { return _wrapped->Slot11(a); }
  unsigned long Slot12() override { return _wrapped->Slot12(); }

 private:
  AGF_Predicate* _wrapped;
  AGF_KeyConfig* _node;
};
