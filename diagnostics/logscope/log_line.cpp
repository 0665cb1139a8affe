/*
 * Converts raw trace lines of the form "(hex.ms-thread:rest" into dated lines
 * "(stamp-{thread}rest". LineConverter keeps the hex text and the formatted text of the last
 * stamp, so consecutive lines with the same hex text format it only once. TakeKeys and
 * ReadCallLine then read a dated line by searching for braces, commas, quotes and parentheses, and
 * give empty or kNone results when a marker is missing. SameCallText compares ASCII text with case
 * ignored; ReadCallLine uses it both for the event word and, through its callers, for the call
 * text.
 */
#include "diagnostics/logscope/log_line.h"

#include <cctype>
#include <cstdlib>

namespace logscope {

namespace {

// Sixteen hex digits fill 64 bits, so longer text is refused before a shift could push the high
// digits out.
constexpr size_t kMaxHexDigits = 16;

bool ParseHex(std::string_view text, uint64_t* value) {
  // An empty time part, as in "(.5", fails here.
  if (text.empty() || text.size() > kMaxHexDigits) return false;
  uint64_t v = 0;
  for (char ch : text) {
    int d;
    if (ch >= '0' && ch <= '9') d = ch - '0';
    else if (ch >= 'a' && ch <= 'f') d = ch - 'a' + 10;
    else if (ch >= 'A' && ch <= 'F') d = ch - 'A' + 10;
    else return false;
    // Each digit shifts the value up by four bits; "1F" gives 0x1, then 0x1F, which is 31.
    v = (v << 4) | uint64_t(d);
  }
  *value = v;
  return true;
}

}  // namespace

bool LineConverter::Split(std::string_view raw, Parts* parts) {
  if (raw.empty() || raw[0] != '(') return false;
  size_t dot = raw.find('.', 1);
  if (dot == std::string_view::npos) return false;
  std::string_view hex = raw.substr(1, dot - 1);
  bool newStamp = false;
  // The cache is keyed on the hex text itself, so "0A" and "A" are each formatted even though they
  // are the same second.
  if (!m_haveLast || hex != m_lastHex) {
    uint64_t seconds = 0;
    // On failure the cached stamp is left as it was, and the line is not converted.
    if (!ParseHex(hex, &seconds) || !m_dates.Format(seconds, &m_text)) return false;
    m_lastHex.assign(hex);
    // newStamp follows the formatted text and not the hex, so two hex values that format alike do
    // not count as a new stamp.
    newStamp = !m_haveLast || m_text != m_lastText;
    // The swap makes the new text current and leaves the old buffer in m_text for the next
    // formatting to reuse.
    m_lastText.swap(m_text);
    m_haveLast = true;
  }
  // The milliseconds up to "-" are dropped; the thread up to ":" goes between braces.
  size_t threadAt = dot + 1;
  size_t dash = raw.find('-', dot + 1);
  // Without a dash after the dot, the thread starts right after the dot.
  if (dash != std::string_view::npos) threadAt = dash + 1;
  size_t colon = raw.find(':', threadAt);
  // The stamp points into m_lastText, so it is only valid until a later line changes the cached
  // stamp.
  parts->stamp = m_lastText;
  parts->newStamp = newStamp;
  // Without a ":" the rest of the line becomes the thread, and Convert writes no "}".
  parts->closed = colon != std::string_view::npos;
  if (parts->closed) {
    parts->thread = raw.substr(threadAt, colon - threadAt);
    parts->rest = raw.substr(colon + 1);
  } else {
    parts->thread = raw.substr(threadAt);
    parts->rest = {};
  }
  return true;
}

bool LineConverter::Convert(std::string_view raw, std::string* out, std::string_view* stamp) {
  Parts parts;
  if (!Split(raw, &parts)) return false;
  out->clear();
  // Size counts "(" and "-{" as 3 and adds the "}" when closed; "(A.1-T:x" becomes "(" + stamp +
  // "-{T}x".
  out->reserve(parts.Size());
  *out += '(';
  out->append(parts.stamp);
  *out += "-{";
  out->append(parts.thread);
  if (parts.closed) {
    *out += '}';
    out->append(parts.rest);
  }
  if (stamp) *stamp = parts.stamp;
  return true;
}

LineKeys TakeKeys(std::string_view dated, size_t from) {
  LineKeys keys;
  size_t brace = dated.find('}', from);
  if (brace != std::string_view::npos) {
    // The routine runs from just after the brace to the next comma; in "}ywpx,57" it is "ywpx".
    size_t comma = dated.find(',', brace + 1);
    if (comma != std::string_view::npos) keys.routine = dated.substr(brace + 1, comma - brace - 1);
  }
  // The title search starts at from and does not depend on whether a brace was found.
  size_t q1 = dated.find('"', from);
  if (q1 != std::string_view::npos) {
    size_t q2 = dated.find('"', q1 + 1);
    if (q2 != std::string_view::npos) keys.title = dated.substr(q1 + 1, q2 - q1 - 1);
  }
  return keys;
}

CallLine ReadCallLine(std::string_view dated) {
  CallLine line;
  size_t brace = dated.find('}');
  if (brace == std::string_view::npos) return line;
  std::string_view rest = dated.substr(brace + 1);
  // This is the first ")" after the brace; in ywpx,57,"Open") Entry it closes the three fields.
  size_t paren = rest.find(')');
  if (paren == std::string_view::npos) return line;
  std::string_view event = rest.substr(paren + 1);
  while (!event.empty() && (event[0] == ' ' || event[0] == '\t')) event.remove_prefix(1);
  // On a shorter remainder, substr returns fewer characters, so the size check in SameCallText
  // fails.
  if (SameCallText(event.substr(0, 5), "ENTRY")) line.event = CallLine::kEntry;
  else if (SameCallText(event.substr(0, 4), "EXIT")) line.event = CallLine::kExit;

  // Without its three fields an entry or exit line counts as neither.
  CallLine::Event event0 = line.event;
  // The event stays kNone until all three fields are found, and only then is the word read above
  // restored.
  line.event = CallLine::kNone;
  size_t c1 = rest.find(',');
  if (c1 == std::string_view::npos) return line;
  size_t c2 = rest.find(',', c1 + 1);
  if (c2 == std::string_view::npos) return line;
  size_t close = rest.find(')', c2 + 1);
  if (close == std::string_view::npos) return line;
  line.hasCall = true;
  line.event = event0;
  // In ywpx,57,"Open") Entry, c1 is 4, c2 is 7 and close is 14, so the text becomes ywpx "Open".
  line.text.reserve(c1 + 1 + (close - c2 - 1));
  line.text.append(rest.substr(0, c1));
  line.text += ' ';
  line.text.append(rest.substr(c2 + 1, close - c2 - 1));
  return line;
}

bool SameCallText(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    unsigned char x = static_cast<unsigned char>(a[i]), y = static_cast<unsigned char>(b[i]);
    // The bytes are cast to unsigned char first, because tolower takes only unsigned char values
    // or EOF.
    if (x != y && std::tolower(x) != std::tolower(y)) return false;
  }
  return true;
}

}  // namespace logscope
