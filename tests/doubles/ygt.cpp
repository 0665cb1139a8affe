// The agent framework double: the predicate and situation classes and the log, recording
// every call; the framework's containers come from the agent base library linked in whole.
#include <stdlib.h>
#include <string.h>

#include <atomic>
#include <mutex>

#include "tests/doubles/ygtdouble.h"

namespace ygtdouble {
namespace {
// Calls into the double are appended, under one mutex, to a shared list; tests read a copy with
// Calls and empty it with ClearCalls. Predicate destructions go to a separate atomic counter that
// DeletedPredicates reads. TestSituation answers column tests from the row a test set, while vxagf
// gives every situation its name. ConvertTextThres hands back its own malloc'd copy of the text,
// unless the text is kUnconvertible.
std::mutex g_mutex;
std::vector<Call> g_calls;
std::atomic<int> g_deleted{0};

void Record(Call c) {
  std::lock_guard l(g_mutex);
  g_calls.push_back(std::move(c));
}
}  // namespace

// The copy is made under the lock, so a test can walk it while other threads go on recording.
std::vector<Call> Calls() {
  std::lock_guard l(g_mutex);
  return g_calls;
}

void ClearCalls() {
  std::lock_guard l(g_mutex);
  g_calls.clear();
}

int DeletedPredicates() { return g_deleted.load(); }

TestSituation::TestSituation(const char* name) { _name = strdup(name); }
TestSituation::~TestSituation() { free(_name); }

// Only comparison 1 with a matching value gives 1: with NODE set to cpu0, ColumnTest(_, "NODE", 1,
// "cpu0") is 1, and comparison 2 or a null value is 0. A null column is looked up as "".
int TestSituation::ColumnTest(void*, const char* column, int comparison, const char* value) {
  auto it = m_row.find(column ? column : "");
  return comparison == 1 && value && it != m_row.end() && it->second == value ? 1 : 0;
}

}  // namespace ygtdouble

vxagf::~vxagf() = default;
void vxagf::Reserved1() {}
void vxagf::Reserved2() {}
void vxagf::Reserved3() {}
void vxagf::Reserved4() {}
void vxagf::Reserved5() {}
void vxagf::Reserved6() {}
void vxagf::Reserved7() {}
int vxagf::ColumnTest(void*, const char*, int, const char*) { return 0; }
// A null name reads as an empty string.
const char* vxagf::SituationName() { return _name ? _name : ""; }

AGF_Predicate::AGF_Predicate() = default;
// Each destruction adds one to the count.
AGF_Predicate::~AGF_Predicate() { ygtdouble::g_deleted.fetch_add(1); }
unsigned long AGF_Predicate::CheckForException(vxagf*, void*) {
  ygtdouble::Record({"check", "", "", ""});
  return 7;
}
unsigned long AGF_Predicate::Slot2(void*, void*) { return 2; }
unsigned long AGF_Predicate::Slot3(void*, void*, void*) { return 3; }
unsigned long AGF_Predicate::Slot4(void*, void*, void*) { return 4; }
unsigned long AGF_Predicate::Slot5() { return 5; }
unsigned long AGF_Predicate::ModifyPredicate(vxagf*, const char* column, void* native, unsigned short length) {
  // The native value is read as length bytes and kept as text.
  ygtdouble::Record({"modify", column ? column : "", std::string(static_cast<const char*>(native), length), ""});
  return 0;
}
unsigned long AGF_Predicate::ConvertTextThres(vxagf*, const char* column, const char* text, unsigned short length,
                                              void** native, unsigned short* nativeLength) {
  std::string value(text ? text : "", length);
  ygtdouble::Record({"convert", column ? column : "", value, ""});
  // The call is recorded, but native and nativeLength are left unset.
  if (value == ygtdouble::kUnconvertible) return 1;
  *native = malloc(length ? length : 1);
  memcpy(*native, value.data(), length);
  *nativeLength = length;
  return 0;
}
unsigned long AGF_Predicate::Slot8() { return 8; }
void AGF_Predicate::PrintSelf() { ygtdouble::Record({"print", "", "", ""}); }
unsigned long AGF_Predicate::Slot10(void*) { return 10; }
unsigned long AGF_Predicate::Slot11(void*) { return 11; }
unsigned long AGF_Predicate::Slot12() { return 12; }

int VXAGF_insert_log(const char* messageId, const char* text, const char* component) {
  ygtdouble::Record({"log", messageId ? messageId : "", text ? text : "", component ? component : ""});
  return 0;
}
