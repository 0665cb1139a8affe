// Stands for the Java launcher: writes its working folder, its CLASSPATH and its
// arguments, one a line ("cwd=", "CLASSPATH=", "arg="), to $JAVAREC_FILE, and a line to
// standard output so that a launch log shows it ran.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv) {
  const char* file = std::getenv("JAVAREC_FILE");
  if (!file || !*file) return 100;
  FILE* out = std::fopen(file, "wb");
  if (!out) return 101;
  char cwd[4096] = {};
  if (!getcwd(cwd, sizeof cwd)) cwd[0] = '\0';
  const char* classpath = std::getenv("CLASSPATH");
  std::fprintf(out, "cwd=%s\nCLASSPATH=%s\n", cwd, classpath ? classpath : "");
  for (int i = 1; i < argc; ++i) std::fprintf(out, "arg=%s\n", argv[i]);
  std::fclose(out);
  std::printf("javarec: %d arguments\n", argc - 1);
  return 0;
}
