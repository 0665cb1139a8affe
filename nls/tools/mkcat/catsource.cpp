// ylgmkcat: the message-source reader.
#include "nls/tools/mkcat/catsource.h"

#include <cctype>
#include <sstream>
#include <vector>

namespace mkcat {

namespace {

// Messages go to this set until a $set directive appears. Set 0 is rejected by the parser, so 1 is
// the lowest set a source can name.
constexpr uint32_t kDefaultSet = 1;

// Reads decimal digits from *at onward and leaves *at just past them. It fails when no digit is
// read or when the value passes 32 bits. The value is checked in 64 bits after each digit, so
// "4294967296" fails on its last digit, with *value left untouched.
bool ParseNumber(const std::string& s, size_t* at, uint32_t* value) {
  size_t start = *at;
  uint64_t v = 0;
  while (*at < s.size() && std::isdigit(uint8_t(s[*at]))) {
    v = v * 10 + uint32_t(s[*at] - '0');
    if (v > 0xFFFFFFFFu) return false;
    ++*at;
  }
  *value = uint32_t(v);
  return *at > start;
}

// Joins continued lines: a backslash at the very end of a line continues it on the next.
std::vector<std::pair<int, std::string>> LogicalLines(const std::string& text) {
  // Each entry pairs a logical line with the number of the physical line it starts on, so an error
  // inside a continued message names its first line.
  std::vector<std::pair<int, std::string>> lines;
  std::istringstream in(text);
  std::string line, joined;
  int number = 0, first = 0;
  while (std::getline(in, line)) {
    ++number;
    // The CR is stripped before trailing backslashes are counted, so CRLF sources continue lines
    // just as LF sources do.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (joined.empty()) first = number;
    size_t slashes = 0;
    while (slashes < line.size() && line[line.size() - 1 - slashes] == '\\') ++slashes;
    // Only an odd run of trailing backslashes continues the line. Two backslashes are an escaped
    // backslash and end the line, while three continue it. Only the final backslash is removed;
    // the others stay for Unescape.
    if (slashes % 2 == 1) {
      joined += line.substr(0, line.size() - 1);
      continue;
    }
    lines.push_back({first, joined + line});
    joined.clear();
  }
  // A last physical line that ends in a backslash is still kept as a logical line.
  if (!joined.empty()) lines.push_back({first, joined});
  return lines;
}

// Decodes the text from at into *out. When the text starts with the $quote character, it runs to
// the next quote. Escapes are handled before the quote test, so a backslash before a quote keeps
// the quote as literal text through the default branch.
bool Unescape(const std::string& s, size_t at, int quote, std::string* out, std::string* why) {
  out->clear();
  bool quoted = quote >= 0 && at < s.size() && uint8_t(s[at]) == quote;
  if (quoted) ++at;
  for (; at < s.size(); ++at) {
    char c = s[at];
    if (quoted && uint8_t(c) == quote) return true;  // the rest of the line after the quote is ignored
    if (c != '\\') {
      *out += c;
      continue;
    }
    // A backslash that is the line's last character is dropped. For quoted text this then ends as
    // unterminated.
    if (++at >= s.size()) break;
    char e = s[at];
    switch (e) {
      case 'n': *out += '\n'; break;
      case 't': *out += '\t'; break;
      case 'v': *out += '\v'; break;
      case 'b': *out += '\b'; break;
      case 'r': *out += '\r'; break;
      case 'f': *out += '\f'; break;
      case '\\': *out += '\\'; break;
      default:
        if (e >= '0' && e <= '7') {
          int v = 0, k = 0;
          while (k < 3 && at < s.size() && s[at] >= '0' && s[at] <= '7') v = v * 8 + (s[at++] - '0'), ++k;
          // The digit loop leaves at one past the last octal digit, so "\101" adds 65. Stepping
          // back lets the for loop's increment land right after the digits.
          --at;
          *out += char(v);
        } else {
          *out += e;  // an unknown escape stands for the character itself
        }
    }
  }
  // Unquoted text simply ends with the line, but quoted text without its closing quote fails.
  if (quoted) {
    *why = "unterminated quoted text";
    return false;
  }
  return true;
}

}  // namespace

// Merges messages into whatever catalog already holds. It stops at the first bad line and writes
// "line N: reason" to *error. The current set and the $quote setting carry over from line to line.
bool ParseSource(const std::string& text, Catalog* catalog, std::string* error) {
  uint32_t set = kDefaultSet;
  int quote = -1;
  for (const auto& [lineNumber, line] : LogicalLines(text)) {
    auto fail = [&, n = lineNumber](const std::string& why) {
      *error = "line " + std::to_string(n) + ": " + why;
      return false;
    };
    if (line.empty()) continue;
    if (line[0] == '$') {
      size_t at = 1;
      std::string word;
      while (at < line.size() && std::isalpha(uint8_t(line[at]))) word += line[at++];
      // A $ followed by no letters, as in "$ note" or a lone "$", is a comment.
      if (word.empty()) continue;  // a comment
      while (at < line.size() && (line[at] == ' ' || line[at] == '\t')) ++at;
      if (word == "set" || word == "delset") {
        uint32_t n;
        // The number of $delset is validated like that of $set but changes nothing.
        if (!ParseNumber(line, &at, &n) || n == 0) return fail("bad set number");
        // $delset removes a set of an existing catalog; a catalog is always written afresh.
        if (word == "set") set = n;
      } else if (word == "quote") {
        // The character right after the blanks becomes the quote. "$quote" with nothing after it
        // turns quoting off.
        quote = at < line.size() ? uint8_t(line[at]) : -1;
      } else {
        return fail("unknown directive $" + word);
      }
      continue;
    }
    size_t at = 0;
    uint32_t n;
    // A line that starts with a blank and then a number is rejected. Only lines made up entirely
    // of blanks are skipped.
    if (!ParseNumber(line, &at, &n)) {
      bool blank = true;
      for (char c : line) blank = blank && (c == ' ' || c == '\t');
      if (blank) continue;
      return fail("a message line starts with its number");
    }
    if (n == 0) return fail("message numbers start at 1");
    // "12" alone deletes message 12 from the current set, and a missing set or message is ignored.
    // "12" followed by a blank stores an empty text instead.
    if (at >= line.size()) {  // a number alone deletes the message
      auto s = catalog->find(set);
      if (s != catalog->end()) s->second.erase(n);
      continue;
    }
    // Only one blank is consumed here. Any further blanks become part of the message text.
    if (line[at] != ' ' && line[at] != '\t') return fail("a blank separates the number from the text");
    std::string message, why;
    // A later line with the same number replaces the earlier text.
    if (!Unescape(line, at + 1, quote, &message, &why)) return fail(why);
    (*catalog)[set][n] = message;
  }
  return true;
}

}  // namespace mkcat
