// File-space manager: hands out and takes back blocks of space in one file.
//
//   RWFileManager fm("C:\\portal\\store.dat");
//   RWoffset at = fm.allocate(48);          // 0 when it fails
//   fm.SeekTo(at) && fm.Write(buf, n);
//   fm.deallocate(at);
//
// Layout: a 16-byte file header, then blocks one after another, each an 8-byte header
// (payload size, used/free tag, both 32-bit little-endian) and its payload; an offset names
// the payload. The free list is rebuilt by walking the blocks when the file is opened, so
// there is no separate free-space table to keep in step. Every change is one header write
// in an order that leaves the walk consistent when the process dies between any two writes,
// and also when a header write is torn in half. Errors of the file raise RWFileErr.
//
// Labels: a block may carry a label of 1 to 255 bytes (the record store puts a record's key
// there), written in the same write as its header and first bytes and kept under one
// checksum with them, so that the file alone tells which block belongs to what and whether
// its last write completed:
//
//   RWoffset at = fm.allocate(48, buf, n, "TOP\"key");
//   fm.rewrite(at, buf2, n2);          // new first bytes, same label, one write
//   std::string label; bool whole;
//   fm.label(at, &label, &whole);
//
// A labelled block is [size, tag][checksum, byte count, label length, label, padding to 8]
// [payload]. Files of the first version (without labels) open and work as before: they take
// no labels, and labelled() is false for them.
//
// New blocks at the end of a labelled file are stored through a shared view of the file's
// tail where the file system offers one (no system call per block; what is stored is the
// file's at once, so it survives the process). The file then runs on past its last block
// in zeros, up to a megabyte, until it is closed: its header is stored last, in one 8-byte
// store, so a process that dies leaves a whole block or none, and the walk ends at the
// first zero header when only zeros follow it.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "runtime/vxio/file.h"

using RWoffset = long;

class RWFileErr : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class RWFileManager {
 public:
  // `mode` is kept for the callers' signature; the file is opened for update and created
  // when missing.
  explicit RWFileManager(const char* fileName, const char* mode = nullptr);
  ~RWFileManager();
  RWFileManager(const RWFileManager&) = delete;
  RWFileManager& operator=(const RWFileManager&) = delete;

  // Offset of a block of at least `size` bytes, or 0.
  RWoffset allocate(size_t size);
  // The same, with the block's first n bytes (n <= size) written in the same write as its
  // header, so that a new record costs one write.
  RWoffset allocate(size_t size, const void* data, size_t n);
  // The same, labelled (see above); a file without labels stores the block unlabelled.
  RWoffset allocate(size_t size, const void* data, size_t n, std::string_view label);
  // Writes a block's first n bytes; a labelled block's label and checksum go in the same
  // write. `label`, when the caller knows it, spares reading the label back.
  bool rewrite(RWoffset offset, const void* data, size_t n, std::string_view label = {});
  // Frees a block that allocate() gave; false for any other offset.
  bool deallocate(RWoffset offset);
  // Payload size of an allocated block, 0 for an offset that names none.
  size_t blockSize(RWoffset offset) const;
  // Number of allocated blocks.
  size_t usedBlocks() const { return m_used.size(); }
  // Offsets of the allocated blocks, in file order.
  std::vector<RWoffset> usedOffsets() const;
  // Whether the file takes labels (made by this version).
  bool labelled() const { return m_version >= 2; }
  // Label of an allocated block: false when it has none. `whole` tells whether the block's
  // checksum held when the file was opened or it was written since.
  bool label(RWoffset offset, std::string* label, bool* whole) const;
  // False for a labelled block whose checksum failed when the file was opened (and that was
  // not written since); true for every other allocated block.
  bool whole(RWoffset offset) const;
  // A label's hash, and the hash of a block's label (0 for a block without one), from memory.
  static uint32_t LabelHash(std::string_view label);
  uint32_t labelHash(RWoffset offset) const;

  bool SeekTo(RWoffset offset);
  bool Read(void* buf, size_t count);     // all `count` bytes, from the current position
  long ReadSome(void* buf, size_t count);  // up to `count` bytes; -1 on error
  bool Write(const void* buf, size_t count);
  bool Flush();

  const std::string& fileName() const { return m_name; }

 private:
  struct Used {
    uint64_t start;      // the block's header
    uint32_t size;       // payload size after the header, label area included
    uint32_t labelHash;  // 0: no label
    bool whole;          // a labelled block's checksum held
  };
  void load();
  bool writeHeader(uint64_t block, uint32_t size, uint32_t tag);
  // The used header of a block, its label area and its first bytes, in one write.
  bool writeUsed(uint64_t block, uint32_t size, std::string_view label, const void* data, size_t n);
  // The same through the view of the tail; false when there is none to be had.
  bool storeUsed(uint64_t block, uint32_t size, std::string_view label, const void* data, size_t n);
  // Block bytes as they are written: header, label area, first bytes. Gives their count.
  static size_t BlockBytes(unsigned char* p, uint32_t size, std::string_view label, const void* data, size_t n);
  void unmap();

  std::string m_name;
  std::unique_ptr<vxio::File> m_file;
  uint64_t m_pos = 0;
  uint64_t m_end = 0;                               // where the next new block goes
  std::multimap<uint32_t, uint64_t> m_free;         // payload size -> block start
  std::unordered_map<uint64_t, Used> m_used;        // offset handed out -> its block
  uint32_t m_version = 2;
  unsigned char* m_view = nullptr;  // shared view of [m_viewStart, m_viewStart + m_viewLength)
  uint64_t m_viewStart = 0;
  size_t m_viewLength = 0;
  bool m_noView = false;            // the file cannot be mapped: blocks are written
};
