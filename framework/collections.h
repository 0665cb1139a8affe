// Collections with the framework's names.
//
// Iteration orders (callers rely on them):
//   arrays (CStringArray, CPtrArray, CTypedPtrArray ...): index order.
//   lists (CStringList, CPtrList, CObList, CTypedPtrList): head to tail with
//     GetHeadPosition/GetNext; AddHead puts an element first, AddTail last.
//   maps (CMapStringToString, CMapStringToPtr, CMapStringToOb): GetStartPosition/
//     GetNextAssoc visit keys in the order in which they were first added; SetAt of an
//     existing key keeps its place, RemoveKey then SetAt puts it last. Keys compare
//     exactly (case-sensitive).
//
//   CMapStringToString m;
//   m["b"] = "2"; m["a"] = "1";
//   POSITION pos = m.GetStartPosition();
//   CString k, v;
//   while (pos) m.GetNextAssoc(pos, k, v);   // "b" then "a"
#pragma once

#include <cstddef>
#include <iterator>
#include <list>
#include <unordered_map>
#include <vector>

#include "framework/cstring.h"

// An empty tag type: list nodes derive from it, so a POSITION is the node's own address.
struct __POSITION {};
using POSITION = __POSITION*;

class CObject;

// A growable array; indexes out of range are the caller's fault (checked by at()).
template <class T, class ARG = const T&>
class CArray {
 public:
  INT_PTR GetSize() const { return INT_PTR(m_v.size()); }
  INT_PTR GetCount() const { return GetSize(); }
  // Returns -1 for an empty array.
  INT_PTR GetUpperBound() const { return GetSize() - 1; }
  BOOL IsEmpty() const { return m_v.empty(); }
  // A negative size empties the array; growing fills with default values.
  void SetSize(INT_PTR n) { m_v.resize(n < 0 ? 0 : size_t(n)); }
  // Returns the new element's index; Append returns the index of the first copied element.
  INT_PTR Add(ARG v) { m_v.push_back(v); return GetUpperBound(); }
  INT_PTR Append(const CArray& o) { INT_PTR at = GetSize(); m_v.insert(m_v.end(), o.m_v.begin(), o.m_v.end()); return at; }
  void Copy(const CArray& o) { m_v = o.m_v; }
  // GetAt, ElementAt, SetAt and both operator[] check bounds through at() and throw
  // std::out_of_range.
  const T& GetAt(INT_PTR i) const { return m_v.at(size_t(i)); }
  T& ElementAt(INT_PTR i) { return m_v.at(size_t(i)); }
  void SetAt(INT_PTR i, ARG v) { m_v.at(size_t(i)) = v; }
  // Grows to fit: SetAtGrow(5, x) on two elements gives six, with elements 2 to 4 default.
  void SetAtGrow(INT_PTR i, ARG v) { if (i >= GetSize()) SetSize(i + 1); m_v[size_t(i)] = v; }
  const T& operator[](INT_PTR i) const { return GetAt(i); }
  T& operator[](INT_PTR i) { return ElementAt(i); }
  // An index past the end pads first: InsertAt(4, v, 2) on two elements pads to four, then inserts
  // two, giving six.
  void InsertAt(INT_PTR i, ARG v, INT_PTR count = 1) {
    if (i > GetSize()) SetSize(i);
    m_v.insert(m_v.begin() + i, size_t(count), v);
  }
  // A bad start or count does nothing, and count is clamped at the end: RemoveAt(3, 10) on five
  // elements removes elements 3 and 4.
  void RemoveAt(INT_PTR i, INT_PTR count = 1) {
    if (i < 0 || i >= GetSize() || count <= 0) return;
    INT_PTR end = i + count > GetSize() ? GetSize() : i + count;
    m_v.erase(m_v.begin() + i, m_v.begin() + end);
  }
  void RemoveAll() { m_v.clear(); }
  T* GetData() { return m_v.data(); }
  auto begin() { return m_v.begin(); }
  auto end() { return m_v.end(); }
  auto begin() const { return m_v.begin(); }
  auto end() const { return m_v.end(); }

 protected:
  std::vector<T> m_v;
};

class CStringArray : public CArray<CString, const CString&> {
 public:
  INT_PTR Add(const char* s) { return CArray::Add(CString(s)); }
  INT_PTR Add(const CString& s) { return CArray::Add(s); }
};
using CPtrArray = CArray<void*, void*>;
using CObArray = CArray<CObject*, CObject*>;
using CDWordArray = CArray<DWORD, DWORD>;
using CUIntArray = CArray<UINT, UINT>;
using CWordArray = CArray<WORD, WORD>;
using CByteArray = CArray<BYTE, BYTE>;

