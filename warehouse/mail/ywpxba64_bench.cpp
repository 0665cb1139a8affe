// MB/s of the attachment coder on 16 MB, beside OpenSSL's block coder on the same data.
#include <benchmark/benchmark.h>
#include <openssl/evp.h>

#include <random>
#include <vector>

#include "warehouse/mail/ywpxba64.h"

namespace {

// Each iteration takes 16 MiB of input. The byte rate of all four benchmarks is taken from this
// raw size, so decode rates count decoded bytes.
constexpr size_t kBytes = 16u << 20;

const std::vector<unsigned char>& Data() {
  // Filled once with a fixed seed, so every run and both coders see the same bytes.
  static std::vector<unsigned char> data = [] {
    std::vector<unsigned char> d(kBytes);
    std::mt19937 rng(1);
    for (auto& b : d) b = static_cast<unsigned char>(rng());
    return d;
  }();
  return data;
}

void BM_VXBase64Encode(benchmark::State& state) {
  VXBase64 b;
  for (auto _ : state) {
    char* out = nullptr;
    long n = 0;
    // Allocating and freeing the output happen inside the timed loop.
    b.encode(Data().data(), kBytes, &out, &n, "\r\n");
    benchmark::DoNotOptimize(out);
    VXFree(out);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kBytes));
}

void BM_VXBase64Decode(benchmark::State& state) {
  VXBase64 b;
  char* text = nullptr;
  long n = 0;
  // Encoded once outside the timing, with CR LF lines that the decoder has to skip.
  b.encode(Data().data(), kBytes, &text, &n, "\r\n");
  for (auto _ : state) {
    unsigned char* out = nullptr;
    long m = 0;
    b.decode(text, n, &out, &m);
    benchmark::DoNotOptimize(out);
    VXFree(out);
  }
  VXFree(text);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kBytes));
}

void BM_OpenSSLEncodeBlock(benchmark::State& state) {
  std::vector<unsigned char> out(kBytes / 3 * 4 + 8);
  for (auto _ : state) {
    // OpenSSL writes one unbroken line followed by a terminator; the buffer holds four characters
    // per started group plus room for that.
    int n = EVP_EncodeBlock(out.data(), Data().data(), static_cast<int>(kBytes));
    benchmark::DoNotOptimize(n);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kBytes));
}

void BM_OpenSSLDecodeBlock(benchmark::State& state) {
  std::vector<unsigned char> text(kBytes / 3 * 4 + 8);
  // Decoded from unbroken text, unlike the VXBase64 decode, which also has to skip line ends.
  int n = EVP_EncodeBlock(text.data(), Data().data(), static_cast<int>(kBytes));
  std::vector<unsigned char> out(kBytes + 8);
  for (auto _ : state) {
    int m = EVP_DecodeBlock(out.data(), text.data(), n);
    benchmark::DoNotOptimize(m);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kBytes));
}

BENCHMARK(BM_VXBase64Encode)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OpenSSLEncodeBlock)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_VXBase64Decode)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OpenSSLDecodeBlock)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
