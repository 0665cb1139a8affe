// Collation speed over one million generated words (MS1252, the General sort): compares,
// sort keys and a whole sort, each beside ICU's collator (ucol_strcoll, ucol_getSortKey) and
// glibc's strcoll/strxfrm in an en_US.CP1252 locale compiled into the build tree.
#include <benchmark/benchmark.h>
#include <unicode/ucol.h>

#include <algorithm>
#include <clocale>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "nls/testing/nls_benchdata.h"

namespace {

// Each pass of every benchmark handles this many items: a million compares, keys or sorted
// elements. Items reports the count, so the items-per-second figures of the ten benchmarks can be
// read side by side.
constexpr size_t kWords = 1000000;

// Filled once by Make before benchmark::Initialize and shared by every benchmark. words and units
// hold the same text at the same index, so the ICU and U benchmarks see exactly the strings the
// byte benchmarks see.
struct Data {
  TCLocale* loc = nullptr;
  UCollator* icu = nullptr;
  // True only when setlocale accepted en_US.CP1252. The three glibc benchmarks check it first and
  // skip with an error instead of timing the C locale.
  bool glibc = false;
  std::vector<std::string> words;         // MS1252
  std::vector<std::u16string> units;      // the same as UCS-2
  // order[i] is (i + 1) % kWords. Each compare pass therefore pairs every word with its successor,
  // and the last word with word 0.
  std::vector<uint32_t> order;            // pairs compared: word i against word order[i], the next
};
Data data;

// Exits with status 1 when the English locale has no sort object or ICU's root collator fails to
// open, because the Ylg and ICU benchmarks need both. LOCPATH is set before setlocale because
// glibc reads it when loading the locale; that is how the compiled locale in the build tree is
// found.
void Make() {
  nlsbench::Start(YLG_BENCH_LOCALEDIR);
  data.loc = TCGetLocale("English", 0, nullptr);
  if (!data.loc || !data.loc->sort) std::exit(1);
  UErrorCode st = U_ZERO_ERROR;
  data.icu = ucol_open("root", &st);
  if (U_FAILURE(st)) std::exit(1);
  ucol_setStrength(data.icu, UCOL_TERTIARY);
  setenv("LOCPATH", YLG_GLIBC_LOCPATH, 1);
  data.glibc = std::setlocale(LC_COLLATE, "en_US.CP1252") != nullptr;
  // The tokens mix lower and upper case, bytes above 0x7F, punctuation, a blank and multi-letter
  // pieces, so the words reach past plain ASCII letter order.
  const char* tokens[] = {"a", "b", "c", "d", "e", "l", "n", "o", "r", "s", "t", "A", "E", "L", "S",
                          "\xE9", "\xE8", "\xF1", "\xDF", "\xFC", "-", "'", " ", "ch", "ll", "ion", "er"};
  // The fixed seed gives the same million words on every run, so timings from different runs
  // measure the same input.
  std::mt19937 rng(1);
  data.words.reserve(kWords);
  for (size_t i = 0; i < kWords; ++i) {
    std::string w;
    // Each word has 2 + (0..5) tokens, that is 2 to 7. With the longest token three bytes, a word
    // is at most 21 bytes.
    for (int n = 2 + int(rng() % 6); n > 0; --n) w += tokens[rng() % (sizeof tokens / sizeof *tokens)];
    data.words.push_back(w);
    std::u16string u;
    // Each byte is mapped on its own to one UCS-2 unit. units[i] therefore has exactly
    // words[i].size() units.
    for (char c : w) u += TCCpToUcs(data.loc->codePage, uint8_t(c));
    data.units.push_back(u);
    data.order.push_back(uint32_t((i + 1) % kWords));
  }
}

// Iterations times kWords. Items per second is then compares, keys or sorted elements per second.
void Items(benchmark::State& state) { state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(kWords)); }

void CompareYlg(benchmark::State& state) {
  for (auto _ : state)
    for (size_t i = 0; i < kWords; ++i) {
      const auto& a = data.words[i];
      const auto& b = data.words[data.order[i]];
      // DoNotOptimize keeps each result alive, so the call cannot be dropped. Lengths are passed
      // explicitly and the options are 0.
      benchmark::DoNotOptimize(TCStrcoll(data.loc, a.data(), int(a.size()), b.data(), int(b.size()), 0));
    }
  Items(state);
}

void CompareYlgU(benchmark::State& state) {
  for (auto _ : state)
    for (size_t i = 0; i < kWords; ++i) {
      const auto& a = data.units[i];
      const auto& b = data.units[data.order[i]];
      // The same pairs as CompareYlg, over the UCS-2 copies, so the two times compare directly.
      benchmark::DoNotOptimize(TCStrcollU(data.loc, a.data(), int(a.size()), b.data(), int(b.size()), 0));
    }
  Items(state);
}

