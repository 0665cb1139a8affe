/*
 * Implements the test provider, which holds titles, a processor count, objects, times, an optional
 * raw block and an optional error in memory. Collect answers from these by building a block of the
 * requested objects. SaveToRoot writes the same data as files under <root>/perfdata.
 * LoadSavedPerfProvider returns a SavedPerfProvider that rereads those files on each query; its
 * saved block holds every object, so it ignores the requested indexes.
 */
#include "platform/perfdata_fixture.h"

#include <algorithm>
#include <cstdlib>
#include <system_error>

#include "platform/file.h"

namespace fs = std::filesystem;

namespace platform {

namespace {

fs::path Folder(const fs::path& root) { return root / "perfdata"; }

// Keeps the objects whose titleIndex appears in `indexes`, in insertion order. A repeated index
// does not repeat an object.
std::vector<PerfObjectData> Pick(const std::vector<PerfObjectData>& objects, const std::vector<DWORD>& indexes,
                                 bool all) {
  if (all) return objects;
  std::vector<PerfObjectData> out;
  for (const auto& o : objects) {
    if (std::find(indexes.begin(), indexes.end(), o.titleIndex) != indexes.end()) out.push_back(o);
  }
  return out;
}

// A fixture read back from a root: its saved block answers every query.
class SavedPerfProvider : public PerfDataProvider {
 public:
  explicit SavedPerfProvider(fs::path folder) : m_folder(std::move(folder)) {}

  std::vector<std::pair<DWORD, std::string>> Titles() override {
    std::string text;
    // A missing titles file gives no titles.
    if (ReadFileBytes((m_folder / "titles").string(), text) != ERROR_SUCCESS) return {};
    return PerfTitlesFromMultiSz(text);
  }
  DWORD ProcessorCount() override {
    std::string text;
    // A missing file, or text not starting with digits, gives 0.
    if (ReadFileBytes((m_folder / "processors").string(), text) != ERROR_SUCCESS) return 0;
    return DWORD(std::strtoul(text.c_str(), nullptr, 10));
  }
  DWORD Collect(const std::vector<DWORD>&, bool, std::string& block) override {
    std::string err;
    // A saved error file takes precedence: its number is returned and `block` is left untouched.
    if (ReadFileBytes((m_folder / "error").string(), err) == ERROR_SUCCESS)
      return DWORD(std::strtoul(err.c_str(), nullptr, 10));
    return ReadFileBytes((m_folder / "block").string(), block);
  }

 private:
  fs::path m_folder;
};

}  // namespace

PerfObjectData& FixturePerfProvider::AddObject(DWORD titleIndex, int64_t perfTime, int64_t perfFreq) {
  PerfObjectData o;
  o.titleIndex = titleIndex;
  o.perfTime = perfTime;
  o.perfFreq = perfFreq;
  m_objects.push_back(std::move(o));
  // This reference points into m_objects, so a later AddObject may reallocate the vector and
  // invalidate it.
  return m_objects.back();
}

std::vector<std::pair<DWORD, std::string>> FixturePerfProvider::SortedTitles() const {
  auto t = m_titles;
  // stable_sort keeps titles that share an index in the order they were added.
  std::stable_sort(t.begin(), t.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  return t;
}

DWORD FixturePerfProvider::Collect(const std::vector<DWORD>& indexes, bool all, std::string& block) {
  // An error wins over a raw block, and a raw block wins over building one.
  if (m_error != ERROR_SUCCESS) return m_error;
  block = m_raw ? *m_raw : BuildPerfDataBlock(Pick(m_objects, indexes, all), m_times);
  return ERROR_SUCCESS;
}

DWORD FixturePerfProvider::SaveToRoot(const fs::path& root) const {
  fs::path dir = Folder(root);
  std::error_code ec;
  // Failure here is ignored and surfaces as the write error below.
  fs::create_directories(dir, ec);
  if (DWORD err = RewriteFileBytes((dir / "titles").string(), PerfTitlesToMultiSz(SortedTitles()))) return err;
  if (DWORD err = RewriteFileBytes((dir / "processors").string(), std::to_string(m_processors))) return err;
  if (m_error != ERROR_SUCCESS) {
    if (DWORD err = RewriteFileBytes((dir / "error").string(), std::to_string(m_error))) return err;
  } else {
    // Removes an error file left by an earlier save, so the loaded provider stops failing.
    DeleteFile((dir / "error").string());
  }
  return RewriteFileBytes((dir / "block").string(), m_raw ? *m_raw : BuildPerfDataBlock(m_objects, m_times));
}

std::shared_ptr<PerfDataProvider> LoadSavedPerfProvider(const fs::path& root) {
  fs::path dir = Folder(root);
  std::error_code ec;
  // Only the block file marks a root as holding a saved fixture.
  if (!fs::exists(dir / "block", ec)) return nullptr;
  return std::make_shared<SavedPerfProvider>(dir);
}

}  // namespace platform
