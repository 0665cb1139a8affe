// The tree of calls a dated trace log records, built from its entry and exit lines.
//
//   CallTreeBuilder builder;
//   for (std::string_view line; reader.Next(&line);) builder.Add(line);
//   CallTree tree = builder.Finish();
//   tree.roots[0];                      // the first call: tree.items[...].text, first, last, image
//   int item = tree.CallForLine(17);    // the innermost call holding line 17, or -1
//
// Calls share their text: every item of one call text points at one string.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

namespace logscope {

// The images of the tree's items.
enum CallImage {
  kImageCallsInside = 0,  // a call with its exit that holds calls
  kImageNoExit = 1,       // a call whose exit was never found
  kImageLeaf = 2,         // a call with its exit and no calls inside
  kImageNoEntries = 3,    // the item told when the log holds no entry line
};

inline constexpr const char* kProcessingViewText = " Processing View...";
inline constexpr const char* kNoEntriesText = "No entry statements located, unable to construct tree view.";

// Line numbers count the lines of the copy from 0; a call without its exit has last == first.
struct CallRange {
  int64_t first = 0;
  int64_t last = 0;
};

struct CallTree {
  struct Item {
    const std::string* text;
    CallRange range;
    int image = kImageLeaf;
    int parent = -1;  // -1: at the root
    std::vector<int> children;
  };
  std::vector<Item> items;
  std::vector<int> roots;
  std::shared_ptr<std::unordered_set<std::string>> texts;  // what the items' texts point at

  // The first call (in tree order) whose range holds `line` and that has no calls inside,
  // searched from the root down through the calls that hold it; -1 when there is none.
  int CallForLine(int64_t line) const;
};

class CallTreeBuilder {
 public:
  CallTreeBuilder();
  // The next line of the copy.
  void Add(std::string_view dated);
  // The tree as shown: a call without its exit stands beside the calls it would hold.
  // With no entry line at all, the one item kNoEntriesText (image 3, range 0 to 0).
  CallTree Finish();

 private:
  struct Scratch {
    const std::string* text;
    CallRange range;
    int parent;
    std::vector<int> children;
  };
  void Close(std::string_view text);

  std::vector<Scratch> m_items;
  std::vector<int> m_roots;
  std::shared_ptr<std::unordered_set<std::string>> m_texts;
  int m_current = -1;
  int64_t m_line = 0;
};

}  // namespace logscope
