/*
 * Builds a tree of calls from trace lines in two passes. Add parses each line with ReadCallLine,
 * opens a scratch item under the current call on an entry, and hands a matching exit to Close.
 * Finish then copies the scratch tree into a CallTree, moving the children of each unclosed call
 * up beside it. m_current is the innermost open call (-1 at the root), and m_line counts every
 * line added. Texts are interned in a shared set, which the tree keeps alive after the builder is
 * gone.
 */
#include "diagnostics/logscope/call_tree.h"

#include <utility>

#include "diagnostics/logscope/log_line.h"

namespace logscope {

CallTreeBuilder::CallTreeBuilder() : m_texts(std::make_shared<std::unordered_set<std::string>>()) {}

void CallTreeBuilder::Add(std::string_view dated) {
  CallLine call = ReadCallLine(dated);
  if (call.event == CallLine::kEntry) {
    // unordered_set nodes keep their address across later inserts, so this pointer stays valid.
    const std::string* text = &*m_texts->insert(std::move(call.text)).first;
    int item = int(m_items.size());
    // The range starts with first == last, which marks a call as still open.
    m_items.push_back(Scratch{text, {m_line, m_line}, m_current, {}});
    (m_current < 0 ? m_roots : m_items[size_t(m_current)].children).push_back(item);
    m_current = item;
  } else if (call.event == CallLine::kExit && m_current >= 0 &&
             SameCallText(call.text, *m_items[size_t(m_current)].text)) {
    // An exit counts only if SameCallText matches it to the current call; other exits, and exits
    // with nothing open, are skipped.
    Close(call.text);
  }
  // Every line, text lines included, advances the count, so ranges are line numbers of the copy.
  ++m_line;
}

// The exit closes the first still open call of its text among the current call's
// siblings, else among its parent's, and so on up; a call at the root closes itself.
void CallTreeBuilder::Close(std::string_view text) {
  int from = m_current;
  for (;;) {
    Scratch& c = m_items[size_t(from)];
    // When the search reaches a call at the root, that call is closed and nothing stays current.
    if (c.parent < 0) {
      c.range.last = m_line;
      m_current = -1;
      return;
    }
    for (int sibling : m_items[size_t(c.parent)].children) {
      Scratch& s = m_items[size_t(sibling)];
      // Here the text is compared exactly. For example, in A B /B the current call is B, whose
      // siblings include B itself, so B closes and A becomes current.
      if (s.range.last == s.range.first && *s.text == text) {
        s.range.last = m_line;
        m_current = c.parent;
        return;
      }
    }
    from = c.parent;
  }
}

CallTree CallTreeBuilder::Finish() {
  CallTree tree;
  tree.texts = m_texts;
  tree.items.reserve(m_items.size());
  // Copied without recursion, as deep logs nest deeply: each frame is a list of scratch
  // children being copied under one destination (-1: the root).
  struct Frame {
    const std::vector<int>* source;
    size_t next;
    int destination;
  };
  // The walk starts from the roots, whose destination is -1.
  std::vector<Frame> stack{{&m_roots, 0, -1}};
  while (!stack.empty()) {
    // f is not used after the push below, which may reallocate the stack.
    Frame& f = stack.back();
    if (f.next >= f.source->size()) {
      stack.pop_back();
      continue;
    }
    const Scratch& s = m_items[size_t((*f.source)[f.next++])];
    int destination = f.destination;
    int item = int(tree.items.size());
    bool open = s.range.last == s.range.first;
    // Open calls take kImageNoExit even when they have children.
    int image = open ? kImageNoExit : (s.children.empty() ? kImageLeaf : kImageCallsInside);
    tree.items.push_back(CallTree::Item{s.text, s.range, image, destination, {}});
    (destination < 0 ? tree.roots : tree.items[size_t(destination)].children).push_back(item);
    // The children of an open call go under that call's own destination, so they appear beside it.
    // For example, in A B /B, B lands at the root after A.
    if (!s.children.empty()) stack.push_back(Frame{&s.children, 0, open ? destination : item});
  }
  // roots stays empty only when no entry line was added.
  if (tree.roots.empty()) {
    const std::string* text = &*tree.texts->insert(kNoEntriesText).first;
    tree.items.push_back(CallTree::Item{text, {0, 0}, kImageNoEntries, -1, {}});
    tree.roots.push_back(0);
  }
  return tree;
}

int CallTree::CallForLine(int64_t line) const {
  struct Frame {
    const std::vector<int>* list;
    size_t next;
  };
  std::vector<Frame> stack{{&roots, 0}};
  while (!stack.empty()) {
    Frame& f = stack.back();
    if (f.next >= f.list->size()) {
      stack.pop_back();
      continue;
    }
    int i = (*f.list)[f.next++];
    const Item& it = items[size_t(i)];
    // An open call covers only its entry line, since its first equals its last.
    if (line < it.range.first || line > it.range.last) continue;
    if (it.children.empty()) return i;
    stack.push_back(Frame{&it.children, 0});
  }
  return -1;
}

}  // namespace logscope
