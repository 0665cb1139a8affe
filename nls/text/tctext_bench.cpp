// Whole-string, buffer and string-function speed on 64 MB of MS1252 and MS932 text, each
// figure beside its peer (glibc's iconv or the C library) on the same data.
#include <benchmark/benchmark.h>
#include <iconv.h>

#include <cstring>
#include <string>
#include <vector>

#include "nls/testing/nls_benchdata.h"

namespace {

using nlsbench::kBytes;

// Per-code-page data: generated text, its UCS-2 form, output buffers for either direction and the
// comma-separated copy.
struct Page {
  Page(const char* n, const char* i) : name(n), iconv(i) {}
  const char* name;
  const char* iconv;
  TCLocale* loc = nullptr;
  std::vector<uint8_t> text;     // NUL-free text of the code page
  std::vector<char16_t> units;   // the same as UCS-2
  std::vector<uint8_t> bytesOut;
  std::vector<char16_t> unitsOut;
  std::string csv;               // comma-separated fields (MS1252 only)
};
Page ms1252{"MS1252", "CP1252"}, ms932{"MS932", "CP932"};
TCLocale* utf8 = nullptr;

// Exits if the locale is missing; the UCS-2 buffer starts at one unit per byte plus one and is cut
// to the converted length.
void Make(Page& p, const char* locale) {
  p.loc = TCGetLocale(locale, 0, nullptr);
  if (!p.loc) std::exit(1);
  p.text = nlsbench::Text(p.loc->codePage, kBytes);
  p.units.resize(p.text.size() + 1);
  p.units.resize(size_t(TCStringToUnicode(p.units.data(), int(p.units.size()), p.loc,
                                          reinterpret_cast<const char*>(p.text.data()), int(p.text.size()), 0)));
  p.bytesOut.resize(p.units.size() * 3 + 8);
  p.unitsOut.resize(p.text.size() + 8);
}

// Opened once; each round resets the conversion state and converts the whole input. Throughput
// counts the code-page bytes in both directions, matching the TC benchmarks.
void Iconv(benchmark::State& state, const char* to, const char* from, const void* in, size_t inBytes, void* out,
           size_t outBytes, size_t counted) {
  iconv_t cd = iconv_open(to, from);
  for (auto _ : state) {
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
    char* ip = static_cast<char*>(const_cast<void*>(in));
    size_t il = inBytes;
    char* op = static_cast<char*>(out);
    size_t ol = outBytes;
    benchmark::DoNotOptimize(iconv(cd, &ip, &il, &op, &ol));
  }
  iconv_close(cd);
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(counted));
}

void ToUnicode(benchmark::State& state, Page* p) {
  for (auto _ : state)
    benchmark::DoNotOptimize(TCStringToUnicode(p->unitsOut.data(), int(p->unitsOut.size()), p->loc,
                                               reinterpret_cast<const char*>(p->text.data()), int(p->text.size()), 0));
  // Both directions count the code-page text size, so each figure lines up with its peer.
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(p->text.size()));
}
void FromUnicode(benchmark::State& state, Page* p) {
  for (auto _ : state)
    benchmark::DoNotOptimize(TCUnicodeToString(p->loc, reinterpret_cast<char*>(p->bytesOut.data()),
                                               int(p->bytesOut.size()), p->units.data(), int(p->units.size()), 0));
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(p->text.size()));
}
void IconvToUnicode(benchmark::State& state, Page* p) {
  Iconv(state, "UCS-2LE", p->iconv, p->text.data(), p->text.size(), p->unitsOut.data(), p->unitsOut.size() * 2,
        p->text.size());
}
void IconvFromUnicode(benchmark::State& state, Page* p) {
  Iconv(state, p->iconv, "UCS-2LE", p->units.data(), p->units.size() * 2, p->bytesOut.data(), p->bytesOut.size(),
        p->text.size());
}

