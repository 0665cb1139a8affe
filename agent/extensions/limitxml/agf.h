// The agent framework's own classes that the threshold-override library calls. The framework
// is outside the system; tests supply it as a double (tests/doubles/ygt.cpp, libygt.so), which
// also carries the framework's containers (agent/messaging).
//
//   AGF_Predicate* p = ...;                          // made by the framework
//   unsigned long st = p->ConvertTextThres(sit, "VALUE", "90", 2, &native, &length);
//   if (st == 0) st = p->ModifyPredicate(sit, "VALUE", native, length);
//   if (sit->ColumnTest(argument, "NODE", 1, "cpu0")) ...   // the key's condition holds
#pragma once

// A situation as the framework evaluates it.
class vxagf {
 public:
  virtual ~vxagf();
  virtual void Reserved1();
  virtual void Reserved2();
  virtual void Reserved3();
  virtual void Reserved4();
  virtual void Reserved5();
  virtual void Reserved6();
  virtual void Reserved7();
  // Slot 8: non-zero when the data being evaluated (argument) has `value` in `column`
  // (comparison 1: equal).
  virtual int ColumnTest(void* argument, const char* column, int comparison, const char* value);

  const char* SituationName();

 protected:
  char* _name = nullptr;
};

// A situation's predicate; the slots the library reaches, in the framework's order.
class AGF_Predicate {
 public:
  AGF_Predicate();
  virtual ~AGF_Predicate();                                                   // 0
  virtual unsigned long CheckForException(vxagf* situation, void* argument);  // 1
  virtual unsigned long Slot2(void* a, void* b);                              // 2
  virtual unsigned long Slot3(void* a, void* b, void* c);                     // 3
  virtual unsigned long Slot4(void* a, void* b, void* c);                     // 4
  virtual unsigned long Slot5();                                              // 5
  virtual unsigned long ModifyPredicate(vxagf* situation, const char* column, void* native,
                                        unsigned short length);  // 6
  // 7: 0 when converted; *native is then a block of the C heap that the caller owns.
  virtual unsigned long ConvertTextThres(vxagf* situation, const char* column, const char* text,
                                         unsigned short length, void** native, unsigned short* nativeLength);
  virtual unsigned long Slot8();                                              // 8
  virtual void PrintSelf();                                                   // 9
  virtual unsigned long Slot10(void* a);                                      // 10
  virtual unsigned long Slot11(void* a);                                      // 11
  virtual unsigned long Slot12();                                             // 12
};

// A line in the agent's log.
int VXAGF_insert_log(const char* messageId, const char* text, const char* component);