// A doubly linked list; a POSITION stays valid until its own element is removed.
template <class T, class ARG = const T&>
class CList {
  // Deriving from __POSITION lets N() turn a POSITION back into its node with a static_cast.
  struct Node : __POSITION {
    explicit Node(ARG v) : value(v) {}
    T value;
    Node* prev = nullptr;
    Node* next = nullptr;
  };

 public:
  CList() = default;
  // Copies are deep: each value is appended into a new node.
  CList(const CList& o) { AddTail(o); }
  CList& operator=(const CList& o) { if (this != &o) { RemoveAll(); AddTail(o); } return *this; }
  ~CList() { RemoveAll(); }

  INT_PTR GetCount() const { return m_count; }
  INT_PTR GetSize() const { return m_count; }
  BOOL IsEmpty() const { return m_count == 0; }
  // GetHead, GetTail, RemoveHead and RemoveTail need a non-empty list, since they dereference the
  // head or tail unchecked.
  T& GetHead() { return m_head->value; }
  const T& GetHead() const { return m_head->value; }
  T& GetTail() { return m_tail->value; }
  const T& GetTail() const { return m_tail->value; }
  POSITION AddHead(ARG v) { return Link(new Node(v), nullptr, m_head); }
  POSITION AddTail(ARG v) { return Link(new Node(v), m_tail, nullptr); }
  void AddTail(const CList& o) { for (Node* n = o.m_head; n; n = n->next) AddTail(n->value); }
  T RemoveHead() { T v = m_head->value; RemoveAt(m_head); return v; }
  T RemoveTail() { T v = m_tail->value; RemoveAt(m_tail); return v; }
  void RemoveAll() {
    while (m_head) { Node* n = m_head->next; delete m_head; m_head = n; }
    m_tail = nullptr;
    m_count = 0;
  }
  POSITION GetHeadPosition() const { return m_head; }
  POSITION GetTailPosition() const { return m_tail; }
  // Moves pos to the neighbour and returns the current value; past the end pos becomes null, which
  // ends a while (pos) loop.
  T& GetNext(POSITION& pos) { Node* n = N(pos); pos = n->next; return n->value; }
  const T& GetNext(POSITION& pos) const { Node* n = N(pos); pos = n->next; return n->value; }
  T& GetPrev(POSITION& pos) { Node* n = N(pos); pos = n->prev; return n->value; }
  const T& GetPrev(POSITION& pos) const { Node* n = N(pos); pos = n->prev; return n->value; }
  T& GetAt(POSITION pos) { return N(pos)->value; }
  const T& GetAt(POSITION pos) const { return N(pos)->value; }
  void SetAt(POSITION pos, ARG v) { N(pos)->value = v; }
  // Unlinks by patching the neighbours, or m_head or m_tail at an end; every other POSITION stays
  // valid.
  void RemoveAt(POSITION pos) {
    Node* n = N(pos);
    (n->prev ? n->prev->next : m_head) = n->next;
    (n->next ? n->next->prev : m_tail) = n->prev;
    delete n;
    --m_count;
  }
  // A null pos means the start of the list for InsertBefore and its end for InsertAfter.
  POSITION InsertBefore(POSITION pos, ARG v) { return pos ? Link(new Node(v), N(pos)->prev, N(pos)) : AddHead(v); }
  POSITION InsertAfter(POSITION pos, ARG v) { return pos ? Link(new Node(v), N(pos), N(pos)->next) : AddTail(v); }
  // Compares with operator== from the head, or from the element after `after`, and returns the
  // first match.
  POSITION Find(ARG v, POSITION after = nullptr) const {
    for (Node* n = after ? N(after)->next : m_head; n; n = n->next)
      if (n->value == v) return n;
    return nullptr;
  }
  // FindIndex(2) on three elements returns the third; a negative or too large index returns null.
  POSITION FindIndex(INT_PTR i) const {
    Node* n = m_head;
    for (; n && i > 0; --i) n = n->next;
    return i == 0 ? n : nullptr;
  }

  // Lets range-for walk from head to tail; end is the null past the tail.
  template <class Ref, class NodeP>
  struct Iter {
    NodeP n;
    Ref operator*() const { return n->value; }
    Iter& operator++() { n = n->next; return *this; }
    bool operator!=(const Iter& o) const { return n != o.n; }
  };
  Iter<T&, Node*> begin() { return {m_head}; }
  Iter<T&, Node*> end() { return {nullptr}; }
  Iter<const T&, const Node*> begin() const { return {m_head}; }
  Iter<const T&, const Node*> end() const { return {nullptr}; }

 private:
  static Node* N(POSITION p) { return static_cast<Node*>(p); }
  // Splices n between prev and next; a null neighbour makes n the new head or tail.
  POSITION Link(Node* n, Node* prev, Node* next) {
    n->prev = prev;
    n->next = next;
    (prev ? prev->next : m_head) = n;
    (next ? next->prev : m_tail) = n;
    ++m_count;
    return n;
  }
  Node* m_head = nullptr;
  Node* m_tail = nullptr;
  INT_PTR m_count = 0;
};