void CompareIcu(benchmark::State& state) {
  for (auto _ : state)
    for (size_t i = 0; i < kWords; ++i) {
      const auto& a = data.units[i];
      const auto& b = data.units[data.order[i]];
      benchmark::DoNotOptimize(ucol_strcoll(data.icu, reinterpret_cast<const UChar*>(a.data()), int32_t(a.size()),
                                            reinterpret_cast<const UChar*>(b.data()), int32_t(b.size())));
    }
  Items(state);
}

void CompareGlibc(benchmark::State& state) {
  // Returning from SkipWithError before the loop leaves the benchmark marked as skipped, with no
  // timing.
  if (!data.glibc) return state.SkipWithError("no en_US.CP1252 locale");
  for (auto _ : state)
    for (size_t i = 0; i < kWords; ++i)
      benchmark::DoNotOptimize(std::strcoll(data.words[i].c_str(), data.words[data.order[i]].c_str()));
  Items(state);
}

void KeysYlg(benchmark::State& state) {
  // The returned key lengths are only kept alive, never checked against the 512-byte buffer.
  char key[512];
  for (auto _ : state)
    for (const auto& w : data.words)
      benchmark::DoNotOptimize(TCStrxfrm(data.loc, key, sizeof key, w.data(), int(w.size()), 0));
  Items(state);
}

void KeysIcu(benchmark::State& state) {
  uint8_t key[512];
  for (auto _ : state)
    for (const auto& u : data.units)
      benchmark::DoNotOptimize(
          ucol_getSortKey(data.icu, reinterpret_cast<const UChar*>(u.data()), int32_t(u.size()), key, sizeof key));
  Items(state);
}

void KeysGlibc(benchmark::State& state) {
  if (!data.glibc) return state.SkipWithError("no en_US.CP1252 locale");
  char key[2048];
  for (auto _ : state)
    for (const auto& w : data.words) benchmark::DoNotOptimize(std::strxfrm(key, w.c_str(), sizeof key));
  Items(state);
}

void SortYlg(benchmark::State& state) {
  for (auto _ : state) {
    // The pointer vector is rebuilt in every iteration, so each sort starts from the generated
    // order. Sorting pointers moves no string data.
    std::vector<const std::string*> v;
    for (auto& w : data.words) v.push_back(&w);
    std::sort(v.begin(), v.end(), [](const std::string* a, const std::string* b) {
      // std::sort needs a strict weak ordering. Taking "< 0" of the three-way result provides it
      // as long as TCStrcoll is consistent.
      return TCStrcoll(data.loc, a->data(), int(a->size()), b->data(), int(b->size()), 0) < 0;
    });
    benchmark::DoNotOptimize(v.data());
  }
  Items(state);
}

void SortIcu(benchmark::State& state) {
  for (auto _ : state) {
    std::vector<const std::u16string*> v;
    for (auto& u : data.units) v.push_back(&u);
    std::sort(v.begin(), v.end(), [](const std::u16string* a, const std::u16string* b) {
      // ucol_strcoll returns UCOL_LESS, UCOL_EQUAL or UCOL_GREATER, so "less" is tested against
      // UCOL_LESS and not against a sign.
      return ucol_strcoll(data.icu, reinterpret_cast<const UChar*>(a->data()), int32_t(a->size()),
                          reinterpret_cast<const UChar*>(b->data()), int32_t(b->size())) == UCOL_LESS;
    });
    benchmark::DoNotOptimize(v.data());
  }
  Items(state);
}

void SortGlibc(benchmark::State& state) {
  if (!data.glibc) return state.SkipWithError("no en_US.CP1252 locale");
  for (auto _ : state) {
    std::vector<const std::string*> v;
    for (auto& w : data.words) v.push_back(&w);
    std::sort(v.begin(), v.end(),
              [](const std::string* a, const std::string* b) { return std::strcoll(a->c_str(), b->c_str()) < 0; });
    benchmark::DoNotOptimize(v.data());
  }
  Items(state);
}

}  // namespace

BENCHMARK(CompareYlg)->Unit(benchmark::kMillisecond);
BENCHMARK(CompareYlgU)->Unit(benchmark::kMillisecond);
BENCHMARK(CompareIcu)->Unit(benchmark::kMillisecond);
BENCHMARK(CompareGlibc)->Unit(benchmark::kMillisecond);
BENCHMARK(KeysYlg)->Unit(benchmark::kMillisecond);
BENCHMARK(KeysIcu)->Unit(benchmark::kMillisecond);
BENCHMARK(KeysGlibc)->Unit(benchmark::kMillisecond);
// A single iteration: one sort of a million elements per run.
BENCHMARK(SortYlg)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(SortIcu)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(SortGlibc)->Unit(benchmark::kMillisecond)->Iterations(1);

int main(int argc, char** argv) {
  // Make runs before benchmark::Initialize so the data is ready before any benchmark. Cleanup runs
  // after Shutdown: first the collator, then the locale, and TCTerm last.
  Make();
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  ucol_close(data.icu);
  TCReleaseLocale(data.loc, 0);
  TCTerm();
  return 0;
}
