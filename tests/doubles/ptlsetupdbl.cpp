// Stands in for the portal set-up program beside the installer: writes its arguments, one a
// line, to $PTLSETUP_ARGS (when set) and ends with the exit code $PTLSETUP_EXIT (default 0).
#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv) {
  if (const char* out = std::getenv("PTLSETUP_ARGS")) {
    if (FILE* f = std::fopen(out, "w")) {
      for (int i = 1; i < argc; ++i) std::fprintf(f, "%s\n", argv[i]);
      std::fclose(f);
    }
  }
  const char* code = std::getenv("PTLSETUP_EXIT");
  return code ? std::atoi(code) : 0;
}
