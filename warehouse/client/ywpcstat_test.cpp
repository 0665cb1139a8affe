// The export status manager on the virtual clock: roll-off counting, pure-event batching,
// the queue the warehouse thread works off, and refused thread-export arguments.
#include "warehouse/client/ywpcstat.h"

#include <gtest/gtest.h>

#include <chrono>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/clock.h"
#include "tests/support/test_root.h"
#include "warehouse/foundation/ywptimer.h"
#include "warehouse/foundation/ywpxglob.h"

namespace {

template <class F>
bool WaitFor(F done, int ms = 5000) {
  for (int i = 0; i < ms / 10; ++i) {
    if (done()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return done();
}

// The warehouse thread's exports as the test sees them: each is started and finished the
// way YWP_ExportHistory does it for a status-managed export, with the status given.
struct Exports {
  std::mutex lock;
  std::vector<std::string> histfiles;
  int status = 0;
  VXExporterStatus* manager = nullptr;
  int Run(const YWP_ExportParms& p) {
    int st = manager->exportHistoryStart(p.tablename);
    if (st) return st;
    {
      std::lock_guard<std::mutex> l(lock);
      histfiles.push_back(p.histfile ? p.histfile : "");
    }
    manager->exportHistoryFinish(p.tablename, status);
    return status;
  }
  size_t Count() {
    std::lock_guard<std::mutex> l(lock);
    return histfiles.size();
  }
};

YWP_ExportParms Parms(const char* table, const char* histfile) {
  YWP_ExportParms p{};
  snprintf(p.tablename, sizeof p.tablename, "%s", table);
  p.histfile = histfile;
  p.route = "*LOOKUP";
  p.parms_buff_len = static_cast<uint32_t>(strlen(histfile) + 1 + strlen(p.route) + 1);
  p.options = 0x20000000;
  return p;
}

class StatusManagerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    m_clock = std::make_unique<platform::FakeClock>(0, 1700000000);
    m_use = std::make_unique<platform::ScopedClock>(*m_clock);
    initGlobalParms(nullptr);
    ASSERT_EQ(initTimerMgr(), 0);
    m_manager = std::make_unique<VXExporterStatus>([this](const YWP_ExportParms& p) { return m_exports.Run(p); });
    m_exports.manager = m_manager.get();
    TheStatusMgr = m_manager.get();  // the batch timers reach the manager through it
  }
  void TearDown() override {
    TheStatusMgr = nullptr;
    m_manager.reset();
    termTimerMgr();
  }
  void Advance(uint64_t seconds) { m_clock->Advance(seconds * 1000); }

  vxtest::TestRoot m_root;
  std::unique_ptr<platform::FakeClock> m_clock;
  std::unique_ptr<platform::ScopedClock> m_use;
  Exports m_exports;
  std::unique_ptr<VXExporterStatus> m_manager;
};

TEST_F(StatusManagerTest, RollOffsQueueAtTheTriggerAndCountAgainAfterSuccess) {
  YWP_ExportParms p = Parms("DISKTAB", "DISKTAB");
  int last = -1;
  struct Call {
    const char* name;
    int result;
    size_t exportsAfter;
  } calls[] = {{"first roll-off", 0, 0}, {"second", 0, 0}, {"third reaches the trigger", 0, 1},
               {"counting again", 0, 1}, {"", 0, 1},       {"trigger reached again", 0, 2}};
  for (const Call& c : calls) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(m_manager->exportHistoryStatus(3, &p, &last), c.result);
    EXPECT_TRUE(WaitFor([&] { return m_exports.Count() == c.exportsAfter; }));
    EXPECT_EQ(last, 0);
  }
  VXStatusRecord r;
  ASSERT_TRUE(m_manager->recordOf("DISKTAB", &r));
  EXPECT_EQ(r.rolloffCounter, 0u);
  EXPECT_EQ(r.exportState, kStateDone);
}

