/*
 * Implements the metafile tools. ParseMetafile turns lines into a Metafile, which holds an
 * application and its tables with their sources and attributes, and it stops at the first fault.
 * Load reads a named file, parses it, and prints and traces any failure. YUQP_ValidateMetaFile and
 * YUQP_UnpackMetafileToText both go through Load and add their own output only for a valid file.
 * YUQP_GenerateMetaFile writes a skeleton file named after a data source, and all messages go to
 * the stream set by YUQP_SetOutput, or to standard output while that stream is null.
 */
#include "runtime/yuqp/yuqp.h"

#include <stdlib.h>

#include <sstream>

#include "platform/file.h"
#include "platform/path.h"
#include "platform/strings.h"
#include "runtime/yrs/ras1.h"

RAS1_UNIT("yuqpmeta");

namespace {

// Null until YUQP_SetOutput is called; setting it back to null returns output to standard output.
FILE* g_out = nullptr;
FILE* Out() { return g_out ? g_out : stdout; }

// istringstream splits on any white space, including tabs and the carriage return that ends a CRLF
// line, so those never reach a word.
std::vector<std::string> Words(const std::string& line) {
  std::istringstream in(line);
  std::vector<std::string> words;
  for (std::string w; in >> w;) words.push_back(w);
  return words;
}

// Case-insensitive prefix test: "USER=bob" matches "user=".
bool HasPrefixNoCase(const std::string& word, std::string_view prefix) {
  return word.size() >= prefix.size() && platform::EqualsNoCase(std::string_view(word).substr(0, prefix.size()), prefix);
}

std::string LineError(size_t number, const std::string& what) {
  return "line " + std::to_string(number) + ": " + what;
}

}  // namespace

void YUQP_SetOutput(FILE* out) { g_out = out; }

namespace yuqp {

bool ParseMetafile(const std::vector<std::string>& lines, Metafile* out, std::string* error) {
  Metafile m;
  size_t lastName = 0;
  for (size_t i = 0; i < lines.size(); ++i) {
    std::vector<std::string> w = Words(lines[i]);
    // Blank and comment lines are skipped but still counted, so line numbers in errors match the
    // file.
    if (w.empty() || w[0][0] == '*') continue;
    std::string word = platform::ToUpper(w[0]);
    size_t number = i + 1;
    auto fail = [&](const std::string& what) {
      if (error) *error = LineError(number, what);
      return false;
    };
    if (word == "APPL") {
      if (!m.application.empty()) return fail("a second APPL statement");
      if (!m.tables.empty()) return fail("APPL must come before the tables");
      if (w.size() != 2) return fail("APPL takes one name");
      m.application = w[1];
    } else if (word == "NAME") {
      if (m.application.empty()) return fail("NAME before the APPL statement");
      if (w.size() != 2) return fail("NAME takes one table name");
      // A table's attributes are checked when the next NAME starts; the last table is checked
      // after the loop.
      if (!m.tables.empty() && m.tables.back().attributes.empty())
        return fail("table " + m.tables.back().name + " has no attributes");
      m.tables.push_back({w[1], "", "", {}});
      lastName = number;
    } else if (word == "SOURCE") {
      if (m.tables.empty()) return fail("SOURCE before a NAME statement");
      if (w.size() < 2) return fail("SOURCE needs a kind");
      Table& t = m.tables.back();
      t.sourceKind = platform::ToUpper(w[1]);
      // A later SOURCE replaces an earlier one, and its words are rejoined with single blanks. So
      // "SOURCE file  /tmp/d.txt" gives kind FILE and text "/tmp/d.txt".
      t.sourceText.clear();
      for (size_t k = 2; k < w.size(); ++k) t.sourceText += (k > 2 ? " " : "") + w[k];
    } else if (word == "ATTR") {
      if (m.tables.empty()) return fail("ATTR before a NAME statement");
      if (w.size() < 3 || w.size() > 4) return fail("ATTR takes a name, a type and a size");
      std::string type = platform::ToUpper(w[2]);
      if (type != "C" && type != "N" && type != "T") return fail("attribute type must be C, N or T");
      // The type is stored as its upper-case letter; the size stays 32 unless a fourth word gives
      // it.
      Attribute a{w[1], type[0], 32};
      if (w.size() == 4) {
        char* end = nullptr;
        long size = strtol(w[3].c_str(), &end, 10);
        // The whole word must be a number in range: "0", "8x" and "40000" fail, while "8" is kept.
        if (*end || size < 1 || size > 32767) return fail("attribute size must be 1 to 32767");
        a.size = int(size);
      }
      m.tables.back().attributes.push_back(a);
    } else {
      return fail("unknown statement " + w[0]);
    }
  }
  if (m.application.empty()) {
    if (error) *error = "no APPL statement";
    return false;
  }
  if (m.tables.empty()) {
    if (error) *error = "no NAME statement";
    return false;
  }
  if (m.tables.back().attributes.empty()) {
    if (error) *error = LineError(lastName, "table " + m.tables.back().name + " has no attributes");
    return false;
  }
  // out is written only on success, so a caller's Metafile is unchanged after a fault; out may be
  // null to validate only.
  if (out) *out = std::move(m);
  return true;
}

}  // namespace yuqp

