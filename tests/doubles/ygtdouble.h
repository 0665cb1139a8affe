// The agent framework double (libygt.so): records what the threshold-override library asks of
// the framework's predicate, situation and log, and lets a test set the row a situation's
// column test looks at.
//
//   ygtdouble::TestSituation sit("CPU_High");
//   sit.SetColumn("NODE", "cpu0");
//   ... the library calls the predicate ...
//   for (const ygtdouble::Call& c : ygtdouble::Calls()) ...   // {"modify", "VALUE", "90"}
#pragma once

#include <map>
#include <string>
#include <vector>

#include "agent/extensions/limitxml/agf.h"

namespace ygtdouble {

struct Call {
  std::string op;      // "convert", "modify", "check", "print", "log"
  std::string column;  // log: the message id
  std::string text;    // the value, or the log line
  std::string extra;   // log: the component
};

std::vector<Call> Calls();
void ClearCalls();
// A ConvertTextThres of this text fails (result 1).
constexpr const char* kUnconvertible = "not-a-number";

class TestSituation : public vxagf {
 public:
  explicit TestSituation(const char* name);
  ~TestSituation() override;
  int ColumnTest(void* argument, const char* column, int comparison, const char* value) override;
  void SetColumn(const std::string& column, const std::string& value) { m_row[column] = value; }

 private:
  std::map<std::string, std::string> m_row;
};

// A predicate that counts its deletions.
int DeletedPredicates();

}  // namespace ygtdouble
