// Splits a text into tokens at any of a set of delimiter characters; runs of delimiters
// count as one, and without the keep-case flag text and delimiters are upper-cased first.
//
//   CStringTokenizer tok("C:\\Dir\\Sub", "\\", FALSE);
//   tok.NextToken();   // "C:", then "DIR", "SUB", then ""
#pragma once

#include "framework/cstring.h"

class CStringTokenizer {
 public:
  CStringTokenizer(const CString& text, const CString& delimiters, BOOL keepCase);

  // The next token, empty when none is left.
  CString NextToken();
  // What is left after the last token taken, its delimiters included.
  CString GetRest() const { return m_strRest; }

 private:
  CString m_strRest;
  CString m_strDelimiters;
};