namespace {

int Load(const char* name, yuqp::Metafile* m) {
  RAS1_ENTRY("YUQP_LoadMetafile");
  std::vector<std::string> lines;
  // A null or empty name counts as unreadable, not invalid.
  if (!name || !*name || platform::ReadTextLines(name, lines) != ERROR_SUCCESS) {
    fprintf(Out(), "Metafile %s cannot be read.\n", name ? name : "");
    RAS1_LINE(RAS1_ERROR, "unable to read metafile <%s>", name ? name : "");
    return YUQP_METAFILE_UNREADABLE;
  }
  std::string error;
  // m is complete only when this returns YUQP_METAFILE_VALID, and callers read it only then.
  if (!yuqp::ParseMetafile(lines, m, &error)) {
    fprintf(Out(), "Metafile %s is not valid: %s\n", name, error.c_str());
    RAS1_LINE(RAS1_ERROR, "metafile <%s> invalid: %s", name, error.c_str());
    return YUQP_METAFILE_INVALID;
  }
  return YUQP_METAFILE_VALID;
}

}  // namespace

int YUQP_ValidateMetaFile(const char* name) {
  yuqp::Metafile m;
  int rc = Load(name, &m);
  if (rc == YUQP_METAFILE_VALID)
    fprintf(Out(), "Metafile %s is valid: application %s, %zu table(s).\n", name, m.application.c_str(),
            m.tables.size());
  return rc;
}

int YUQP_UnpackMetafileToText(const char* name) {
  yuqp::Metafile m;
  int rc = Load(name, &m);
  if (rc != YUQP_METAFILE_VALID) return rc;
  fprintf(Out(), "Application: %s\n", m.application.c_str());
  for (const yuqp::Table& t : m.tables) {
    fprintf(Out(), "  Table: %s\n", t.name.c_str());
    // The Source line appears only for tables with a SOURCE statement, and a blank separates kind
    // and text only when there is text.
    if (!t.sourceKind.empty())
      fprintf(Out(), "    Source: %s%s%s\n", t.sourceKind.c_str(), t.sourceText.empty() ? "" : " ",
              t.sourceText.c_str());
    for (const yuqp::Attribute& a : t.attributes)
      fprintf(Out(), "    Attribute: %s %c %d\n", a.name.c_str(), a.type, a.size);
  }
  return 0;
}

int YUQP_GenerateMetaFile(const char* parameters) {
  RAS1_ENTRY("YUQP_GenerateMetaFile");
  std::vector<std::string> w = Words(parameters ? parameters : "");
  std::string dsn, user;
  // The first bare word is the data source and later bare words are ignored; a later user=
  // replaces an earlier one.
  for (const std::string& word : w) {
    if (HasPrefixNoCase(word, "user="))
      user = word.substr(5);
    else if (HasPrefixNoCase(word, "pswd="))
      continue;  // serves the data source's logon only; never kept
    else if (dsn.empty())
      dsn = word;
  }
  // The trace shows the same fixed mask whatever password was given.
  RAS1_LINE(RAS1_DETAIL, "generate for source <%s> user=%s pswd=********", dsn.c_str(), user.c_str());
  // Names containing a path separator, a colon, a wildcard or a quote are refused, and so are "."
  // and "..", so the file lands in the current folder. "../up" therefore returns 1.
  if (dsn.empty() || dsn.find_first_of("\\/:*?\"<>|") != std::string::npos || dsn == "." || dsn == "..") {
    fprintf(Out(), "Generate needs a data source name.\n");
    return 1;
  }
  // Lines end in CRLF, and the SOURCE line is written as a comment for the user to complete.
  std::string text = "* Metafile skeleton for data source " + dsn + ": add NAME, SOURCE and ATTR statements.\r\n";
  text += "APPL " + dsn + "\r\n";
  text += "* SOURCE ODBC " + dsn + (user.empty() ? "" : " user=" + user) + "\r\n";
  std::string file = dsn + ".mdl";
  if (platform::RewriteFileBytes(file, text) != ERROR_SUCCESS) {
    fprintf(Out(), "Metafile %s cannot be written.\n", file.c_str());
    return 3;
  }
  fprintf(Out(), "Metafile %s generated.\n", file.c_str());
  return 0;
}
