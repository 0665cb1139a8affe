// Helpers of the runtime's tests: child processes on loopback, an in-process listener.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "runtime/ynw/rpc.h"
#include "runtime/ynw/socket.h"
#include "tests/support/programs.h"
#include "tests/support/files.h"

extern char** environ;

namespace ynwtest {

// A program started by a test; stopped (SIGTERM, then SIGKILL) by its pid.
class Child {
 public:
  // The pipe ends close on exec, so the child keeps only the copy that dup2 places on its stdout.
  // The parent closes the write end so reads see end of file once the child exits. If the pipe
  // fails, m_pid and m_out stay -1. The child inherits environ, and with it any YNW_ variables the
  // helpers set.
  Child(const std::string& program, const std::vector<std::string>& args) {
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) return;
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_adddup2(&fa, fds[1], 1);
    std::vector<std::string> all{vxtest::ProgramPath(program).string()};
    all.insert(all.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (auto& a : all) argv.push_back(a.data());
    argv.push_back(nullptr);
    // posix_spawn does no PATH search, so argv[0] must be the full path that ProgramPath returns.
    if (posix_spawn(&m_pid, argv[0], &fa, nullptr, argv.data(), environ) != 0) m_pid = -1;
    posix_spawn_file_actions_destroy(&fa);
    close(fds[1]);
    m_out = fds[0];
  }
  ~Child() {
    Stop();
    if (m_out >= 0) close(m_out);
  }
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;

  pid_t pid() const { return m_pid; }

  // The next line of its output, or "" after timeout_ms.
  std::string ReadLine(int timeout_ms = 10000) {
    // The deadline is fixed once, and each poll waits only for the time left. Bytes after the
    // newline stay in m_buf for the next call. End of file and read errors also return "".
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    for (;;) {
      size_t nl = m_buf.find('\n');
      if (nl != std::string::npos) {
        std::string line = m_buf.substr(0, nl);
        m_buf.erase(0, nl + 1);
        return line;
      }
      int left = static_cast<int>(
          std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now()).count());
      if (left <= 0) return "";
      pollfd p{m_out, POLLIN, 0};
      if (poll(&p, 1, left) <= 0) return "";
      char b[512];
      ssize_t n = read(m_out, b, sizeof b);
      if (n <= 0) return "";
      m_buf.append(b, static_cast<size_t>(n));
    }
  }

  // SIGTERM and wait; SIGKILL when it does not end in time. Returns the exit status.
  int Stop(int timeout_ms = 5000) {
    // A second call returns the status saved by the first without signalling. Resetting m_pid
    // makes the destructor's Stop harmless after an explicit one. The result is the raw wait
    // status, so callers decode it with the W* macros.
    if (m_pid <= 0) return m_status;
    kill(m_pid, SIGTERM);
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    int st = 0;
    // Polls every 5 ms. Past the deadline it sends SIGKILL and then waits without WNOHANG.
    while (waitpid(m_pid, &st, WNOHANG) == 0) {
      if (std::chrono::steady_clock::now() > end) {
        kill(m_pid, SIGKILL);
        waitpid(m_pid, &st, 0);
        break;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    m_pid = -1;
    m_status = st;
    return st;
  }

 private:
  pid_t m_pid = -1;
  int m_out = -1;
  int m_status = -1;
  std::string m_buf;
};

// The addresses a server printed ("... ip:#127.0.0.1[5000] ..."), as texts.
inline std::vector<std::string> AddressTexts(const std::string& line) {
  std::vector<std::string> out;
  size_t pos = 0;
  while ((pos = line.find("ip", pos)) != std::string::npos) {
    size_t end = line.find(']', pos);
    if (end == std::string::npos) break;
    out.push_back(line.substr(pos, end + 1 - pos));
    pos = end + 1;
  }
  return out;
}

// A sites file naming one broker, installed in YNW_GLBSITES while it lives.
class SitesFile {
 public:
  explicit SitesFile(const std::string& text) {
    // The pid and the object's address make the name distinct across processes and across live
    // objects.
    m_path = std::filesystem::temp_directory_path() / ("ynw-sites-" + std::to_string(getpid()) + "-" +
                                                      std::to_string(reinterpret_cast<uintptr_t>(this)));
    vxtest::WriteFile(m_path, text);
    setenv("YNW_GLBSITES", m_path.c_str(), 1);
  }
  ~SitesFile() {
    // Removal errors are ignored through the error_code overload.
    unsetenv("YNW_GLBSITES");
    std::error_code ec;
    std::filesystem::remove(m_path, ec);
  }

 private:
  std::filesystem::path m_path;
};

// This process's listener on a thread, on one free port per family.
class InProcessListener {
 public:
  // Asks for at most 8 families and keeps only those on which rpc__use_family succeeds. Listening
  // starts on the thread only after every address is set up.
  InProcessListener() {
    uint16_t families[8];
    uint32_t count = 8, st;
    socket__valid_families(&count, families, &st);
    for (uint32_t i = 0; i < count; ++i) {
      socket__addr_t a;
      uint32_t len = sizeof a;
      rpc__use_family(families[i], &a, &len, &st);
      if (st == 0) m_addrs.push_back({a, len});
    }
    m_thread = std::thread([this] { rpc__listen(5, &m_status); });
  }
  ~InProcessListener() {
    // Retries until rpc__shutdown reports 0, giving up after 500 tries, about 5 seconds. The join
    // follows in either case.
    for (int i = 0; i < 500; ++i) {
      uint32_t st;
      rpc__shutdown(&st);
      if (st == 0) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    m_thread.join();
  }
  struct Address {
    socket__addr_t addr;
    uint32_t len;
  };
  const std::vector<Address>& addresses() const { return m_addrs; }
  // i must be below addresses().size(). The result has the "name[port]" form that
  // socket__from_name parses.
  std::string Text(size_t i) const {
    char name[socket__name_max];
    uint32_t nl = sizeof name, port = 0, st;
    socket__to_numeric_name(&m_addrs[i].addr, m_addrs[i].len, name, &nl, &port, &st);
    return std::string(name) + "[" + std::to_string(port) + "]";
  }

 private:
  std::vector<Address> m_addrs;
  std::thread m_thread;
  // Written by the listening thread.
  uint32_t m_status = 0;
};

}  // namespace ynwtest
