// CArgLst: an argument list in argc/argv form, built from a separated text, an argv array,
// a packed block of NUL-terminated strings or another list.
//
//   CArgLst args("a b \"c d\" e", " \t");   // 4 arguments: a, b, c d, e
//   const char* v = args.SwitchVal("d", "", 0, "/-");
#pragma once

#include <ostream>

#include "framework/collections.h"

class CArgLst {
 public:
  CArgLst();
  CArgLst(const CArgLst& other);
  explicit CArgLst(const CStringList& list);
  CArgLst(const char* text, const char* separators);
  CArgLst(int argc, const char* const* argv);
  explicit CArgLst(const void* packed);
  ~CArgLst();

  void Set(const CArgLst& other);
  void Set(const CStringList& list);
  void Set(const char* text, const char* separators);
  void Set(int argc, const char* const* argv);
  void Set(const void* packed);
  CArgLst& operator=(const CArgLst& other);

  int GetCount() const { return m_nCount; }
  int GetSize() const { return m_nBlockSize; }
  const char* GetArgLst() const { return m_pBlock; }
  const char* const* GetArgArray() const { return m_ppTable; }
  const char* operator[](int index) const { return GetArg(index); }
  const char* GetArg(int index) const;

  int FindArg(const char* text, int start) const;
  const char* GetParm(int n, const char* def, const char* switchChars) const;
  int FindSwitch(const char* name, int start, const char* switchChars) const;
  int IsSwitchSet(const char* name, int start, const char* switchChars) const;
  // The value lives in a buffer of the list that the next call overwrites.
  const char* SwitchVal(const char* name, const char* def, int start, const char* switchChars) const;
  int DelArgPtr(int index);
  // Released by the caller with free().
  char* CmdLine() const;

  void Reset();

 protected:
  static char* MemDup(const void* mem, int length);
  static char** BldPtrTbl(char* block, int count);
  static int CountArgs(const char* block, int& count);

 private:
  int m_nCount = 0;
  int m_nBlockSize = 0;
  int m_nTableSize = 0;
  char** m_ppTable = nullptr;
  char* m_pBlock = nullptr;
  mutable CString m_strSwitchVal;
};

int operator==(const CArgLst& a, const CArgLst& b);
int operator==(const CArgLst& a, const char* b);
int operator==(const char* a, const CArgLst& b);
int operator!=(const CArgLst& a, const CArgLst& b);
int operator!=(const CArgLst& a, const char* b);
int operator!=(const char* a, const CArgLst& b);
std::ostream& operator<<(std::ostream& os, const CArgLst& list);
