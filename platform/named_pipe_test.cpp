/*
 * Drives the pipe layer through its error codes and states. Then, with processes made by fork, it
 * checks byte transfer, owner-only modes, long roots and names, takeover of a socket left by a
 * dead server, and refusal of another user. Each TEST_F gets a fresh test root from the fixture.
 */
#include "platform/named_pipe.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <string>

#include "platform/clock.h"
#include "platform/errors.h"
#include "platform/root.h"
#include "tests/support/test_root.h"

namespace platform {
namespace {

constexpr const char* kName = "\\\\.\\pipe\\COLLPIPE";

// One instance with a 120000 ms default time-out, opened in overlapped mode.
HANDLE Server(const char* name = kName) {
  return CreateNamedPipe(name, PIPE_ACCESS_DUPLEX | FILE_FLAG_OVERLAPPED, PIPE_TYPE_BYTE, 1, 10, 20000, 120000,
                         nullptr);
}
HANDLE Client(const char* name = kName) {
  return CreateFile(name, GENERIC_READ | GENERIC_WRITE, PIPE_SHARE_READ, nullptr, PIPE_OPEN_EXISTING, 0, nullptr);
}

// Starts `body` in a child process; Reap gives its exit code.
template <class F>
pid_t Spawn(F body) {
  pid_t pid = ::fork();
  // The child leaves through _exit with the body's result, so no destructors run there.
  if (pid == 0) ::_exit(body());
  return pid;
}
int Reap(pid_t pid) {
  int status = 0;
  ::waitpid(pid, &status, 0);
  // Returns -1 when the child did not exit normally, for example when a signal killed it.
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}
template <class F>
int InChild(F body) {
  return Reap(Spawn(body));
}

class NamedPipe : public ::testing::Test {
 protected:
  vxtest::TestRoot root;
};

TEST_F(NamedPipe, ErrorCodesOfEachState) {
  // Under the fake clock WaitNamedPipe sleeps only 2 real ms per round instead of its real pauses.
  FakeClock fake;
  ScopedClock use(fake);
  struct Row {
    const char* call;
    DWORD code;
    DWORD got;
  };
  // Results are collected and checked at the end, so one wrong code does not hide the later rows.
  std::vector<Row> rows;
  auto err = [] { return GetLastError(); };

  rows.push_back({"open without server", 2, (Client() == INVALID_HANDLE_VALUE ? err() : 0)});
  // Without a server the connect fails with ENOENT, so the result is 2 at once, without waiting.
  rows.push_back({"wait without server", 2, (WaitNamedPipe(kName, 10) ? 0 : err())});
  rows.push_back({"not a pipe name", 123, (Server("C:\\x") == INVALID_HANDLE_VALUE ? err() : 0)});
  HANDLE s = Server();
  ASSERT_NE(s, INVALID_HANDLE_VALUE);
  rows.push_back({"second instance", 231, (Server() == INVALID_HANDLE_VALUE ? err() : 0)});
  OVERLAPPED ov{};
  ov.hEvent = CreateEvent(nullptr, TRUE, FALSE, nullptr);
  // 997 is ERROR_IO_PENDING: no client has come yet.
  rows.push_back({"connect before client", 997, (ConnectNamedPipe(s, &ov) ? 0 : err())});
  rows.push_back({"wait while free", 0, (WaitNamedPipe(kName, 10) ? 0 : err())});
  HANDLE c = Client();
  ASSERT_NE(c, INVALID_HANDLE_VALUE);
  rows.push_back({"pending connect completes", 0, WaitForSingleObject(ov.hEvent, 5000)});
  DWORD n = 0;
  rows.push_back({"overlapped result", 0, (GetOverlappedResult(s, &ov, &n, TRUE) ? 0 : err())});
  // 535: the client is already connected.
  rows.push_back({"connect with client there", 535, (ConnectNamedPipe(s, &ov) ? 0 : err())});
  rows.push_back({"second client", 231, (Client() == INVALID_HANDLE_VALUE ? err() : 0)});
  // The server answers busy every round until 3000 ms of clock time have passed, giving 121.
  rows.push_back({"wait while busy", 121, (WaitNamedPipe(kName, 3000) ? 0 : err())});
  CloseHandle(c);
  char b[4];
  // The closed client makes recv return 0, so the result is 109, broken pipe.
  rows.push_back({"read after client closed", 109, (ReadFile(s, b, 4, &n, &ov) ? 0 : err())});
  // Sending to the closed peer fails, and FromErrno gives 232.
  rows.push_back({"write after client closed", 232, (WriteFile(s, "abcd", 4, &n, nullptr) ? 0 : err())});
  DisconnectNamedPipe(s);
  // After Disconnect the server holds no socket, so the result is 233.
  rows.push_back({"read when disconnected", 233, (ReadFile(s, b, 4, &n, nullptr) ? 0 : err())});
  HANDLE c2 = Client();
  // The accept thread grants the free instance without a new ConnectNamedPipe.
  rows.push_back({"client after disconnect", 0, (c2 == INVALID_HANDLE_VALUE ? err() : 0)});
  CloseHandle(s);
  // Closing the server closes its connection, so the client reads end of stream.
  rows.push_back({"client read after server closed", 109, (ReadFile(c2, b, 4, &n, nullptr) ? 0 : err())});
  CloseHandle(c2);
  // The server's destructor removed its socket file, so the result is 2 again.
  rows.push_back({"open after server closed", 2, (Client() == INVALID_HANDLE_VALUE ? err() : 0)});
  CloseHandle(ov.hEvent);
  for (const Row& r : rows) EXPECT_EQ(r.got, r.code) << r.call;
}

TEST_F(NamedPipe, BytesCrossTwoProcessesAndModesAreOwnerOnly) {
  HANDLE s = Server();
  ASSERT_NE(s, INVALID_HANDLE_VALUE);
  struct stat st{};
  ASSERT_EQ(::stat((root.path() / "pipes").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  ASSERT_EQ(::stat(PipeSocketPath(kName).c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);

  pid_t child = Spawn([] {
    HANDLE c = Client("\\\\.\\PIPE\\collpipe");  // names compare without regard to case
    if (c == INVALID_HANDLE_VALUE) return 1;
    std::string big(100000, 'x');
    DWORD n = 0;
    // Exit codes 1 to 3 show which step failed in the child.
    if (!WriteFile(c, big.data(), static_cast<DWORD>(big.size()), &n, nullptr) || n != big.size()) return 2;
    char ack = 0;
    // Waiting for the ack keeps the child connected until the server has read every byte.
    if (!ReadFile(c, &ack, 1, &n, nullptr) || ack != 'k') return 3;
    return 0;
  });
  OVERLAPPED ov{};
  ov.hEvent = CreateEvent(nullptr, TRUE, FALSE, nullptr);
  // FALSE with another error means the child connected first, so there is nothing to wait for.
  if (!ConnectNamedPipe(s, &ov) && GetLastError() == ERROR_IO_PENDING) {
    ASSERT_EQ(WaitForSingleObject(ov.hEvent, 10000), WAIT_OBJECT_0);
  }
  size_t total = 0;
  char buf[20000];
  DWORD n = 0;
  // Reads return what arrived; the writer's one write comes in pieces.
  while (total < 100000 && ReadFile(s, buf, sizeof buf, &n, &ov)) total += n;
  EXPECT_EQ(total, 100000u);
  EXPECT_TRUE(WriteFile(s, "k", 1, &n, nullptr));
  EXPECT_EQ(Reap(child), 0);
  CloseHandle(ov.hEvent);
  CloseHandle(s);
}

TEST_F(NamedPipe, AnyNameWorksUnderALongRoot) {
  // The root's path alone is over 250 characters, longer than a Linux sun_path can hold, and the
  // pipe name adds 200 more.
  std::filesystem::path deep = root.path() / std::string(150, 'd') / std::string(100, 'e');
  std::filesystem::create_directories(deep);
  SetLocalRoot(deep);
  std::string name = "\\\\.\\pipe\\" + std::string(200, 'n');
  HANDLE s = Server(name.c_str());
  ASSERT_NE(s, INVALID_HANDLE_VALUE) << GetLastError();
  HANDLE c = Client(name.c_str());
  EXPECT_NE(c, INVALID_HANDLE_VALUE);
  CloseHandle(c);
  CloseHandle(s);
  SetLocalRoot(root.path());
}

TEST_F(NamedPipe, SocketLeftByAKilledServerIsTakenOver) {
  // The child's server never runs its destructor, so its socket file stays behind with no
  // listener.
  EXPECT_EQ(InChild([] { return Server() == INVALID_HANDLE_VALUE ? 1 : 0; }), 0);
  EXPECT_TRUE(std::filesystem::exists(PipeSocketPath(kName)));
  // Connecting to the leftover socket is refused, so CreateNamedPipe unlinks it and binds again.
  HANDLE s = Server();
  EXPECT_NE(s, INVALID_HANDLE_VALUE);
  CloseHandle(s);
  // Closing the new server unlinks the socket because its inode is the one it bound.
  EXPECT_FALSE(std::filesystem::exists(PipeSocketPath(kName)));
}

TEST_F(NamedPipe, PeerOfAnotherUserIsRefused) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to act as another user";
  HANDLE s = Server();
  ASSERT_NE(s, INVALID_HANDLE_VALUE);
  int code = InChild([] {
    // Switches to uid and gid 65534, a user other than root; 9 marks a failed switch.
    if (::setgid(65534) != 0 || ::setuid(65534) != 0) return 9;
    // The 0700 pipes folder stops the connect itself, and EACCES becomes ERROR_ACCESS_DENIED.
    return Client() == INVALID_HANDLE_VALUE && GetLastError() == ERROR_ACCESS_DENIED ? 0 : 1;
  });
  EXPECT_EQ(code, 0);
  // A peer that reaches the socket all the same is refused by its credentials.
  std::string path = PipeSocketPath(kName);
  ::chmod(root.path().c_str(), 0755);
  ::chmod((root.path() / "pipes").c_str(), 0755);
  ::chmod(path.c_str(), 0777);
  code = InChild([path] {
    if (::setgid(65534) != 0 || ::setuid(65534) != 0) return 9;
    int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    if (path.size() >= sizeof addr.sun_path) return 8;
    std::memcpy(addr.sun_path, path.data(), path.size());
    if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) return 7;
    // A hand-made kAskOpen question: 'O', the length 8 as the two bytes a little-endian host
    // writes, then the lowercased leaf.
    const char ask[] = {'O', 8, 0, 'c', 'o', 'l', 'l', 'p', 'i', 'p', 'e'};
    if (::send(fd, ask, sizeof ask, 0) != static_cast<ssize_t>(sizeof ask)) return 6;
    char reply = 0;
    if (::recv(fd, &reply, 1, 0) != 1) return 5;
    // The folder and socket now let the connect through, so refusal rests on the server's
    // SO_PEERCRED check answering 'D'.
    return reply == 'D' ? 0 : 1;
  });
  EXPECT_EQ(code, 0);
  ::chmod((root.path() / "pipes").c_str(), 0700);
  CloseHandle(s);
}

}  // namespace
}  // namespace platform
