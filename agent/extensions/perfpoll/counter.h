// CCounter: one counter column of one row. It keeps the counter's previous raw values (and
// its base counter's), takes the snapshot's time deltas from its sample and turns them into
// the column's value by the formula of the counter type, then stores the value in the
// column's output form. A trigger log, switched on in perfpoll.ini, records percentages
// above a threshold.
//
//   CCounter c(sample, row, 0);                 // column 0 of the sample
//   c.Process(&counter, &instance, &object);    // once per snapshot
//   c.Ennunciate(rowStart);                     // the column's bytes into the row
#pragma once

#include <stdint.h>
#include <stdio.h>

#include <memory>
#include <vector>

class CSample;
class CInstance;
class CPerfCounter;
class CPerfObject;
class CPerfObjectInstance;

// A counter column as the sample describes it.
struct One_Counter {
  uint32_t index = 0;
  uint32_t offset = 0;
  uint32_t length = 0;
  uint32_t outputType = 0;
  double scale = 1.0;
};

// Output types of a counter column.
constexpr uint32_t kOutputInt32 = 2;
constexpr uint32_t kOutputRaw = 3;
constexpr uint32_t kOutputDouble = 100;

// Counter types whose base is the following counter definition.
bool CounterNeedsBase(uint32_t type);

// The terms of one formula, for the formula alone.
struct CounterTerms {
  uint32_t type = 0;
  uint64_t newRaw = 0, oldRaw = 0;
  uint32_t baseType = 0;
  uint64_t newBase = 0, oldBase = 0;
  double deltaSystem = 0, delta100ns = 0, deltaObject = 0;  // 0 on the first sample
  double frequency = 0;        // the snapshot's performance frequency
  double objectTime = 0;       // the object's current performance time
  double objectFrequency = 0;
  double systemTime = 0;       // the snapshot's performance time
};
// The formula of the counter type (before scaling).
double CounterFormula(const CounterTerms& t);

class CCounter {
 public:
  CCounter(CSample* sample, CInstance* row, int column);
  ~CCounter();
  CCounter(const CCounter&) = delete;
  CCounter& operator=(const CCounter&) = delete;

  // counter: the instance's counter at its definition; instance: for the base, which is the
  // definition that follows (read by the same cursor). Returns 0.
  int Process(CPerfCounter* counter, CPerfObjectInstance* instance, CPerfObject* object);
  void Ennunciate(uint8_t* rowStart) const;

  uint32_t Index() const { return _desc.index; }
  double Value() const { return _value; }

  // The trigger-log settings, once per process (tests reset them).
  static void EstablishDebugVariables();
  static void ResetDebugVariables();

  static bool sm_bMessageTriggersSet;
  static bool sm_bMessageTriggersPresent;
  static float sm_fPercentMessageTriggerLow;
  static float sm_fPercentMessageTriggerHigh;
  static unsigned char sm_bPercentMessageIncludeDetails;
  static FILE* sm_pLogFile;

 private:
  void Trigger(double dt) const;

  CSample* _sample;
  CInstance* _row;
  CPerfObject* _object = nullptr;
  One_Counter _desc;
  uint32_t _type = 0;
  uint64_t _new = 0, _old = 0;
  uint32_t _baseType = 0;
  uint64_t _newBase = 0, _oldBase = 0;
  bool _first = true;
  double _value = 0;
  union {
    int32_t i;
    double d;
  } _storage{};
  std::vector<uint8_t> _raw;  // output type 3
};

extern char g_szDebugFileName[256];
