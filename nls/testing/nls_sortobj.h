// A small sort object for the collation tests, built in memory from the characters it names:
// every other character's page has no element, unless the test gives a page a computed type.
//
//   nlstest::SortBuilder b(5, 7);
//   b.Char(u'a', {0x1234, 5, 7, 0});            // one element, every level forward
//   b.Expand(u'x', {0x20, 5, 7}, {0x21, 5, 7});
//   b.Contract(u'c', u'h', {0x30, 5, 7, 0});
//   nlstest::ScopedSort use(loc, b);            // the locale collates by it until scope end
#pragma once

#include <cstdint>
#include <map>
#include <vector>

#include "nls/core/tcint.h"

namespace nlstest {

class SortBuilder {
 public:
  static constexpr uint16_t kForward = 0x3C00;

  SortBuilder(uint8_t defaultSecondary, uint8_t defaultTertiary) : sec_(defaultSecondary), ter_(defaultTertiary) {}

  // A character with one element; a fourth-level-only element when only `fourth` is set.
  SortBuilder& Char(char16_t c, TCCollElement e, unsigned mask = 0xF) {
    Entry x{};
    x.weight = e.fourth ? e.fourth : e.primary;
    x.secondary = e.secondary;
    x.tertiary = e.tertiary;
    x.flags = uint16_t((mask & 0xF) << 10) | (e.fourth ? tcsort::W_FOURTH : 0);
    chars_[c] = x;
    return *this;
  }
  SortBuilder& Expand(char16_t c, TCCollElement first, TCCollElement second, unsigned mask = 0xF) {
    Entry x{};
    x.flags = uint16_t((mask & 0xF) << 10) | tcsort::W_EXPANDS;
    chars_[c] = x;
    expansions_.push_back({c, first, second});
    return *this;
  }
  SortBuilder& Contract(char16_t c1, char16_t c2, TCCollElement e, unsigned mask = 0xF) {
    contractions_.push_back({c1, c2, e, mask});
    return *this;
  }
  // A page whose elements are computed: type 2 primary, 4 fourth level.
  SortBuilder& Page(uint8_t page, uint8_t type, uint16_t base, uint8_t mask = 0xF) {
    pages_[page] = {type, mask, base};
    return *this;
  }

  std::vector<uint8_t> Data() const {
    std::vector<uint8_t> v(tcsort::HEADER, 0);
    v[0] = sec_;
    v[1] = ter_;
    Put(v, 2, uint16_t(expansions_.size()));
    Put(v, 4, uint16_t(contractions_.size()));
    std::vector<uint8_t> weights;
    for (int p = 0; p < 256; ++p) {
      const size_t e = tcsort::PAGES + 4 * size_t(p);
      auto computed = pages_.find(uint8_t(p));
      if (computed != pages_.end()) {
        v[e] = computed->second.type;
        v[e + 1] = computed->second.mask;
        Put(v, e + 2, computed->second.base);
        continue;
      }
      bool any = false;
      for (auto& [c, x] : chars_) any = any || (c >> 8) == p;
      if (!any) {
        v[e] = tcsort::PAGE_EMPTY;
        continue;
      }
      Put(v, e + 2, uint16_t(weights.size() / 6));
      for (int l = 0; l < 256; ++l) {
        auto it = chars_.find(char16_t(p << 8 | l));
        const Entry x = it == chars_.end() ? Entry{} : it->second;
        const size_t at = weights.size();
        weights.resize(at + 6);
        Put(weights, at, x.weight);
        weights[at + 2] = x.secondary;
        weights[at + 3] = x.tertiary;
        Put(weights, at + 4, x.flags);
      }
    }
    Put(v, tcsort::OFF_WEIGHTS, uint16_t(v.size()));
    v.insert(v.end(), weights.begin(), weights.end());
    Put(v, tcsort::OFF_EXPANSIONS, uint16_t(v.size()));
    for (auto& x : expansions_) {
      const size_t at = v.size();
      v.resize(at + tcsort::EXPANSION_SIZE);
      Put(v, at, x.c);
      Put(v, at + 2, x.first.primary);
      v[at + 4] = x.first.secondary;
      v[at + 5] = x.first.tertiary;
      Put(v, at + 6, x.second.primary);
      v[at + 8] = x.second.secondary;
      v[at + 9] = x.second.tertiary;
    }
    Put(v, tcsort::OFF_CONTRACTIONS, uint16_t(v.size()));
    for (auto& x : contractions_) {
      const size_t at = v.size();
      v.resize(at + tcsort::CONTRACTION_SIZE);
      Put(v, at, x.c1);
      Put(v, at + 2, x.c2);
      Put(v, at + 4, x.e.fourth ? x.e.fourth : x.e.primary);
      v[at + 6] = x.e.secondary;
      v[at + 7] = x.e.tertiary;
      Put(v, at + 8, uint16_t(((x.mask & 0xF) << 10) | (x.e.fourth ? tcsort::W_FOURTH : 0)));
    }
    return v;
  }

 private:
  struct Entry {
    uint16_t weight;
    uint8_t secondary, tertiary;
    uint16_t flags;
  };
  struct Expansion {
    char16_t c;
    TCCollElement first, second;
  };
  struct Contraction {
    char16_t c1, c2;
    TCCollElement e;
    unsigned mask;
  };
  struct PageDef {
    uint8_t type, mask;
    uint16_t base;
  };
  static void Put(std::vector<uint8_t>& v, size_t at, uint16_t x) {
    v[at] = uint8_t(x);
    v[at + 1] = uint8_t(x >> 8);
  }
  uint8_t sec_, ter_;
  std::map<char16_t, Entry> chars_;
  std::vector<Expansion> expansions_;
  std::vector<Contraction> contractions_;
  std::map<uint8_t, PageDef> pages_;
};

// Gives a locale the builder's sort object for the scope; the old sort comes back after.
class ScopedSort {
 public:
  ScopedSort(TCLocale* loc, const SortBuilder& b) : loc_(loc), data_(b.Data()), old_(loc->sort), flags_(loc->flags) {
    obj_.type = TCT_SORT;
    obj_.part[0] = data_.data();
    obj_.partSize[0] = uint32_t(data_.size());
    loc->sort = &obj_;
    loc->flags = uint16_t(loc->flags & ~TCLF_NO_SORT);
  }
  ~ScopedSort() {
    loc_->sort = old_;
    loc_->flags = flags_;
  }
  ScopedSort(const ScopedSort&) = delete;
  ScopedSort& operator=(const ScopedSort&) = delete;
  const TCObject* object() const { return &obj_; }

 private:
  TCLocale* loc_;
  std::vector<uint8_t> data_;
  TCObject obj_{};
  TCObject* old_;
  uint16_t flags_;
};

}  // namespace nlstest
