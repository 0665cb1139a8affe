// Money amounts written by a locale's currency rules: symbol and its place, sign text and its
// position or parentheses, the monetary point, grouping and fraction digits, in four forms.
//
// The whole text is assembled as a list of characters (each with its shift mode for the
// shift-sensitive code pages) and copied into the output while whole characters fit, so a
// cut output always ends on a character boundary and never runs past the caller's size.
#include <charconv>
#include <cmath>

#include "nls/format/internal/tcnumfmt.h"

using namespace tcfmt;

namespace {

constexpr uint32_t kInternational = 0x40;
constexpr uint32_t kAllowed = kDefaults | kTerminate | kInternational | kCharMode;
enum : int {
  kSymbol = 64, kIntlSymbol = 65, kMonPoint = 66, kMonSeparator = 67, kMonGrouping = 68,
  kCurrencyDigits = 69, kIntlDigits = 70, kPositiveSign = 71, kNegativeSign = 72,
  kPositivePrecedes = 73, kPositiveSpace = 74, kNegativePrecedes = 75, kNegativeSpace = 76,
  kPositivePosition = 77, kNegativePosition = 78,
};

enum Form { kPlain, kEx, kU, kW };

// One character of the assembled text: its units (bytes, UCS-2 units or one value) and, for
// shift-sensitive code pages, whether it stands in double-byte mode.
struct Ch {
  uint32_t u[4] = {};
  uint8_t n = 0;
  uint8_t mode = 0;
};
using Text = std::vector<Ch>;

Ch One(uint32_t unit) {
  Ch c;
  c.u[0] = unit;
  c.n = 1;
  return c;
}

struct CurrencyFamily {
  uint32_t open, close, space, zero;
};
CurrencyFamily CurrencyFamilyOf(const TCLocale* loc, bool ascii) {
  return ascii || TCCpAscii(loc->codePage) ? CurrencyFamily{0x28, 0x29, 0x20, 0x30}
                                           : CurrencyFamily{0x4D, 0x5D, 0x40, 0xF0};
}

// Splits a terminated text item into characters. Byte forms use the code page's length table;
// on shift-sensitive code pages the shift bytes set the mode and are not characters.
template <typename Unit>
Text Split(const TCLocale* loc, const Unit* s, int room) {
  Text t;
  if constexpr (sizeof(Unit) == 1) {
    const TCObject* cp = loc->codePage;
    const bool shift = loc->flags & TCLF_SHIFT;
    uint8_t mode = 0;
    int i = 0;
    while (i < room && s[i]) {
      const uint8_t b = uint8_t(s[i]);
      if (shift && b == TCCpSO(cp)) { mode = 1; ++i; continue; }
      if (shift && b == TCCpSI(cp)) { mode = 0; ++i; continue; }
      int len = mode ? TCCpMaxWidth(cp) : TCCpLen(cp, b);
      if (len < 1) len = 1;
      if (len > 4) len = 4;
      if (i + len > room) break;
      Ch c;
      for (int k = 0; k < len; ++k) c.u[k] = uint8_t(s[i + k]);
      c.n = uint8_t(len);
      c.mode = mode;
      t.push_back(c);
      i += len;
    }
  } else {
    for (int i = 0; i < room && s[i]; ++i) t.push_back(One(uint32_t(s[i])));
  }
  return t;
}

template <typename Unit>
int TextItem(TCLocale* loc, int item, Unit* buf, int room, int flags) {
  if constexpr (sizeof(Unit) == 1) return TCGetLocaleTextInfo(loc, item, buf, room, flags);
  else if constexpr (sizeof(Unit) == 2) return TCGetLocaleTextInfoU(loc, item, buf, room, flags);
  else return TCGetLocaleTextInfoW(loc, item, buf, room, flags);
}

// A text item read into its room (terminator included) and split; empty when missing.
template <typename Unit>
Text ReadText(TCLocale* loc, int item, int room, int flags) {
  Unit buf[kGroupingRoom + 1] = {};
  if (TextItem<Unit>(loc, item, buf, room, flags) <= 0) return {};
  return Split(loc, buf, room);
}

// The digits of the amount: integer part grouped by the monetary grouping, the monetary
// point, then F fraction digits of the "%f" text, cut rather than rounded.
template <typename Unit>
Text Amount(TCLocale* loc, double amount, int flags, int fractionDigits, CurrencyFamily f) {
  Items<Unit> it;
  Unit one[8] = {};
  if (TextItem<Unit>(loc, kMonPoint, one, 8, flags) > 0) it.point = uint32_t(one[0]) & (sizeof(Unit) == 1 ? 0xFF : ~0u);
  one[0] = 0;
  if (TextItem<Unit>(loc, kMonSeparator, one, 8, flags) > 0)
    it.separator = uint32_t(one[0]) & (sizeof(Unit) == 1 ? 0xFF : ~0u);
  it.groupChars = tcgroup::CharsOf(loc, sizeof(Unit) == 2);
  if (TextItem<Unit>(loc, kMonGrouping, it.copy, kGroupingRoom, flags) <= 0) it.copy[0] = 0;

  // The "%f" text of the magnitude whatever the process's C locale.
  char text[kWorkArea];
  const auto r = std::to_chars(text, text + sizeof text, std::fabs(amount), std::chars_format::fixed, 6);
  const char* end = r.ec == std::errc() ? r.ptr : text;
  const char* dot = text;
  while (dot < end && *dot != '.') ++dot;
  const char* frac = dot < end ? dot + 1 : end;
  const int k = int(end - frac);

  Text rev;  // right to left
  // Digits are written in the family's form; the letters of "inf" and "nan" stay as they are.
  auto digit = [&](char c) { return One(c >= '0' && c <= '9' ? f.zero + uint32_t(c - '0') : uint32_t(uint8_t(c))); };
  const int F = fractionDigits < 0 ? 0 : (fractionDigits > kWorkArea ? kWorkArea : fractionDigits);
  for (int i = k; i < F; ++i) rev.push_back(One(f.zero));
  for (int i = (F > k ? k : F) - 1; i >= 0; --i) rev.push_back(digit(frac[i]));
  if (it.point) rev.push_back(One(it.point));
  const char* d = dot;
  ForEachGroup(
      it, int(dot - text), [&](int n) { for (; n > 0; --n) rev.push_back(digit(*--d)); },
      [&] { rev.push_back(One(it.separator)); });
  return Text(rev.rbegin(), rev.rend());
}

template <typename Unit>
int Currency(TCLocale* locale, double amount, Unit* out, TCState state, int size, uint32_t options, Form form) {
  TCLocale* loc = TCResolve(locale);
  if (!loc) return -1;
  if (form == kEx && !(loc->flags & TCLF_SHIFT)) form = kPlain;
  const bool charMode = (options & kCharMode) && (form == kPlain || form == kEx);
  if (charMode && size <= 0) {
    loc->lastError = TCE_TOOSMALL;
    return 0;
  }
  if (options & ~kAllowed) {
    loc->lastError = TCE_BADARG;
    return -1;
  }
  if (size <= 0) {
    loc->lastError = TCE_TOOSMALL;
    return 0;
  }
  const bool term = options & kTerminate;
  const bool intl = options & kInternational;
  const int flags = int(options & kDefaults);
  const bool negative = amount < 0.0;

  // Rooms of the text items, terminator included (the plain form keeps three bytes of the
  // negative sign, the W form three characters of symbol and signs).
  const int textRoom = form == kW ? 4 : 32;
  const int negRoom = form == kPlain ? 4 : textRoom;
  const Text symbol = ReadText<Unit>(loc, intl ? kIntlSymbol : kSymbol, textRoom, flags);
  const Text sign = ReadText<Unit>(loc, negative ? kNegativeSign : kPositiveSign, negative ? negRoom : textRoom, flags);
  const bool precedes = TCGetLocaleNumInfo(loc, negative ? kNegativePrecedes : kPositivePrecedes, flags) > 0;
  const bool spaced = TCGetLocaleNumInfo(loc, negative ? kNegativeSpace : kPositiveSpace, flags) > 0;
  const int position = TCGetLocaleNumInfo(loc, negative ? kNegativePosition : kPositivePosition, flags);
  const int digits = TCGetLocaleNumInfo(loc, intl ? kIntlDigits : kCurrencyDigits, flags);
  const CurrencyFamily f = CurrencyFamilyOf(loc, form == kU);

  Text V = Amount<Unit>(loc, amount, flags, digits, f);
  // The amount and what follows it share one bounded work area.
  Text text;
  auto add = [&](const Text& t) { text.insert(text.end(), t.begin(), t.end()); };
  auto put = [&](uint32_t u) { text.push_back(One(u)); };
  const Text sp = spaced ? Text{One(f.space)} : Text{};
  size_t vStart = 0;
  auto amountHere = [&] {
    vStart = text.size();
    add(V);
  };
  const int P = position < 0 ? 4 : position;
  if (precedes) {
    switch (P) {
      case 0: put(f.open), add(symbol), add(sp), amountHere(), put(f.close); break;
      case 1: case 3: add(sign), add(symbol), add(sp), amountHere(); break;
      case 2: add(symbol), add(sp), amountHere(), add(sign); break;
      default: add(symbol), add(sign), add(sp), amountHere(); break;
    }
  } else {
    switch (P) {
      case 0: put(f.open), amountHere(), add(sp), add(symbol), put(f.close); break;
      case 1: add(sign), amountHere(), add(sp), add(symbol); break;
      case 3: amountHere(), add(sp), add(sign), add(symbol); break;
      default: amountHere(), add(sp), add(symbol), add(sign); break;  // 2, 4 and above
    }
  }
  bool cut = false;
  if (text.size() - vStart > size_t(kWorkArea)) {
    text.resize(vStart + size_t(kWorkArea));
    cut = true;
  }

  // Copy whole characters while they fit (with the shift byte they need in the Ex form).
  const TCObject* cp = loc->codePage;
  const int units = term ? size - 1 : size;
  const int byteLimit = charMode ? (6 * size < kWorkArea ? 6 * size : kWorkArea) - (term ? 1 : 0) : units;
  const int charLimit = charMode ? units : INT32_MAX;
  const bool shifting = sizeof(Unit) == 1 && (loc->flags & TCLF_SHIFT);
  int mode = form == kEx ? (state ? 1 : 0) : 0;
  int at = 0, chars = 0;
  int lastStart = -1;
  for (const Ch& c : text) {
    const int need = c.n + (shifting && c.mode != mode ? 1 : 0);
    if (chars >= charLimit || at + need > byteLimit) {
      cut = true;
      break;
    }
    if (shifting && c.mode != mode) {
      out[at++] = Unit(c.mode ? TCCpSO(cp) : TCCpSI(cp));
      mode = c.mode;
    }
    lastStart = at;
    for (int k = 0; k < c.n; ++k) out[at++] = Unit(c.u[k]);
    ++chars;
  }
  if (term) {
    if (shifting && mode == 1) {
      // Back to single-byte mode before the terminator; a double-byte character gives way
      // when there is no room for the shift-in byte.
      bool room = true;
      if (at >= byteLimit && !charMode) {
        cut = true;
        room = lastStart >= 0;
        if (room) {
          at = lastStart;
          --chars;
        }
      }
      if (at > 0 && uint8_t(out[at - 1]) == TCCpSO(cp)) --at;
      else if (room) out[at++] = Unit(TCCpSI(cp));
    }
    out[at++] = 0;
    ++chars;
  }
  loc->lastError = cut ? TCE_TOOSMALL : 0;
  return charMode ? chars : at;
}

}  // namespace

extern "C" {

int TCCurrencyToString(TCLocale* locale, double amount, char* output, int size, uint32_t options) {
  return Currency(locale, amount, output, 0, size, options, kPlain);
}
int TCCurrencyToStringEx(TCLocale* locale, double amount, char* output, TCState state, int size, uint32_t options) {
  return Currency(locale, amount, output, state, size, options, kEx);
}
int TCCurrencyToStringU(TCLocale* locale, double amount, char16_t* output, int size, uint32_t options) {
  return Currency(locale, amount, output, 0, size, options, kU);
}
int TCCurrencyToStringW(TCLocale* locale, double amount, uint32_t* output, int size, uint32_t options) {
  return Currency(locale, amount, output, 0, size, options, kW);
}

}  // extern "C"