// MS932 to UTF-8 through a conversion handle, fed and drained 64 KB at a time.
constexpr uint32_t kBuffer = 64u << 10;
// Opens a new handle each round, so opening is timed too; each call is offered up to 64 KB of
// input and a fresh 64 KB output window.
void ConvertBuffer(benchmark::State& state) {
  std::vector<char> out(kBuffer);
  for (auto _ : state) {
    TCConversion* h = TCOpenConversion(utf8, ms932.loc);
    size_t at = 0;
    int rc = 0;
    // The loop also goes on after the input is used up while the last return code is 52.
    while (at < ms932.text.size() || rc == 52) {
      uint32_t il = uint32_t(std::min<size_t>(kBuffer, ms932.text.size() - at));
      const char* ip = reinterpret_cast<const char*>(ms932.text.data() + at);
      char* op = out.data();
      uint32_t ol = kBuffer;
      rc = TCConvertBuffer(h, &op, &ol, &ip, &il);
      // The position is recomputed from how far ip moved, since a call may take less than it was
      // offered.
      at = size_t(ip - reinterpret_cast<const char*>(ms932.text.data()));
      benchmark::DoNotOptimize(op);
    }
    TCCloseConversion(h);
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(ms932.text.size()));
}
// Same chunking with iconv; its state is reset once per round.
void IconvBuffers(benchmark::State& state) {
  std::vector<char> out(kBuffer);
  iconv_t cd = iconv_open("UTF-8", "CP932");
  for (auto _ : state) {
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
    char* ip = reinterpret_cast<char*>(ms932.text.data());
    size_t left = ms932.text.size();
    while (left > 0) {
      size_t il = std::min<size_t>(kBuffer, left);
      size_t before = il;
      char* op = out.data();
      size_t ol = kBuffer;
      iconv(cd, &ip, &il, &op, &ol);  // stops at a full buffer or a cut character
      // Only consumed bytes are subtracted, so a character cut at the end of a window starts the
      // next one.
      left -= before - il;
      benchmark::DoNotOptimize(op);
    }
  }
  iconv_close(cd);
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(ms932.text.size()));
}

// String functions over the whole text with a terminator, the C library beside.
std::string Terminated(const Page& p) { return std::string(p.text.begin(), p.text.end()); }
// dest is shared by the copy and concatenation benchmarks, each resizing it before use.
std::string s1252, s932, dest;

// Scans the whole terminated text for a two-byte set; throughput counts the text length.
void Strcspn(benchmark::State& state, std::string* s, TCLocale* loc) {
  for (auto _ : state) benchmark::DoNotOptimize(TCStrcspn(loc, s->c_str(), -1, "\x01\x02", -1, 0));
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(s->size()));
}
void CStrcspn(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(std::strcspn(s1252.c_str(), "\x01\x02"));
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(s1252.size()));
}
void Strchr(benchmark::State& state, std::string* s, TCLocale* loc) {
  for (auto _ : state) benchmark::DoNotOptimize(TCStrchr(loc, s->c_str(), -1, "\x01", 0));
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(s->size()));
}
void CStrchr(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(std::strchr(s1252.c_str(), 1));
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(s1252.size()));
}
// dest is 16 bytes longer than the text so the NUL fits; -1 copies through the terminator, as the
// memcpy peer copies size plus one.
void Strcpy(benchmark::State& state, std::string* s, TCLocale* loc) {
  dest.resize(s->size() + 16);
  for (auto _ : state) benchmark::DoNotOptimize(TCStrcpy(loc, dest.data(), int(dest.size()), s->c_str(), -1, 0));
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(s->size()));
}
void CMemcpy(benchmark::State& state) {
  dest.resize(s1252.size() + 16);
  for (auto _ : state) benchmark::DoNotOptimize(std::memcpy(dest.data(), s1252.c_str(), s1252.size() + 1));
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(s1252.size()));
}
void Strcat(benchmark::State& state, std::string* s, TCLocale* loc) {
  dest.resize(s->size() + 16);
  // Clearing dest's first byte makes each round append the whole text to an empty string.
  for (auto _ : state) {
    dest[0] = 0;
    benchmark::DoNotOptimize(TCStrcat(loc, dest.data(), s->c_str(), -1, 0));
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(s->size()));
}
void CStrcat(benchmark::State& state) {
  dest.resize(s1252.size() + 16);
  for (auto _ : state) {
    dest[0] = 0;
    benchmark::DoNotOptimize(std::strcat(dest.data(), s1252.c_str()));
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(s1252.size()));
}