using CStringList = CList<CString, const CString&>;
using CPtrList = CList<void*, void*>;
using CObList = CList<CObject*, CObject*>;

// Typed views over the pointer collections.
template <class BASE, class TYPE>
class CTypedPtrArray : public BASE {
 public:
  TYPE GetAt(INT_PTR i) const { return static_cast<TYPE>(BASE::GetAt(i)); }
  // Reinterprets the stored void* slot as TYPE&, so TYPE must be a pointer type.
  TYPE& ElementAt(INT_PTR i) { return reinterpret_cast<TYPE&>(BASE::ElementAt(i)); }
  TYPE operator[](INT_PTR i) const { return GetAt(i); }
  TYPE& operator[](INT_PTR i) { return ElementAt(i); }
  INT_PTR Add(TYPE v) { return BASE::Add(v); }
  void SetAt(INT_PTR i, TYPE v) { BASE::SetAt(i, v); }
};

template <class BASE, class TYPE>
class CTypedPtrList : public BASE {
 public:
  TYPE& GetNext(POSITION& pos) { return reinterpret_cast<TYPE&>(BASE::GetNext(pos)); }
  TYPE& GetPrev(POSITION& pos) { return reinterpret_cast<TYPE&>(BASE::GetPrev(pos)); }
  TYPE GetAt(POSITION pos) { return static_cast<TYPE>(BASE::GetAt(pos)); }
  TYPE GetHead() { return static_cast<TYPE>(BASE::GetHead()); }
  TYPE GetTail() { return static_cast<TYPE>(BASE::GetTail()); }
  TYPE RemoveHead() { return static_cast<TYPE>(BASE::RemoveHead()); }
  TYPE RemoveTail() { return static_cast<TYPE>(BASE::RemoveTail()); }
};

// String-keyed map in first-insertion order.
template <class V>
class CMapStringTo {
 public:
  CMapStringTo() = default;
  CMapStringTo(const CMapStringTo& o) { *this = o; }
  // Rebuilding through SetAt keeps the source's order.
  CMapStringTo& operator=(const CMapStringTo& o) {
    if (this == &o) return *this;
    RemoveAll();
    for (auto& e : o.m_items) SetAt(e.key, e.value);
    return *this;
  }

  INT_PTR GetCount() const { return INT_PTR(m_items.size()); }
  INT_PTR GetSize() const { return GetCount(); }
  BOOL IsEmpty() const { return m_items.empty(); }
  BOOL Lookup(const char* key, V& out) const {
    auto f = m_index.find(CString(key));
    if (f == m_index.end()) return FALSE;
    out = f->second->value;
    return TRUE;
  }
  // A missing key is appended with a default value, so even a read through operator[] adds the
  // key.
  V& operator[](const char* key) {
    CString k(key);
    auto f = m_index.find(k);
    if (f != m_index.end()) return f->second->value;
    m_items.push_back({k, V()});
    auto it = std::prev(m_items.end());
    m_index.emplace(k, it);
    return it->value;
  }
  void SetAt(const char* key, const V& v) { (*this)[key] = v; }
  // The key loses its place, and adding it again puts it last.
  BOOL RemoveKey(const char* key) {
    auto f = m_index.find(CString(key));
    if (f == m_index.end()) return FALSE;
    m_items.erase(f->second);
    m_index.erase(f);
    return TRUE;
  }
  void RemoveAll() { m_items.clear(); m_index.clear(); }
  POSITION GetStartPosition() const { return m_items.empty() ? nullptr : ToPos(m_items.begin()); }
  // pos is the Entry's address; the key is looked up again to get its list iterator, and the next
  // entry becomes pos, or null after the last.
  void GetNextAssoc(POSITION& pos, CString& key, V& value) const {
    auto* e = reinterpret_cast<const Entry*>(pos);
    key = e->key;
    value = e->value;
    auto it = m_index.find(e->key)->second;
    ++it;
    pos = it == m_items.end() ? nullptr : ToPos(it);
  }

 private:
  struct Entry { CString key; V value; };
  using It = typename std::list<Entry>::const_iterator;
  static POSITION ToPos(It it) { return reinterpret_cast<POSITION>(const_cast<Entry*>(&*it)); }
  // m_items keeps first-insertion order; m_index maps each key to its list element, whose iterator
  // stays valid while other entries come and go.
  std::list<Entry> m_items;
  std::unordered_map<CString, typename std::list<Entry>::iterator> m_index;
};

using CMapStringToString = CMapStringTo<CString>;
using CMapStringToPtr = CMapStringTo<void*>;
using CMapStringToOb = CMapStringTo<CObject*>;