TEST_F(StatusManagerTest, RollOffWhileQueuedIsCountedNotQueuedTwice) {
  YWP_ExportParms p = Parms("CPUTAB", "CPUTAB");
  EXPECT_EQ(m_manager->exportHistoryStart("CPUTAB"), VXC_NoStatusRecord);
  EXPECT_EQ(m_manager->exportHistoryStatus(1, &p, nullptr), 0);  // queued, and run
  ASSERT_TRUE(WaitFor([&] { return m_exports.Count() == 1; }));
  // An export in progress: a roll-off answers 100 and still counts.
  ASSERT_EQ(m_manager->exportHistoryStart("CPUTAB"), 0);
  EXPECT_EQ(m_manager->exportHistoryStart("CPUTAB"), VXC_ExportInProgress);
  EXPECT_EQ(m_manager->exportHistoryStatus(1, &p, nullptr), VXC_ExportInProgress);
  VXStatusRecord r;
  ASSERT_TRUE(m_manager->recordOf("CPUTAB", &r));
  EXPECT_EQ(r.rolloffCounter, 1u);
  // 72: the export is redriven at once and stays in progress.
  EXPECT_EQ(m_manager->exportHistoryFinish("CPUTAB", 72), 0);
  EXPECT_EQ(m_manager->exportHistoryStart("CPUTAB"), 0);
  EXPECT_EQ(m_manager->exportHistoryFinish("CPUTAB", 20), 0);
  int last = 0;
  m_exports.status = 0;
  EXPECT_EQ(m_manager->exportHistoryStatus(1, &p, &last), 0);
  EXPECT_EQ(last, 20);  // the last finished export's status
  EXPECT_TRUE(WaitFor([&] { return m_exports.Count() == 2; }));
}

TEST_F(StatusManagerTest, PureEventRowsGoOneBatchIntervalAfterTheFirstReport) {
  YWP_ExportParms first = Parms("EVTTAB", "EVT1"), changed = Parms("EVTTAB", "EVT22");
  for (int i = 0; i < 4; ++i) EXPECT_EQ(m_manager->exportHistoryStatusEVT(5, 0, &first, nullptr), 0);
  EXPECT_EQ(m_manager->exportHistoryStatusEVT(5, 0, &changed, nullptr), 0);
  Advance(VXC_BatchSeconds - 1);
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_EQ(m_exports.Count(), 0u);
  Advance(1);
  ASSERT_TRUE(WaitFor([&] { return m_exports.Count() == 1; }));
  EXPECT_EQ(m_exports.histfiles[0], "EVT22");  // the parameters of the last report that differed
  // The timer waits for new rows: no export a further interval on.
  Advance(VXC_BatchSeconds);
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_EQ(m_exports.Count(), 1u);
  // A failed export is tried again one interval later.
  m_exports.status = 20;
  EXPECT_EQ(m_manager->exportHistoryStatusEVT(1, 0, &changed, nullptr), 0);
  Advance(VXC_BatchSeconds);
  ASSERT_TRUE(WaitFor([&] { return m_exports.Count() == 2; }));
  m_exports.status = 0;
  Advance(VXC_BatchSeconds);
  ASSERT_TRUE(WaitFor([&] { return m_exports.Count() == 3; }));
}

TEST_F(StatusManagerTest, CopiesNeedTextsAndKeepTheirFixedFields) {
  YWP_ExportParms empty{};
  snprintf(empty.tablename, sizeof empty.tablename, "NOTEXTS");
  EXPECT_EQ(m_manager->exportHistoryStatus(1, &empty, nullptr), VXX_InvalidParameter);
  YWP_ExportParms p = Parms("TWELVECHARSX", "H");
  snprintf(p.originnode, sizeof p.originnode, "node1");
  YWP_ExportParms copy{};
  ASSERT_EQ(VXExporterStatus::copyExportParms(&p, &copy), 0);
  EXPECT_STREQ(copy.tablename, "TWELVECHARSX");
  EXPECT_STREQ(copy.originnode, "node1");
  EXPECT_STREQ(copy.histfile, "H");
  EXPECT_NE(copy.histfile, p.histfile);
  EXPECT_EQ(VXExporterStatus::compareExportParms(&p, &copy), 1);
  VXExporterStatus::freeExportParms(&copy);
  // The record keeps all twelve characters of the table name.
  EXPECT_EQ(m_manager->exportHistoryStatus(5, &p, nullptr), 0);
  VXStatusRecord r;
  EXPECT_TRUE(m_manager->recordOf("TWELVECHARSX", &r));
}

}  // namespace
