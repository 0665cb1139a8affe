// What the number formatters share: the locale's separators and grouping in one character
// width, the grouping rule applied while digits are written right to left, and the copy of
// a reversed text into the caller's output.
//
//   tcfmt::Items<char16_t> it;
//   tcfmt::ReadItems<char16_t>(loc, options, true, info, &it);
//   tcfmt::ForEachGroup(it, n, digits, separator);  // groups of digits from the right
//   tcfmt::ReversedText rev;                     // the text, its last character first
#pragma once

#include <vector>

#include "nls/core/tcint.h"
#include "nls/format/internal/tcgroup.h"

namespace tcfmt {

constexpr uint32_t kDefaults = 0x01;
constexpr uint32_t kTerminate = 0x08;
constexpr uint32_t kUnsigned = 0x80;
constexpr uint32_t kCharMode = 0x4000;
constexpr int kWorkArea = 512;
constexpr int kGroupingRoom = 32;
enum : int { kDecimalPoint = 59, kThousands = 60, kGrouping = 62, kDigits = 63 };

// The characters of the code page's family in one width (U: always ASCII).
struct Family {
  uint32_t zero, minus;
};
inline Family FamilyOf(const TCLocale* loc, bool ascii) {
  return ascii || TCCpAscii(loc->codePage) ? Family{0x30, 0x2D} : Family{0xF0, 0x60};
}

// The items one form reads, through its own text-information reader. The grouping string
// is read where the handle holds it when it can be, else from a copy.
template <typename Unit>
struct Items {
  uint32_t point = 0, separator = 0;
  int digits = 0;
  tcgroup::Chars groupChars = {0x3B, 0x30};
  const Unit* inPlace = nullptr;
  Unit copy[kGroupingRoom];
  const Unit* Grouping() const { return inPlace ? inPlace : copy; }
};

// Where the handle keeps the current values of the number items, in the plain or the U
// width (what the handle's item lookup gives for them); null for any other item.
template <typename Unit>
const Unit* CurrentNumberItem(const TCLocale* loc, int item) {
  if constexpr (sizeof(Unit) == 1) {
    if (item == kDecimalPoint) return &loc->sepChar[TC_DECIMAL_POINT];
    if (item == kThousands) return &loc->sepChar[TC_THOUSANDS_SEP];
    if (item == kGrouping) return loc->text[TC_GROUPING];
  } else if constexpr (sizeof(Unit) == 2) {
    if (item == kDecimalPoint) return &loc->sepCharU[TC_DECIMAL_POINT];
    if (item == kThousands) return &loc->sepCharU[TC_THOUSANDS_SEP];
    if (item == kGrouping) return loc->textU[TC_GROUPING];
  }
  return nullptr;
}

// The text of an item where the handle holds it in this form's width (code-page bytes for
// the plain forms, UCS-2 for U), or null: then the text-information reader copies it.
template <typename Unit>
const Unit* InPlaceItem(TCLocale* loc, int item, int flags) {
  if (!(flags & kDefaults))
    if (const Unit* current = CurrentNumberItem<Unit>(loc, item)) return current;
  int textClass = 0;
  if constexpr (sizeof(Unit) == 1) {
    const void* src = TCLocaleGetTextItem(loc, item, !(flags & kDefaults), &textClass);
    return textClass == 2 ? static_cast<const Unit*>(src) : nullptr;
  } else if constexpr (sizeof(Unit) == 2) {
    const void* src = TCLocaleGetTextItemU(loc, item, !(flags & kDefaults), &textClass);
    return textClass == 1 ? static_cast<const Unit*>(src) : nullptr;
  } else {
    return nullptr;
  }
}

// The first unit of a one-character item: read in place when it is a one-byte character (what
// the reader would copy), else through the reader; 0 when the item is empty.
template <typename Unit, typename TextInfo>
uint32_t FirstUnitOf(TCLocale* loc, int item, int flags, TextInfo info) {
  if (const Unit* src = InPlaceItem<Unit>(loc, item, flags)) {
    const uint32_t c = uint32_t(src[0]) & (sizeof(Unit) == 1 ? 0xFF : ~0u);
    if constexpr (sizeof(Unit) != 1) return c;
    const TCObject* cp = loc->codePage;
    const bool shiftByte = (loc->flags & TCLF_SHIFT) && (c == TCCpSO(cp) || c == TCCpSI(cp));
    if (c == 0 || (TCCpLen(cp, uint8_t(c)) <= 1 && !shiftByte)) return c;
  }
  Unit buf[8] = {};
  return info(item, buf, 8, flags) > 0 ? uint32_t(buf[0]) & (sizeof(Unit) == 1 ? 0xFF : ~0u) : 0;
}

// The grouping string of `item` into it: in place, or copied through the reader (empty when
// the reader fails).
template <typename Unit, typename TextInfo>
void ReadGrouping(TCLocale* loc, int item, int flags, TextInfo info, Items<Unit>* it) {
  it->groupChars = tcgroup::CharsOf(loc, sizeof(Unit) == 2);
  it->inPlace = InPlaceItem<Unit>(loc, item, flags);
  if (!it->inPlace && info(item, it->copy, kGroupingRoom, flags) <= 0) it->copy[0] = 0;
}

// Integers need neither the decimal point nor the fraction digits (decimals = false).
template <typename Unit, typename TextInfo>
void ReadItems(TCLocale* loc, uint32_t options, bool decimals, TextInfo info, Items<Unit>* it) {
  const int flags = int(options & kDefaults);
  if (decimals) it->point = FirstUnitOf<Unit>(loc, kDecimalPoint, flags, info);
  it->separator = FirstUnitOf<Unit>(loc, kThousands, flags, info);
  // Without a separator there is no grouping, and the string is not looked at.
  if (it->separator) ReadGrouping<Unit>(loc, kGrouping, flags, info, it);
  if (decimals) it->digits = TCGetLocaleNumInfo(loc, kDigits, flags);
  if (it->digits < 0) it->digits = 0;
}

// The grouping rule: the first size is the rightmost group, each further size the next to
// the left, a 0 repeats the size before it, and after the last size one group takes the rest.
// The sizes are read one at a time as the digits need them; at most kGroupingRoom take part.
template <typename Unit>
class Grouper {
 public:
  explicit Grouper(const Items<Unit>& it) : chars_(it.groupChars) {
    if (!it.separator) return;
    pos_ = it.Grouping();
    while (remaining_ < kGroupingRoom - 1 && pos_[remaining_]) ++remaining_;
    current_ = tcgroup::Next(chars_, pos_, &remaining_, &pos_);
    on_ = current_ > 0;
  }
  // The digits of the next group from the right (the first call gives the rightmost), or 0
  // when all remaining digits form one group.
  int GroupSize() {
    if (started_ && on_ && !repeat_) {
      const int size = ++index_ < kGroupingRoom ? tcgroup::Next(chars_, pos_, &remaining_, &pos_) : -1;
      if (size < 0) on_ = false;
      else if (size == 0) repeat_ = true;
      else current_ = size;
    }
    started_ = true;
    return on_ ? current_ : 0;
  }

