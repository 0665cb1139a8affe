/*
 * Wraps a framework predicate. Each evaluation first runs the situation's configuration tree
 * against the wrapped predicate and then returns the wrapped predicate's own check. The wrapper
 * owns the wrapped predicate and deletes it.
 */
#include "agent/extensions/limitxml/ygtlxprd.h"

#include "agent/extensions/limitxml/ygtlxcfg.h"
#include "runtime/yrs/ras1.h"

RAS1_UNIT("ygtlxprd");

AGF_ConfigurablePredicate::~AGF_ConfigurablePredicate() { delete _wrapped; }

unsigned long AGF_ConfigurablePredicate::CheckForException(vxagf* situation, void* argument) {
  // The thresholds' own result does not decide the evaluation.
  _node->ConfigurePredicate(situation, argument, _wrapped);
  return _wrapped->CheckForException(situation, argument);
}

void AGF_ConfigurablePredicate::PrintSelf() {
  RAS1_ENTRY("AGF_ConfigurablePredicate::PrintSelf");
  RAS1_ALWAYS("User Defined Local Predicates:");
  _wrapped->PrintSelf();
}
