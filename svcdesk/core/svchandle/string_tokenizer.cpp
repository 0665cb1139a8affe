/*
 * Hands out delimiter-separated tokens one at a time from a shrinking remainder, skipping runs of
 * delimiters, with text and delimiters optionally upper-cased first.
 */
#include "svcdesk/core/svchandle/string_tokenizer.h"

CStringTokenizer::CStringTokenizer(const CString& text, const CString& delimiters, BOOL keepCase)
    : m_strRest(text), m_strDelimiters(delimiters) {
  if (!keepCase) {
    m_strRest.MakeUpper();
    m_strDelimiters.MakeUpper();
  }
}

CString CStringTokenizer::NextToken() {
  // Gives an empty token once the remainder is used up; a remainder holding only delimiters also
  // gives one.
  if (m_strRest.IsEmpty()) return CString();
  int start = 0;
  while (start < m_strRest.GetLength() && m_strDelimiters.Find(m_strRest[start]) >= 0) ++start;
  m_strRest = m_strRest.Mid(start);
  CString token = m_strRest.SpanExcluding(m_strDelimiters);
  m_strRest = m_strRest.Mid(token.GetLength());
  return token;
}
