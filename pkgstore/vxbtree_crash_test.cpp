// Interrupts a series of store changes at every write it makes and checks what a reopened
// store holds.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "tests/support/temp_dir.h"
#include "pkgstore/vxbtree.h"
#include "runtime/vxio/fault_fs.h"

namespace {

using vxtest::TempDir;

struct Op {
  enum Kind { kAdd, kUpdate, kDelete } kind;
  std::string key;
  std::string value;
};

std::string Value(char c, size_t n) { return std::string(n, c); }

// Starting records: ten keys in slots of several sizes.
std::map<std::string, std::string> Seed() {
  std::map<std::string, std::string> m;
  for (int i = 0; i < 10; ++i) m["T\"" + std::to_string(i)] = Value(char('a' + i), size_t(5 + 30 * i));
  return m;
}

std::vector<Op> Workload(bool withInPlace) {
  std::vector<Op> ops = {
      {Op::kAdd, "T\"new1", Value('n', 20)},
      {Op::kUpdate, "T\"0", Value('M', 100)},   // moves (16 -> 112)
      {Op::kDelete, "T\"3", ""},
      {Op::kAdd, "T\"new2", Value('o', 40)},      // may take a freed slot
      {Op::kUpdate, "T\"1", Value('P', 300)},    // moves
      {Op::kUpdate, "T\"new3", Value('q', 9)},    // update of a new key adds it
      {Op::kDelete, "T\"new1", ""},
      {Op::kAdd, "T\"new4", Value('r', 12)},
  };
  if (withInPlace) {
    ops.push_back({Op::kUpdate, "T\"9", Value('S', 200)});  // fits its 288-byte slot
    ops.push_back({Op::kUpdate, "T\"5", Value('U', 10)});   // shorter, in place
  }
  return ops;
}

std::map<std::string, std::string> Contents(VXBTreeOnDisk& s) {
  std::map<std::string, std::string> m;
  for (VXBTreeOnDiskIterator it(&s); it();) {
    int n = 0;
    const char* v = it.value(n);
    m[it.key()] = std::string(v, size_t(n));
  }
  return m;
}

bool Apply(VXBTreeOnDisk& s, const Op& op) {
  switch (op.kind) {
    case Op::kAdd: return s.addRec(op.key.c_str(), op.value.c_str(), int(op.value.size()));
    case Op::kUpdate: return s.updateRec(op.key.c_str(), op.value.c_str(), int(op.value.size()));
    case Op::kDelete: return s.deleteRec(op.key.c_str());
  }
  return false;
}

void ApplyToModel(std::map<std::string, std::string>& m, const Op& op) {
  if (op.kind == Op::kDelete)
    m.erase(op.key);
  else
    m[op.key] = op.value;
}

// Runs the workload with the write numbered `crashAt` interrupted; false once the workload
// ran through without reaching it.
bool RunInterrupted(long crashAt, bool torn, bool withInPlace) {
  SCOPED_TRACE(testing::Message() << "crash at write " << crashAt << (torn ? " (torn)" : ""));
  TempDir dir;
  std::string base = dir / "store";
  auto model = Seed();
  {
    VXBTreeOnDisk s(base.c_str(), 10, "\"");
    for (const auto& [k, v] : model) EXPECT_EQ(s.addRec(k.c_str(), v.c_str(), int(v.size())), 1);
  }

  vxio::FaultFileSystem faults(vxio::Posix());
  std::optional<Op> interrupted;
  {
    vxio::ScopedFileSystem use(faults);
    VXBTreeOnDisk s(base.c_str(), 10, "\"");
    faults.CrashAtWrite(crashAt, torn);
    for (const Op& op : Workload(withInPlace)) {
      bool ok = Apply(s, op);
      if (faults.Crashed()) {
        interrupted = op;
        break;
      }
      EXPECT_TRUE(ok) << op.key;
      ApplyToModel(model, op);
    }
  }  // the store goes with writes still failing, as a dead process would leave it
  if (!faults.Crashed()) return false;

  VXBTreeOnDisk s(base.c_str(), 10, "\"");
  EXPECT_TRUE(s.isOpen());
  auto got = Contents(s);
  // The interrupted change is either there in full or not at all.
  std::map<std::string, std::string> after = model;
  ApplyToModel(after, *interrupted);
  if (got != model && got != after) {
    ADD_FAILURE() << "interrupted " << interrupted->key << ": store holds neither the state before nor after";
    for (const auto& [k, v] : got)
      if (!model.count(k) || model[k] != v) ADD_FAILURE() << "  " << k << " = " << v.substr(0, 20) << "...";
  }
  // No key may name freed space: new records take every free slot, and must not overwrite any.
  for (int i = 0; i < 40; ++i) {
    std::string k = "Z\"" + std::to_string(i), v = Value('z', size_t(4 + 8 * (i % 40)));
    EXPECT_EQ(s.addRec(k.c_str(), v.c_str(), int(v.size())), 1);
  }
  auto final = Contents(s);
  for (const auto& [k, v] : got) EXPECT_EQ(final[k], v) << k << " was overwritten: its slot was free";
  return true;
}

TEST(StoreCrashTest, EveryInterruptedWriteLeavesTheStoreWhole) {
  long crashAt = 1;
  while (RunInterrupted(crashAt, false, true)) ++crashAt;
  EXPECT_GT(crashAt, 20);  // the workload makes that many writes
}

// A writer killed inside a write can leave part of it: the kernel stops a write between
// pages. In-place rewrites included.
TEST(StoreCrashTest, TornWritesLeaveTheStoreWhole) {
  long crashAt = 1;
  while (RunInterrupted(crashAt, true, true)) ++crashAt;
  EXPECT_GT(crashAt, 20);
}

// New records are one write each; their index entries follow in blocks. A writer that
// dies after its records and before their block leaves them to the data file's labels.
TEST(StoreCrashTest, RecordsWhoseIndexBlockWasNeverWrittenAreRebuilt) {
  TempDir dir;
  std::string base = dir / "store";
  { VXBTreeOnDisk s(base.c_str(), 10, "\""); }
  constexpr int kAdds = 50;
  vxio::FaultFileSystem faults(vxio::Posix());
  {
    vxio::ScopedFileSystem use(faults);
    VXBTreeOnDisk s(base.c_str(), 10, "\"");
    faults.CrashAtWrite(kAdds + 1);  // the index block, when the store closes
    for (int i = 0; i < kAdds; ++i) {
      std::string k = "A\"" + std::to_string(i), v = Value(char('a' + i % 26), size_t(1 + i * 7));
      ASSERT_EQ(s.addRec(k.c_str(), v.c_str(), int(v.size())), 1);
    }
    ASSERT_FALSE(faults.Crashed());
  }
  ASSERT_TRUE(faults.Crashed());

  VXBTreeOnDisk s(base.c_str(), 10, "\"");
  EXPECT_EQ(s.openReport().keysRebuilt, kAdds);
  EXPECT_FALSE(s.openReport().damaged());
  auto got = Contents(s);
  ASSERT_EQ(got.size(), size_t(kAdds));
  for (int i = 0; i < kAdds; ++i)
    EXPECT_EQ(got["A\"" + std::to_string(i)], Value(char('a' + i % 26), size_t(1 + i * 7))) << i;
}

// The n-th change of the writer below: updates that grow and shrink records (so they move
// and stay in place) and some deletions, over 300 keys.
Op NthChange(long n) {
  std::string key = "K\"" + std::to_string((n * 37) % 300);
  if (n % 7 == 3) return {Op::kDelete, key, ""};
  return {Op::kUpdate, key, Value(char('a' + n % 26), size_t(1 + (n * 131) % 600))};
}

// Runs `change` (0, 1, 2, ...) in a child until at least `stopAfter` changes are reported
// done, kills it, and gives the last change reported.
template <typename Change>
long KillWriterAfter(const std::string& base, long stopAfter, Change change) {
  int fds[2];
  if (pipe(fds) != 0) return -2;
  pid_t pid = fork();
  if (pid < 0) return -2;
  if (pid == 0) {
    close(fds[0]);
    VXBTreeOnDisk s(base.c_str(), 10, "\"");
    for (long n = 0;; ++n) {
      change(s, n);
      if (write(fds[1], &n, sizeof n) != sizeof n) _exit(1);  // n is complete
    }
  }
  close(fds[1]);
  long done = -1, n;
  while (done < stopAfter && read(fds[0], &n, sizeof n) == sizeof n) done = n;
  kill(pid, SIGKILL);
  waitpid(pid, nullptr, 0);
  while (read(fds[0], &n, sizeof n) == sizeof n) done = n;
  close(fds[0]);
  return done;
}

TEST(StoreCrashTest, AWriterKilledWhileAddingKeepsEveryRecordItAdded) {
  auto key = [](long n) { return "N\"" + std::to_string(n); };
  auto value = [](long n) { return Value(char('a' + n % 26), size_t(1 + (n * 53) % 300)); };
  for (long stopAfter : {700L, 5000L}) {
    SCOPED_TRACE(stopAfter);
    TempDir dir;
    std::string base = dir / "store";
    long done = KillWriterAfter(base, stopAfter, [&](VXBTreeOnDisk& s, long n) {
      std::string v = value(n);
      s.addRec(key(n).c_str(), v.c_str(), int(v.size()));
    });
    ASSERT_GE(done, stopAfter);
    VXBTreeOnDisk s(base.c_str(), 10, "\"");
    EXPECT_FALSE(s.openReport().damaged());
    auto got = Contents(s);
    ASSERT_GE(got.size(), size_t(done + 1));
    ASSERT_LE(got.size(), size_t(done + 2));  // the one after may have finished unreported
    for (long n = 0; n < long(got.size()); ++n) EXPECT_EQ(got[key(n)], value(n)) << n;
  }
}

TEST(StoreCrashTest, AWriterKilledAtAnyMomentLeavesTheStoreWhole) {
  for (long stopAfter : {500L, 1337L, 2900L, 4444L}) {
    SCOPED_TRACE(stopAfter);
    TempDir dir;
    std::string base = dir / "store";
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      close(fds[0]);
      VXBTreeOnDisk s(base.c_str(), 10, "\"");
      for (long n = 0;; ++n) {
        Apply(s, NthChange(n));
        if (write(fds[1], &n, sizeof n) != sizeof n) _exit(1);  // n is complete
      }
    }
    close(fds[1]);
    long done = -1, n;
    while (done < stopAfter && read(fds[0], &n, sizeof n) == sizeof n) done = n;
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
    while (read(fds[0], &n, sizeof n) == sizeof n) done = n;
    close(fds[0]);

    std::map<std::string, std::string> model;
    for (long i = 0; i <= done; ++i) {
      Op op = NthChange(i);
      if (op.kind != Op::kDelete || model.count(op.key)) ApplyToModel(model, op);
    }
    auto after = model;
    ApplyToModel(after, NthChange(done + 1));  // may have finished unreported
    VXBTreeOnDisk s(base.c_str(), 10, "\"");
    auto got = Contents(s);
    EXPECT_TRUE(got == model || got == after) << "after change " << done;
    for (int i = 0; i < 300; ++i) {
      std::string k = "Z\"" + std::to_string(i), v = Value('z', size_t(1 + i * 3));
      EXPECT_EQ(s.addRec(k.c_str(), v.c_str(), int(v.size())), 1);
    }
    auto final = Contents(s);
    for (const auto& [k, v] : got) EXPECT_EQ(final[k], v) << k << " was overwritten: its slot was free";
  }
}

}  // namespace
