// Conversion speed against iconv on the same data: 64 MB of MS1252 text and of MS932 text,
// to UCS-2 and back.
#include <benchmark/benchmark.h>
#include <iconv.h>

#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "nls/core/tcint.h"
#include "nls/nls1/nls1.h"

namespace {

// 64 << 20 is 67,108,864 bytes. Every benchmark reports throughput per byte of code-page text,
// whichever direction it converts.
constexpr size_t kBytes = 64u << 20;

// Holds one code page's object and buffers. They are shared by all of that page's benchmarks and
// filled once by Make before any benchmark is registered.
struct Data {
  TCObject* cp = nullptr;
  std::vector<uint8_t> text;     // kBytes of the code page's text
  std::vector<char16_t> units;   // the same as UCS-2
  std::vector<uint8_t> bytesOut;
  std::vector<char16_t> unitsOut;
};

// Benchmarks receive pointers to these globals at registration, so they must live until
// RunSpecifiedBenchmarks returns.
Data ms1252, ms932;

// Text of the code page's own characters: mostly letters, some punctuation, and for the
// double-byte page a Japanese mix of kana and kanji with ASCII.
void Make(Data& d, uint16_t id) {
  int err;
  // A missing page, or a built-in one, ends the program. The measurement then always runs on
  // tables loaded from the locale directory.
  d.cp = TCGetObjFromID(tcGlobals->objManager, TCT_CODEPAGE, id, 0, &err);
  if (!d.cp || (d.cp->flags & TCOF_BUILTIN)) {
    std::fprintf(stderr, "code page %d not in the locale directory\n", id);
    std::exit(1);
  }
  // Each candidate character is kept as its byte sequence. Singles are one-byte codes from 0x20
  // up, and doubles are lead/trail pairs with the trail from 0x40 up; both kinds are kept only
  // when they map to something other than U+FFFD.
  std::vector<std::vector<uint8_t>> singles, doubles;
  for (int b = 0x20; b < 256; ++b)
    if (TCCpLen(d.cp, uint8_t(b)) == 1 && TCCpToUcs(d.cp, uint8_t(b)) != 0xFFFD) singles.push_back({uint8_t(b)});
  for (int l = 0; l < 256; ++l)
    if (TCCpLen(d.cp, uint8_t(l)) == 2)
      for (int t = 0x40; t < 256; ++t) {
        const uint8_t pair[2] = {uint8_t(l), uint8_t(t)};
        if (TCMbcharToUcs2(d.cp, pair) != 0xFFFD) doubles.push_back({uint8_t(l), uint8_t(t)});
      }
  // A fixed seed gives the same text on every run, so results compare across runs.
  std::mt19937 rng(42);
  // A pick is at most two bytes, so reserving kBytes + 2 means the loop never reallocates.
  d.text.reserve(kBytes + 2);
  while (d.text.size() < kBytes) {
    // rng() % 10 < 7 holds for 7 of the 10 values, so about 70% of picks are double-byte when the
    // page has any. For MS1252 doubles is empty, so every pick is a single.
    const auto& pick = (!doubles.empty() && rng() % 10 < 7) ? doubles[rng() % doubles.size()]
                                                           : singles[rng() % singles.size()];
    // At size kBytes - 1 a two-byte pick ends the loop, leaving the text one byte short. That is
    // why every later size comes from text.size().
    if (d.text.size() + pick.size() > kBytes) break;
    d.text.insert(d.text.end(), pick.begin(), pick.end());
  }
  d.units.resize(d.text.size() + 1);
  // The buffer allows one unit per byte plus one, then shrinks to the count the conversion
  // returns. For MS932, where most characters take two bytes, that count is well below the byte
  // count.
  d.units.resize(size_t(TCStringToUcs2(d.cp, d.text.data(), int(d.text.size()), d.units.data())));
  // Output buffers get two bytes per unit, or one unit per byte, plus 8 spare.
  d.bytesOut.resize(d.units.size() * 2 + 8);
  d.unitsOut.resize(d.text.size() + 8);
}

void YlgToUcs2(benchmark::State& state, Data* d) {
  for (auto _ : state) {
    int n = TCStringToUcs2(d->cp, d->text.data(), int(d->text.size()), d->unitsOut.data());
    benchmark::DoNotOptimize(n);
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(d->text.size()));
}

void YlgFromUcs2(benchmark::State& state, Data* d) {
  for (auto _ : state) {
    // State 0 starts the conversion unshifted.
    int n = TCUcs2ToString(d->cp, d->units.data(), 0, int(d->units.size()), d->bytesOut.data());
    benchmark::DoNotOptimize(n);
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(d->text.size()));
}

// The NLS1_ layer's whole-string converter on the same data.
void Nls1ToUcs2(benchmark::State& state, Data* d) {
  for (auto _ : state) {
    int count, rc;
    // Buffer sizes are passed in bytes here, so unit counts are doubled.
    int n = NLS1_TranslateString(1200, d->unitsOut.data(), int(d->unitsOut.size() * 2), d->cp->id, d->text.data(),
                                 int(d->text.size()), &count, 0, &rc);
    benchmark::DoNotOptimize(n);
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(d->text.size()));
}

void Nls1FromUcs2(benchmark::State& state, Data* d) {
  for (auto _ : state) {
    int count, rc;
    int n = NLS1_TranslateString(d->cp->id, d->bytesOut.data(), int(d->bytesOut.size()), 1200, d->units.data(),
                                 int(d->units.size() * 2), &count, 0, &rc);
    benchmark::DoNotOptimize(n);
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(d->text.size()));
}

// The descriptor is opened once, outside the timed loop. `counted` is the byte figure to report,
// which is always the text size so rates compare with the other libraries.
void IconvRun(benchmark::State& state, const char* to, const char* from, const void* in, size_t inBytes,
              void* out, size_t outBytes, size_t counted) {
  iconv_t cd = iconv_open(to, from);
  for (auto _ : state) {
    // Resets the shift state left by the previous iteration. The pointers and lengths are also
    // re-seeded because iconv advances them.
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
    // iconv takes a non-const char** input, hence the const_cast.
    char* ip = static_cast<char*>(const_cast<void*>(in));
    size_t il = inBytes;
    char* op = static_cast<char*>(out);
    size_t ol = outBytes;
    size_t rc = iconv(cd, &ip, &il, &op, &ol);
    benchmark::DoNotOptimize(rc);
  }
  iconv_close(cd);
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(counted));
}

