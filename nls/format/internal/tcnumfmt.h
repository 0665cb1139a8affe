// What the number formatters share: the locale's separators and grouping in one character
// width, the grouping rule applied while digits are written right to left, and the copy of
// a reversed text into the caller's output.
//
//   tcfmt::Items<char16_t> it(loc, options);     // point, separator, group sizes, digits
//   tcfmt::Grouper g(it);                        // g.Separator() before each digit after the first
#pragma once

#include <vector>

#include "nls/core/tcint.h"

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

// The items one form reads, through its own text-information reader.
template <typename Unit>
struct Items {
  uint32_t point = 0, separator = 0;
  int sizes[kGroupingRoom] = {};
  int sizeCount = 0;
  int digits = 0;
};

template <typename Unit, typename TextInfo, typename NextGroup>
Items<Unit> ReadItems(TCLocale* loc, uint32_t options, TextInfo info, NextGroup next) {
  Items<Unit> it;
  const int flags = int(options & kDefaults);
  Unit buf[kGroupingRoom] = {};
  if (info(kDecimalPoint, buf, 8, flags) > 0) it.point = uint32_t(buf[0]) & (sizeof(Unit) == 1 ? 0xFF : ~0u);
  if (info(kThousands, buf, 8, flags) > 0) it.separator = uint32_t(buf[0]) & (sizeof(Unit) == 1 ? 0xFF : ~0u);
  Unit grouping[kGroupingRoom] = {};
  if (info(kGrouping, grouping, kGroupingRoom, flags) <= 0) grouping[0] = 0;
  int remaining = 0;
  while (remaining < kGroupingRoom - 1 && grouping[remaining]) ++remaining;
  const Unit* p = grouping;
  for (int g; it.sizeCount < kGroupingRoom && (g = next(p, &remaining, &p)) >= 0;) it.sizes[it.sizeCount++] = g;
  it.digits = TCGetLocaleNumInfo(loc, kDigits, flags);
  if (it.digits < 0) it.digits = 0;
  return it;
}

// The grouping rule: the first size is the rightmost group, each further size the next to
// the left, a 0 repeats the size before it, and after the last size one group takes the rest.
class Grouper {
 public:
  template <typename Unit>
  explicit Grouper(const Items<Unit>& it) : sizes_(it.sizes), count_(it.sizeCount) {
    on_ = it.separator != 0 && count_ > 0 && sizes_[0] > 0;
    if (on_) current_ = sizes_[0];
  }
  // Called before each digit but the first: true when a separator goes before it.
  bool Separator() {
    if (!on_) return false;
    if (inGroup_ < current_) {
      ++inGroup_;
      return false;
    }
    inGroup_ = 1;
    if (!repeat_) {
      if (++index_ >= count_) on_ = false;
      else if (sizes_[index_] == 0) repeat_ = true;
      else current_ = sizes_[index_];
    }
    return true;
  }
  void First() { inGroup_ = 1; }

 private:
  const int* sizes_;
  int count_;
  int index_ = 0;
  int current_ = 0;
  int inGroup_ = 0;
  bool on_ = false, repeat_ = false;
};

// Copies the reversed text rev (leading character last) after `lead` (sign or shift byte
// characters already in out), while size allows; returns the characters written and sets
// *cut when some of the text stayed out.
template <typename Unit>
int CopyReversed(const std::vector<uint32_t>& rev, Unit* out, int at, int size, bool* cut) {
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
