// Number formatting and reading speed in the English locale over 100,000 generated values:
// TCLongToString and TCDoubleToString beside snprintf and ICU's unum_format/unum_formatDouble,
// TCStringToLong and TCStringToDouble beside strtol/strtod and ICU's unum_parse/unum_parseDouble,
// all on the same values in one run.
#include <benchmark/benchmark.h>
#include <unicode/unum.h>

#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "nls/testing/nls_benchdata.h"

namespace {

// Each benchmark iteration walks all of these values, so Items multiplies the iteration count by
// this number to report a rate per value rather than per pass.
constexpr size_t kValues = 100000;

// Filled once by Make before any benchmark runs and only read afterwards; the text vectors are
// built from the same numbers as longs and doubles, so every parser reads exactly what the
// matching formatter would be given.
struct Data {
  TCLocale* loc = nullptr;
  UNumberFormat* icu = nullptr;
  std::vector<int32_t> longs;
  std::vector<double> doubles;
  // Written with "%d" and "%.2f"; for example, the long -123456 gives "-123456", and its double
  // -1234.56 gives "-1234.56".
  std::vector<std::string> longTexts, doubleTexts;  // as snprintf writes them
  // UTF-16 copies of the snprintf texts for ICU's parse calls, made by Units.
  std::vector<std::u16string> longUnits, doubleUnits;
};
Data data;

// Widens byte by byte, which gives the right code units only because the snprintf texts hold
// nothing but ASCII digits, '-' and '.'.
std::u16string Units(const std::string& s) { return std::u16string(s.begin(), s.end()); }

void Make() {
  nlsbench::Start(YLG_BENCH_LOCALEDIR);
  data.loc = TCGetLocale("English", 0, nullptr);
  // Stops before any benchmark is registered to run, since every TC benchmark passes data.loc
  // straight to the library.
  if (!data.loc) std::exit(1);
  UErrorCode st = U_ZERO_ERROR;
  data.icu = unum_open(UNUM_DECIMAL, nullptr, 0, "en_US", nullptr, &st);
  if (U_FAILURE(st)) std::exit(1);
  // The locale's two fraction digits on both sides.
  unum_setAttribute(data.icu, UNUM_MIN_FRACTION_DIGITS, 2);
  unum_setAttribute(data.icu, UNUM_MAX_FRACTION_DIGITS, 2);
  // Rounding toward zero makes ICU cut the fraction the way TCDoubleToString does, which keeps
  // only the leading fraction digits of the fixed text.
  unum_setAttribute(data.icu, UNUM_ROUNDING_MODE, UNUM_ROUND_DOWN);
  // A fixed seed gives every run the same value sequence, so timings from separate runs compare
  // like with like.
  std::mt19937 rng(5);
  for (size_t i = 0; i < kValues; ++i) {
    // Every magnitude from one digit to ten, both signs.
    const int32_t v = int32_t(rng() >> (rng() % 31));
    // Odd indices are negated, so the signs alternate through the list.
    data.longs.push_back(i % 2 ? -v : v);
    // Dividing by 100 gives two fraction digits, matching the "%.2f" text; for example, 123456
    // becomes 1234.56.
    data.doubles.push_back(double(data.longs.back()) / 100.0);
    char text[64];
    std::snprintf(text, sizeof text, "%d", data.longs.back());
    data.longTexts.push_back(text);
    data.longUnits.push_back(Units(text));
    std::snprintf(text, sizeof text, "%.2f", data.doubles.back());
    data.doubleTexts.push_back(text);
    data.doubleUnits.push_back(Units(text));
  }
}

// Reports throughput in values, so the TC, C library and ICU rows can be compared directly.
void Items(benchmark::State& state) { state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(kValues)); }

void FormatLongYlg(benchmark::State& state) {
  char out[64];
  for (auto _ : state)
    for (int32_t v : data.longs) benchmark::DoNotOptimize(TCLongToString(data.loc, v, out, sizeof out, 0));
  Items(state);
}

void FormatLongSnprintf(benchmark::State& state) {
  char out[64];
  for (auto _ : state)
    for (int32_t v : data.longs) benchmark::DoNotOptimize(std::snprintf(out, sizeof out, "%d", v));
  Items(state);
}

