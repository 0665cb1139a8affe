// The management server's seeding tool, as the seeding runs start it: "YHBTSNS.EXE <seed
// file> <node id>". It appends what it got to $SEED_DOUBLE_DIR/runs.log, one block a run:
//   run <seed file>
//   exe <the program file that runs>
//   arg <each argument>
//   cwd <working folder>
//   <NAME>=<value>   for each of the variables below that is set
//   sqllib <yes|no>  whether <working folder>/$SQLLIB/<seed file> exists (any case)
// then prints the lines of $SEED_DOUBLE_DIR/<seed file>.reply after its first line, which
// holds the exit code. Without a reply file it prints the success line and exits with 0.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>

namespace fs = std::filesystem;

namespace {

const char* kVariables[] = {"YNW_PORTS",     "YNW_GLBSITES", "YNW_FAMILIES", "YNW_PARTITIONFILE", "YNW_PARTITION",
                            "HSV_NODEID",    "YNWFC_ALIAS",  "YNWFC_MODE",   "YNWFC_TPNAME",      "YHB_HUB",
                            "VX_HSVLIST",    "SQLLIB"};

std::string Lower(std::string s) {
  for (char& c : s) c = char(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// A name in a folder without regard to case, as the tool's platform finds it.
bool ExistsNoCase(const fs::path& dir, const std::string& name) {
  std::error_code ec;
  for (const auto& e : fs::directory_iterator(dir, ec))
    if (Lower(e.path().filename().string()) == Lower(name)) return true;
  return false;
}

fs::path FolderNoCase(const fs::path& dir, const std::string& name) {
  std::error_code ec;
  for (const auto& e : fs::directory_iterator(dir, ec))
    if (Lower(e.path().filename().string()) == Lower(name)) return e.path();
  return dir / name;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string seed = argc > 1 ? argv[1] : "";
  const char* dir = std::getenv("SEED_DOUBLE_DIR");
  if (dir && *dir) {
    std::ofstream log(fs::path(dir) / "runs.log", std::ios::app);
    log << "run " << seed << "\n";
    std::error_code ec;
    log << "exe " << fs::read_symlink("/proc/self/exe", ec).string() << "\n";
    for (int i = 1; i < argc; ++i) log << "arg " << argv[i] << "\n";
    log << "cwd " << fs::current_path().string() << "\n";
    for (const char* name : kVariables)
      if (const char* v = std::getenv(name)) log << name << "=" << v << "\n";
    const char* sqllib = std::getenv("SQLLIB");
    bool found = sqllib && ExistsNoCase(FolderNoCase(fs::current_path(), sqllib), seed);
    log << "sqllib " << (found ? "yes" : "no") << "\n";
  }
  std::ifstream reply(dir && *dir ? fs::path(dir) / (seed + ".reply") : fs::path());
  if (!reply) {
    std::cout << "Total Errors  Encountered: 0\n";
    return 0;
  }
  std::string line;
  std::getline(reply, line);
  int code = std::atoi(line.c_str());
  while (std::getline(reply, line)) std::cout << line << "\n";
  std::cout.flush();
  return code;
}