void IconvToUcs2(benchmark::State& state, Data* d, const char* name) {
  IconvRun(state, "UCS-2LE", name, d->text.data(), d->text.size(), d->unitsOut.data(), d->unitsOut.size() * 2,
           d->text.size());
}

void IconvFromUcs2(benchmark::State& state, Data* d, const char* name) {
  IconvRun(state, name, "UCS-2LE", d->units.data(), d->units.size() * 2, d->bytesOut.data(), d->bytesOut.size(),
           d->text.size());
}

}  // namespace

int main(int argc, char** argv) {
  // YLG_LOCALEDIR overrides the compiled-in directory.
  const char* dir = std::getenv("YLG_LOCALEDIR");
  if (!dir) dir = YLG_BENCH_LOCALEDIR;
  if (TCInit(dir, nullptr, nullptr, nullptr, nullptr, 0, 0) != 0) {
    std::fprintf(stderr, "no locale directory at %s\n", dir);
    return 1;
  }
  // Set before Make or any NLS1_ call, so the NLS1_ layer gets the same directory.
  setenv("NLS1_LOCALEDIR", dir, 1);
  // Must follow TCInit, since Make looks pages up through tcGlobals->objManager.
  Make(ms1252, 1252);
  Make(ms932, 932);
  benchmark::RegisterBenchmark("MS1252_to_UCS2/ylg", YlgToUcs2, &ms1252)->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("MS1252_to_UCS2/iconv", IconvToUcs2, &ms1252, "CP1252")->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("UCS2_to_MS1252/ylg", YlgFromUcs2, &ms1252)->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("UCS2_to_MS1252/iconv", IconvFromUcs2, &ms1252, "CP1252")->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("MS932_to_UCS2/ylg", YlgToUcs2, &ms932)->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("MS932_to_UCS2/iconv", IconvToUcs2, &ms932, "CP932")->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("UCS2_to_MS932/ylg", YlgFromUcs2, &ms932)->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("UCS2_to_MS932/iconv", IconvFromUcs2, &ms932, "CP932")->Unit(benchmark::kMillisecond);
  // The nls1 variants are registered last, with names in the same "from_to/library" form.
  for (Data* d : {&ms1252, &ms932}) {
    std::string name = d == &ms1252 ? "MS1252" : "MS932";
    benchmark::RegisterBenchmark((name + "_to_UCS2/nls1").c_str(), Nls1ToUcs2, d)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark(("UCS2_to_" + name + "/nls1").c_str(), Nls1FromUcs2, d)->Unit(benchmark::kMillisecond);
  }
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  // Runs only after all benchmarks finish, because the Data records hold code-page objects of the
  // manager.
  TCTerm();
  return 0;
}