void FormatLongIcu(benchmark::State& state) {
  UChar out[64];
  for (auto _ : state)
    for (int32_t v : data.longs) {
      // Reset on every call, because ICU calls return at once when handed a failing status; a
      // single overflow would otherwise turn every later call into a no-op.
      UErrorCode st = U_ZERO_ERROR;
      benchmark::DoNotOptimize(unum_format(data.icu, v, out, 64, nullptr, &st));
    }
  Items(state);
}

void FormatDoubleYlg(benchmark::State& state) {
  char out[64];
  for (auto _ : state)
    for (double v : data.doubles) benchmark::DoNotOptimize(TCDoubleToString(data.loc, v, out, sizeof out, 0));
  Items(state);
}

void FormatDoubleSnprintf(benchmark::State& state) {
  char out[64];
  for (auto _ : state)
    for (double v : data.doubles) benchmark::DoNotOptimize(std::snprintf(out, sizeof out, "%.2f", v));
  Items(state);
}

void FormatDoubleIcu(benchmark::State& state) {
  UChar out[64];
  for (auto _ : state)
    for (double v : data.doubles) {
      UErrorCode st = U_ZERO_ERROR;
      benchmark::DoNotOptimize(unum_formatDouble(data.icu, v, out, 64, nullptr, &st));
    }
  Items(state);
}

void ParseLongYlg(benchmark::State& state) {
  for (auto _ : state)
    for (const auto& s : data.longTexts)
      benchmark::DoNotOptimize(TCStringToLong(data.loc, s.data(), int(s.size()), nullptr, 10, 0));
  Items(state);
}

void ParseLongStrtol(benchmark::State& state) {
  for (auto _ : state)
    for (const auto& s : data.longTexts) benchmark::DoNotOptimize(std::strtol(s.c_str(), nullptr, 10));
  Items(state);
}

void ParseLongIcu(benchmark::State& state) {
  for (auto _ : state)
    for (const auto& u : data.longUnits) {
      UErrorCode st = U_ZERO_ERROR;
      benchmark::DoNotOptimize(
          unum_parse(data.icu, reinterpret_cast<const UChar*>(u.data()), int32_t(u.size()), nullptr, &st));
    }
  Items(state);
}

void ParseDoubleYlg(benchmark::State& state) {
  for (auto _ : state)
    for (const auto& s : data.doubleTexts)
      benchmark::DoNotOptimize(TCStringToDouble(data.loc, s.data(), int(s.size()), nullptr, 0));
  Items(state);
}

void ParseDoubleStrtod(benchmark::State& state) {
  for (auto _ : state)
    for (const auto& s : data.doubleTexts) benchmark::DoNotOptimize(std::strtod(s.c_str(), nullptr));
  Items(state);
}

void ParseDoubleIcu(benchmark::State& state) {
  for (auto _ : state)
    for (const auto& u : data.doubleUnits) {
      UErrorCode st = U_ZERO_ERROR;
      benchmark::DoNotOptimize(
          unum_parseDouble(data.icu, reinterpret_cast<const UChar*>(u.data()), int32_t(u.size()), nullptr, &st));
    }
  Items(state);
}

}  // namespace

// Reported in milliseconds, since one iteration covers all 100,000 values.
BENCHMARK(FormatLongYlg)->Unit(benchmark::kMillisecond);
BENCHMARK(FormatLongSnprintf)->Unit(benchmark::kMillisecond);
BENCHMARK(FormatLongIcu)->Unit(benchmark::kMillisecond);
BENCHMARK(FormatDoubleYlg)->Unit(benchmark::kMillisecond);
BENCHMARK(FormatDoubleSnprintf)->Unit(benchmark::kMillisecond);
BENCHMARK(FormatDoubleIcu)->Unit(benchmark::kMillisecond);
BENCHMARK(ParseLongYlg)->Unit(benchmark::kMillisecond);
BENCHMARK(ParseLongStrtol)->Unit(benchmark::kMillisecond);
BENCHMARK(ParseLongIcu)->Unit(benchmark::kMillisecond);
BENCHMARK(ParseDoubleYlg)->Unit(benchmark::kMillisecond);
BENCHMARK(ParseDoubleStrtod)->Unit(benchmark::kMillisecond);
BENCHMARK(ParseDoubleIcu)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
  // Data is built before Initialize, so generating values and loading the locale take place
  // outside every timed loop.
  Make();
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  // Cleanup runs after all benchmarks finish: the ICU formatter is closed, and the locale is
  // released before TCTerm shuts the library down.
  unum_close(data.icu);
  TCReleaseLocale(data.loc, 0);
  TCTerm();
  return 0;
}
