// Stands in for a database product's registry copy program: each run appends one line with
// its arguments to $REGCOPY_LOG, so a test sees how often and how it was run.
#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv) {
  const char* log = std::getenv("REGCOPY_LOG");
  if (!log || !*log) return 0;
  FILE* out = std::fopen(log, "ab");
  if (!out) return 100;
  std::fputs("regcopy", out);
  for (int i = 1; i < argc; ++i) std::fprintf(out, " %s", argv[i]);
  std::fputc('\n', out);
  std::fclose(out);
  return 0;
}
