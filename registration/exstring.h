// CExString: the framework string with searching, editing, word and number operations.
// Positions are 0-based byte indexes; "not found" is -1 (word positions count from 1).
//
//   CExString s("  first second");
//   CExString w = s.Word(1, 1, " ");          // "first"
#pragma once

#include "framework/cstring.h"

class CExString : public CString {
 public:
  CExString() = default;
  CExString(const CExString& other) = default;
  CExString(const CString& other) : CString(other) {}
  CExString(char c, int count) : CString(c, count) {}
  CExString(const char* text) : CString(text) {}
  CExString(const wchar_t* text);
  CExString(const char* text, int count) : CString(text, count) {}
  CExString(const unsigned char* text) : CString(reinterpret_cast<const char*>(text)) {}
  ~CExString() = default;

  CExString& operator=(const CExString& other) = default;
  CExString& operator=(const char* text) { CString::operator=(text); return *this; }

  int Find(const char* sub, int start) const;
  int FindOneOf(const char* set, int start) const;
  int FindAnyBut(const char* set, int start) const;
  void Delete(int pos, int count);
  void Insert(int pos, const char* text);
  void Insert(int pos, char c, int count);
  void Justify(int mode, int width);
  CExString Parse(const char* open, const char* close, const char* def) const;
  int Words(const char* delims) const;
  CExString Word(int n, int first, const char* delims) const;
  int WordIdx(int n, int first, const char* delims) const;
  int WordPos(const char* word, int first, const char* delims) const;
  double Value() const;
  void NumStr(double value, int width, int precision);
  void BitStr(int value, const char* pattern);
  void TrimRight(char c);
  void Pad(char c, int width);
};
