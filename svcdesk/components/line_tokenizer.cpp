/*
 * Splits a line at its delimiters and trims only spaces; one variant keeps double-quoted spans
 * whole. Each NextToken or NextQuotedToken call removes its token and one delimiter from the
 * stored text, so successive calls walk the line from left to right until it is empty.
 */
#include "svcdesk/components/line_tokenizer.h"

std::string TrimBlanks(const std::string& text) {
  size_t first = text.find_first_not_of(' ');
  if (first == std::string::npos) return {};
  // For "  a\t ", first is 2 and the last non-blank is at 3, giving "a\t".
  return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

std::string StripQuotes(const std::string& text) {
  if (text.empty()) return text;
  std::string t = TrimBlanks(text);
  if (!t.empty() && t[0] == '"') {
    t.erase(0, 1);
    size_t last = t.rfind('"');
    // For " \"x y\" z", the text is trimmed, loses its opening quote, then loses the last quote
    // and the " z" after it, giving x y. A single quote loses only the opening one.
    if (last != std::string::npos) t.erase(last);
  }
  return t;
}

std::string CLineTokenizer::NextToken() {
  // Once the text is used up, every further call gives "".
  if (m_text.empty()) return {};
  size_t p = m_text.find_first_of(m_delimiters);
  std::string token;
  if (p == std::string::npos) {
    token.swap(m_text);
  } else {
    token = m_text.substr(0, p);
    m_text.erase(0, p + 1);
  }
  return TrimBlanks(token);
}

std::string CLineTokenizer::NextQuotedToken() {
  bool quoted = false;
  for (size_t i = 0; i < m_text.size(); ++i) {
    char c = m_text[i];
    if (c == '"') {
      // An unclosed quote makes the rest of the text a single token.
      quoted = !quoted;
    } else if (!quoted && m_delimiters.find(c) != std::string::npos) {
      std::string token = m_text.substr(0, i);
      m_text.erase(0, i + 1);
      return TrimBlanks(token);
    }
  }
  std::string token;
  token.swap(m_text);
  return TrimBlanks(token);
}