// Splitting comma-separated MS1252 text in place (a fresh copy each round).
std::string csvCopy;
// Copying the CSV is left out of the timing; tokens are counted by following rest until TCStrtok
// returns null or rest runs out.
void Strtok(benchmark::State& state) {
  for (auto _ : state) {
    state.PauseTiming();
    csvCopy = ms1252.csv;
    state.ResumeTiming();
    char* p = csvCopy.data();
    int rest = int(csvCopy.size());
    size_t tokens = 0;
    // rest is updated in place by each call, so the next call continues where the last one ended.
    while (p) {
      char* next;
      if (!TCStrtok(ms1252.loc, p, &rest, ",", 1, &next, 0)) break;
      ++tokens;
      p = next;
    }
    benchmark::DoNotOptimize(tokens);
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(ms1252.csv.size()));
}
void CStrtokR(benchmark::State& state) {
  for (auto _ : state) {
    state.PauseTiming();
    csvCopy = ms1252.csv;
    state.ResumeTiming();
    char* save;
    size_t tokens = 0;
    for (char* t = strtok_r(csvCopy.data(), ",", &save); t; t = strtok_r(nullptr, ",", &save)) ++tokens;
    benchmark::DoNotOptimize(tokens);
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(ms1252.csv.size()));
}

}  // namespace

int main(int argc, char** argv) {
  nlsbench::Start(YLG_BENCH_LOCALEDIR);
  Make(ms1252, "English");
  Make(ms932, "Japanese");
  // UTF-8 locale used as the conversion target by the buffer benchmark.
  utf8 = TCGetLocale("Japanese.UTF-8", 0, nullptr);
  s1252 = Terminated(ms1252);
  s932 = Terminated(ms932);
  ms1252.csv = s1252;
  // Every ninth byte from offset 7 becomes a comma: a seven-byte first field, then eight-byte
  // fields.
  for (size_t i = 7; i < ms1252.csv.size(); i += 9) ms1252.csv[i] = ',';
  // Registers each benchmark with millisecond units, forwarding the extra arguments.
  auto reg = [](const std::string& name, auto fn, auto... args) {
    benchmark::RegisterBenchmark(name.c_str(), fn, args...)->Unit(benchmark::kMillisecond);
  };
  // Four conversion benchmarks for each page, each beside its iconv peer.
  for (Page* p : {&ms1252, &ms932}) {
    std::string n = p->name;
    reg(n + "_to_UCS2/TCStringToUnicode", ToUnicode, p);
    reg(n + "_to_UCS2/iconv", IconvToUnicode, p);
    reg("UCS2_to_" + n + "/TCUnicodeToString", FromUnicode, p);
    reg("UCS2_to_" + n + "/iconv", IconvFromUnicode, p);
  }
  reg("MS932_to_UTF8_64KB/TCConvertBuffer", ConvertBuffer);
  reg("MS932_to_UTF8_64KB/iconv", IconvBuffers);
  reg("MS1252_strcspn/TCStrcspn", Strcspn, &s1252, ms1252.loc);
  reg("MS1252_strcspn/strcspn", CStrcspn);
  reg("MS932_strcspn/TCStrcspn", Strcspn, &s932, ms932.loc);
  reg("MS1252_strchr/TCStrchr", Strchr, &s1252, ms1252.loc);
  reg("MS1252_strchr/strchr", CStrchr);
  reg("MS932_strchr/TCStrchr", Strchr, &s932, ms932.loc);
  reg("MS1252_strcpy/TCStrcpy", Strcpy, &s1252, ms1252.loc);
  reg("MS1252_strcpy/memcpy", CMemcpy);
  reg("MS932_strcpy/TCStrcpy", Strcpy, &s932, ms932.loc);
  reg("MS1252_strcat/TCStrcat", Strcat, &s1252, ms1252.loc);
  reg("MS1252_strcat/strcat", CStrcat);
  reg("MS932_strcat/TCStrcat", Strcat, &s932, ms932.loc);
  reg("MS1252_csv/TCStrtok", Strtok);
  reg("MS1252_csv/strtok_r", CStrtokR);
  // Flags are parsed after registration; TCTerm runs once all benchmarks finish.
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  TCTerm();
  return 0;
}
