// A tokenizer over standard strings, and the blank and quote trimming of the Java
// applications' runtime files.
//
//   CLineTokenizer t(" !SET -sa=1 -sb=\"x y\"", " ");
//   t.NextToken();        // "" (the text begins with a delimiter)
//   t.NextQuotedToken();  // "!SET"
//   StripQuotes("\"x y\" rest");  // "x y"
#pragma once

#include <string>

class CLineTokenizer {
 public:
  CLineTokenizer(std::string text, std::string delimiters)
      : m_text(std::move(text)), m_delimiters(std::move(delimiters)) {}
  // The text before the first delimiter (trimmed); the text goes on after it.
  std::string NextToken();
  // As NextToken, but delimiters between double quotes do not count; the quotes stay.
  std::string NextQuotedToken();

 private:
  std::string m_text;
  std::string m_delimiters;
};

// Without leading and trailing blanks (tabs stay).
std::string TrimBlanks(const std::string& text);
// Trimmed; a leading double quote goes, with the last one and what follows it.
std::string StripQuotes(const std::string& text);
