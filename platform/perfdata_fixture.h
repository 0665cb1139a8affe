// A performance-data provider that tests fill: titles, the processor count, objects with
// their counters and instances, and the times of the block. Saved into a computer root, it
// also serves the programs a test starts (they find it in <root>/perfdata/).
//
//   platform::FixturePerfProvider fx;
//   fx.AddTitle(230, "Process");
//   fx.AddTitle(6, "% Processor Time");
//   fx.SetProcessorCount(2);
//   platform::PerfObjectData& proc = fx.AddObject(230, 5000, 10000000);
//   proc.counters = {{6, platform::PERF_100NSEC_TIMER, 8}};
//   proc.instances.push_back({"Idle", -1, 0, 0, {1200}});
//   fx.SaveToRoot(root.path());          // or: platform::ScopedPerfDataProvider use(fx);
#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/perfdata.h"

namespace platform {

class FixturePerfProvider : public PerfDataProvider {
 public:
  void AddTitle(DWORD index, std::string name) { m_titles.emplace_back(index, std::move(name)); }
  void SetProcessorCount(DWORD n) { m_processors = n; }
  PerfObjectData& AddObject(DWORD titleIndex, int64_t perfTime = 0, int64_t perfFreq = 0);
  PerfBlockTimes& Times() { return m_times; }
  std::vector<PerfObjectData>& Objects() { return m_objects; }
  // Answers every data query with these bytes as they stand (a damaged block, say).
  void SetRawBlock(std::string bytes) { m_raw = std::move(bytes); }
  // Makes every data query fail with `error`.
  void SetCollectError(DWORD error) { m_error = error; }

  // Writes titles, processor count and the block of every object (or the raw block) into
  // <root>/perfdata/, where LoadSavedPerfProvider finds them.
  DWORD SaveToRoot(const std::filesystem::path& root) const;

  std::vector<std::pair<DWORD, std::string>> Titles() override { return SortedTitles(); }
  DWORD ProcessorCount() override { return m_processors; }
  DWORD Collect(const std::vector<DWORD>& indexes, bool all, std::string& block) override;

 private:
  std::vector<std::pair<DWORD, std::string>> SortedTitles() const;

  std::vector<std::pair<DWORD, std::string>> m_titles;
  DWORD m_processors = 1;
  std::vector<PerfObjectData> m_objects;
  PerfBlockTimes m_times;
  std::optional<std::string> m_raw;
  DWORD m_error = ERROR_SUCCESS;
};

// The fixture saved in `root`, or null when there is none. It answers every data query with
// its saved block.
std::shared_ptr<PerfDataProvider> LoadSavedPerfProvider(const std::filesystem::path& root);

}  // namespace platform
