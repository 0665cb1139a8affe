// Writes its arguments, one a line, to $ARGDUMP_FILE (standard output when unset), so a
// test sees exactly what reached the program. Exits with $ARGDUMP_EXIT (default 0).
#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv) {
  const char* file = std::getenv("ARGDUMP_FILE");
  FILE* out = (file && *file) ? std::fopen(file, "wb") : stdout;
  if (!out) return 100;
  for (int i = 1; i < argc; ++i) std::fprintf(out, "%s\n", argv[i]);
  if (out != stdout) std::fclose(out);
  const char* code = std::getenv("ARGDUMP_EXIT");
  return code ? std::atoi(code) : 0;
}