 private:
  tcgroup::Chars chars_;
  const Unit* pos_ = nullptr;
  int remaining_ = 0;
  int index_ = 0;
  int current_ = 0;
  bool on_ = false, repeat_ = false, started_ = false;
};

// Walks n integer digits from the right in groups: digits(k) for each group of k digits and
// separator() between two groups (never before the leading digit).
template <typename Unit, typename Digits, typename Separator>
void ForEachGroup(const Items<Unit>& it, int n, Digits digits, Separator separator) {
  if (it.separator) {
    Grouper g(it);
    for (int size; n > (size = g.GroupSize()) && size > 0; n -= size) {
      digits(size);
      separator();
    }
  }
  digits(n);
}

// A text built from its last character to its first: held in place up to the size of every
// ordinary number, on the heap beyond (a double near its top grouped by ones, many fraction
// digits).
class ReversedText {
 public:
  void push_back(uint32_t c) {
    if (size_ < kInPlace) in_[size_] = c;
    else spill_.push_back(c);
    ++size_;
  }
  void append(size_t n, uint32_t c) {
    for (size_t i = 0; i < n; ++i) push_back(c);
  }
  size_t size() const { return size_; }
  uint32_t operator[](size_t i) const { return i < kInPlace ? in_[i] : spill_[i - kInPlace]; }

 private:
  static constexpr size_t kInPlace = 1024;
  uint32_t in_[kInPlace];
  size_t size_ = 0;
  std::vector<uint32_t> spill_;
};

// Copies the reversed text rev (leading character last) after `lead` (sign or shift byte
// characters already in out), while size allows; returns the characters written and sets
// *cut when some of the text stayed out.
template <typename Unit>
int CopyReversed(const ReversedText& rev, Unit* out, int at, int size, bool* cut) {
  int n = int(rev.size());
  // Only the leading part that fits the work area takes part.
  const int usable = n > kWorkArea ? kWorkArea : n;
  *cut = n > kWorkArea;
  int i = n - 1;
  for (int k = 0; k < usable && at < size; ++k, --i) out[at++] = Unit(rev[size_t(i)]);
  if (n - 1 - i < usable) *cut = true;
  return at;
}

}  // namespace tcfmt
