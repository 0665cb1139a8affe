/*
 * Compresses a buffer with LZ77 matching over a 4096-byte window followed by block-wise Huffman
 * coding, and expands such streams back. The encoder finds matches through hash chains and
 * collects literals and matches in buf, with one flag byte for every eight items. When buf is
 * nearly full, or at the end, sendBlock builds codes with TreeBuilder and writes the code tables
 * and then the items as bits. The decoder reads each block's tables, builds lookup tables with
 * trees for long codes, and rebuilds the bytes, refusing a malformed stream with 4. VXCompression
 * creates each coder on first use and reuses it; compression returns 3, with the input copied
 * through, when the output would outgrow the input.
 */
#include "warehouse/foundation/ywpcomp.h"

#include <string.h>

#include <algorithm>
#include <vector>

#include "runtime/yrs/ras1.h"

RAS1_UNIT("ywpcomp");

namespace {

constexpr int DICBIT = 12;
constexpr int DICSIZ = 1 << DICBIT;
constexpr int MAXMATCH = 256;
constexpr int THRESHOLD = 3;
// Literal bytes take codes 0 to 255 and match lengths 3 to 256 take codes 256 to 509, so code c
// stands for length c - 253.
constexpr int NC = 255 + MAXMATCH + 2 - THRESHOLD;  // 510
// Distance codes are the bit counts 0 to 12 of a distance below 4096.
constexpr int NP = DICBIT + 1;                      // 13
// Three codes for runs of zero lengths, plus one for each code length from 1 to 16.
constexpr int NT = 16 + 3;                          // 19
constexpr int NPT = NT > NP ? NT : NP;
// Widths of the count fields in a block header: 19, 510 and 13 fit in 5, 9 and 4 bits.
constexpr int TBIT = 5, CBIT = 9, PBIT = 4;
constexpr int kTreeSize = 2 * NC - 1;
constexpr int kBlockBuffer = 16384;
constexpr int kHashBits = 15;
// Bounds how many earlier positions a single match search examines.
constexpr int kMaxChain = 128;

// Canonical Huffman code construction over frequencies, lengths limited to 16 bits.
struct TreeBuilder {
  int n = 0, heapsize = 0, depth = 0;
  uint16_t* freq = nullptr;
  uint8_t* len = nullptr;
  uint16_t* sortptr = nullptr;
  // Internal nodes are numbered from n upwards, so any frequency array passed to make needs 2n - 1
  // entries, as cFreq, pFreq and tFreq have.
  uint16_t left[kTreeSize] = {}, right[kTreeSize] = {};
  int heap[NC + 1] = {};
  uint16_t lenCount[17] = {};

  // Counts leaves at each depth, folding every depth beyond 16 into 16.
  void countLen(int i) {
    if (i < n) {
      ++lenCount[depth < 16 ? depth : 16];
    } else {
      ++depth;
      countLen(left[i]);
      countLen(right[i]);
      --depth;
    }
  }

  // A complete code has its leaves' 2^(16 - depth) summing to 2^16; folding deep leaves into 16
  // can overshoot, and each loop pass removes one length-16 leaf and turns one shorter leaf into
  // two one bit longer, lowering the sum by exactly 1.
  void makeLen(int root) {
    std::fill(std::begin(lenCount), std::end(lenCount), 0);
    depth = 0;
    countLen(root);
    uint32_t cum = 0;
    for (int i = 16; i > 0; --i) cum += static_cast<uint32_t>(lenCount[i]) << (16 - i);
    while (cum != (1u << 16)) {
      --lenCount[16];
      for (int i = 15; i > 0; --i)
        if (lenCount[i] != 0) {
          --lenCount[i];
          lenCount[i + 1] += 2;
          break;
        }
      --cum;
    }
    // sortptr lists leaves from least to most frequent, so the longest lengths go to the rarest
    // symbols.
    for (int i = 16; i > 0; --i)
      for (int k = lenCount[i]; k > 0; --k) len[*sortptr++] = static_cast<uint8_t>(i);
  }

  // Restores the 1-based min-heap on frequency below position i.
  void downheap(int i) {
    int k = heap[i];
    int j;
    while ((j = 2 * i) <= heapsize) {
      if (j < heapsize && freq[heap[j]] > freq[heap[j + 1]]) ++j;
      if (freq[k] <= freq[heap[j]]) break;
      heap[i] = heap[j];
      i = j;
    }
    heap[i] = k;
  }

  // Canonical codes: each length's codes start where the previous length's ended, doubled, and are
  // handed out in symbol order; lengths {1, 2, 2} give codes 0, 10 and 11.
  static void makeCode(int nchar, const uint8_t* bitlen, uint16_t* code) {
    uint16_t count[17] = {}, start[18] = {};
    for (int i = 0; i < nchar; ++i) ++count[bitlen[i]];
    for (int i = 1; i <= 16; ++i) start[i + 1] = static_cast<uint16_t>((start[i] + count[i]) << 1);
    for (int i = 0; i < nchar; ++i) code[i] = start[bitlen[i]]++;
  }

  // Returns the root; a root below nparm means a single symbol (no code bits).
  int make(int nparm, uint16_t* freqparm, uint8_t* lenparm, uint16_t* codeparm) {
    n = nparm;
    freq = freqparm;
    len = lenparm;
    int avail = n;
    heapsize = 0;
    heap[1] = 0;
    for (int i = 0; i < n; ++i) {
      len[i] = 0;
      if (freq[i]) heap[++heapsize] = i;
    }
    // With fewer than two used symbols no tree is built: the single used symbol, or symbol 0 when
    // none is used, comes back as a root below n and all lengths stay 0.
    if (heapsize < 2) {
      codeparm[heap[1]] = 0;
      return heap[1];
    }
    for (int i = heapsize / 2; i >= 1; --i) downheap(i);
    // codeparm briefly records the leaves in the order they leave the heap; makeCode overwrites it
    // at the end.
    sortptr = codeparm;
    int k;
    do {
      int i = heap[1];
      if (i < n) *sortptr++ = static_cast<uint16_t>(i);
      heap[1] = heap[heapsize--];
      downheap(1);
      int j = heap[1];
      if (j < n) *sortptr++ = static_cast<uint16_t>(j);
      // Each merge creates an internal node whose frequency is the sum of its two children.
      k = avail++;
      freq[k] = static_cast<uint16_t>(freq[i] + freq[j]);
      heap[1] = k;
      downheap(1);
      left[k] = static_cast<uint16_t>(i);
      right[k] = static_cast<uint16_t>(j);
    } while (heapsize > 1);
    sortptr = codeparm;
    makeLen(k);
    makeCode(nparm, lenparm, codeparm);
    return k;
  }
};

}  // namespace

struct VXCompression::Encoder {
  // Output.
  unsigned char* dst = nullptr;
  long written = 0;
  // Most bytes the output may hold so far; going past it marks the input as unpackable.
  long limit = 0;
  bool unpackable = false;
  uint32_t bitbuf = 0;
  int bitcount = 0;

  // Codes collected for the current block.
  std::vector<unsigned char> buf = std::vector<unsigned char>(kBlockBuffer);
  unsigned outputPos = 0, outputMask = 0, cpos = 0;
  uint16_t cFreq[kTreeSize] = {}, pFreq[2 * NP - 1] = {}, tFreq[2 * NT - 1] = {};
  uint8_t cLen[NC] = {}, ptLen[NPT] = {};
  uint16_t cCode[NC] = {}, ptCode[NPT] = {};
  TreeBuilder tree;

  // Match finder: hash chains over the last DICSIZ positions.
  std::vector<int32_t> head = std::vector<int32_t>(1 << kHashBits);
  std::vector<int32_t> prev = std::vector<int32_t>(DICSIZ);

  // Bytes past the limit are dropped and only the flag is set; callers check unpackable to stop.
  void putbyte(unsigned b) {
    if (written >= limit) {
      unpackable = true;
      return;
    }
    dst[written++] = static_cast<unsigned char>(b);
  }

  // Appends the low n bits, most significant first; at most 7 bits stay pending between calls.
  void putbits(int n, unsigned x) {
    if (n == 0) return;
    bitbuf = (bitbuf << n) | (x & ((1u << n) - 1));
    bitcount += n;
    while (bitcount >= 8) {
      bitcount -= 8;
      putbyte((bitbuf >> bitcount) & 0xFF);
    }
    bitbuf &= (1u << bitcount) - 1;
  }

  // Frequencies for coding cLen: a run of 1 or 2 zeros is that many code 0, 3 to 18 zeros one code
  // 1, exactly 19 a code 0 plus an 18-zero code 1, longer runs one code 2, and a nonzero length k
  // is code k + 2; trailing zeros are not coded.
  void countTFreq() {
    std::fill(std::begin(tFreq), std::end(tFreq), 0);
    int n = NC;
    while (n > 0 && cLen[n - 1] == 0) --n;
    int i = 0;
    while (i < n) {
      int k = cLen[i++];
      if (k == 0) {
        int count = 1;
        while (i < n && cLen[i] == 0) {
          ++i;
          ++count;
        }
        if (count <= 2) tFreq[0] = static_cast<uint16_t>(tFreq[0] + count);
        else if (count <= 18) ++tFreq[1];
        else if (count == 19) { ++tFreq[0]; ++tFreq[1]; }
        else ++tFreq[2];
      } else {
        ++tFreq[k + 2];
      }
    }
  }

  // Lengths up to 6 take 3 bits; a longer length k is k - 4 one bits and a zero, so 7 is 1110,
  // which the decoder reads as 7 and extends by counting ones. After index special, a 2-bit count
  // of the zero lengths that follow (up to index 6) lets them be skipped; -1 disables this.
  void writePtLen(int n, int nbit, int special) {
    while (n > 0 && ptLen[n - 1] == 0) --n;
    putbits(nbit, n);
    int i = 0;
    while (i < n) {
      int k = ptLen[i++];
      if (k <= 6) putbits(3, k);
      else putbits(k - 3, (1u << (k - 3)) - 2);
      if (i == special) {
        while (i < 6 && ptLen[i] == 0) ++i;
        putbits(2, (i - 3) & 3);
      }
    }
  }

  // Writes the number of coded lengths in CBIT bits, then each length or zero run with the codes
  // built from countTFreq; the 19-zero case is one zero followed by an 18-zero run (4-bit field
  // 15).
  void writeCLen() {
    int n = NC;
    while (n > 0 && cLen[n - 1] == 0) --n;
    putbits(CBIT, n);
    int i = 0;
    while (i < n) {
      int k = cLen[i++];
      if (k == 0) {
        int count = 1;
        while (i < n && cLen[i] == 0) {
          ++i;
          ++count;
        }
        if (count <= 2) {
          for (k = 0; k < count; ++k) putbits(ptLen[0], ptCode[0]);
        } else if (count <= 18) {
          putbits(ptLen[1], ptCode[1]);
          putbits(4, count - 3);
        } else if (count == 19) {
          putbits(ptLen[0], ptCode[0]);
          putbits(ptLen[1], ptCode[1]);
          putbits(4, 15);
        } else {
          putbits(ptLen[2], ptCode[2]);
          putbits(CBIT, count - 20);
        }
      } else {
        putbits(ptLen[k + 2], ptCode[k + 2]);
      }
    }
  }

  // c is the bit length of p, and only the low c - 1 bits follow since the top bit is implied: p =
  // 5 (101) sends symbol 3, then 01.
  void encodeP(unsigned p) {
    int c = 0;
    for (unsigned q = p; q; q >>= 1) ++c;
    putbits(ptLen[c], ptCode[c]);
    if (c > 1) putbits(c - 1, p & (0xFFFFu >> (17 - c)));
  }

  void sendBlock() {
    // The root's frequency is the number of items in the block, which stays below 2^16 because
    // each item takes at least one byte of the 16384-byte buffer.
    int root = tree.make(NC, cFreq, cLen, cCode);
    unsigned size = cFreq[root];
    putbits(16, size);
    // A root at or above NC means a real tree; otherwise only one code occurs and the header
    // carries zero counts and that code, so the decoder fills its table with it and the items take
    // no code bits.
    if (root >= NC) {
      countTFreq();
      root = tree.make(NT, tFreq, ptLen, ptCode);
      // The same single-symbol form is used for the table that codes cLen.
      if (root >= NT) {
        writePtLen(NT, TBIT, 3);
      } else {
        putbits(TBIT, 0);
        putbits(TBIT, root);
      }
      writeCLen();
    } else {
      putbits(TBIT, 0);
      putbits(TBIT, 0);
      putbits(CBIT, 0);
      putbits(CBIT, root);
    }
    root = tree.make(NP, pFreq, ptLen, ptCode);
    if (root >= NP) {
      writePtLen(NP, PBIT, -1);
    } else {
      putbits(PBIT, 0);
      putbits(PBIT, root);
    }
    // Replays the buffered items: a flag byte precedes each group of eight, read from its high bit
    // down, and a set bit marks a match code followed by a 2-byte big-endian distance.
    unsigned pos = 0, flags = 0;
    for (unsigned i = 0; i < size; ++i) {
      if (i % 8 == 0) flags = buf[pos++];
      else flags <<= 1;
      if (flags & 0x80) {
        unsigned c = buf[pos++] + 256u;
        putbits(cLen[c], cCode[c]);
        unsigned k = static_cast<unsigned>(buf[pos] << 8) + buf[pos + 1];
        pos += 2;
        encodeP(k);
      } else {
        unsigned c = buf[pos++];
        putbits(cLen[c], cCode[c]);
      }
      // Stops as soon as the output passes the limit; the run is then abandoned as unpackable.
      if (unpackable) return;
    }
    // Frequencies restart for each block, so each block gets its own codes.
    std::fill(std::begin(cFreq), std::end(cFreq), 0);
    std::fill(std::begin(pFreq), std::end(pFreq), 0);
  }

  // Opens a new flag byte every eight items, sending the block first when fewer than 25 bytes
  // would remain: one flag byte plus eight 3-byte matches.
  void output(unsigned c, unsigned p) {
    if ((outputMask >>= 1) == 0) {
      outputMask = 0x80;
      if (outputPos >= buf.size() - 3 * 8) {
        sendBlock();
        if (unpackable) return;
        outputPos = 0;
      }
      cpos = outputPos++;
      buf[cpos] = 0;
    }
    buf[outputPos++] = static_cast<unsigned char>(c);
    ++cFreq[c];
    // A code of 256 or more is a match: its flag bit is set, the distance minus one follows it,
    // and pFreq counts the distance's bit length, the symbol encodeP will send.
    if (c >= 256) {
      buf[cpos] |= static_cast<unsigned char>(outputMask);
      buf[outputPos++] = static_cast<unsigned char>(p >> 8);
      buf[outputPos++] = static_cast<unsigned char>(p);
      int bits = 0;
      for (; p; p >>= 1) ++bits;
      ++pFreq[bits];
    }
  }

  struct Match {
    int len = 0;
    long src = 0;
  };

  static unsigned Hash(const unsigned char* p) {
    return ((p[0] << 10) ^ (p[1] << 5) ^ p[2]) & ((1u << kHashBits) - 1);
  }

  // Positions with fewer than three bytes left are not hashed; prev is indexed modulo the window,
  // so a slot is overwritten by the position DICSIZ later, which find detects.
  void insert(const unsigned char* in, long n, long p) {
    if (p + THRESHOLD > n) return;
    unsigned h = Hash(in + p);
    prev[p & (DICSIZ - 1)] = head[h];
    head[h] = static_cast<int32_t>(p);
  }

  Match find(const unsigned char* in, long n, long p) {
    Match best;
    long maxLen = std::min<long>(MAXMATCH, n - p);
    if (maxLen < THRESHOLD) return best;
    long cand = head[Hash(in + p)];
    for (int chain = 0; cand >= 0 && chain < kMaxChain; ++chain) {
      if (cand >= p || p - cand > DICSIZ - 1) break;  // keeps the distance within the window
      // Checking the byte at the current best length first skips candidates that cannot beat it.
      if (in[cand + best.len] == in[p + best.len]) {
        int l = 0;
        while (l < maxLen && in[cand + l] == in[p + l]) ++l;
        if (l > best.len) {
          best.len = l;
          best.src = cand;
          if (l == maxLen) break;
        }
      }
      long next = prev[cand & (DICSIZ - 1)];
      if (next >= cand) break;  // the slot was reused by a newer position
      cand = next;
    }
    return best;
  }

  // What the reference coder has read of the input by position p: its buffer refills.
  static long ReadSoFar(long n, long p) { return std::min<long>(n, DICSIZ + MAXMATCH + DICSIZ * (p / DICSIZ)); }

  int run(const unsigned char* in, unsigned char* out, long n, long* outLength) {
    dst = out;
    written = 0;
    unpackable = false;
    bitbuf = 0;
    bitcount = 0;
    outputPos = 0;
    outputMask = 0;
    std::fill(std::begin(cFreq), std::end(cFreq), 0);
    std::fill(std::begin(pFreq), std::end(pFreq), 0);
    std::fill(head.begin(), head.end(), -1);
    long p = 0;
    limit = ReadSoFar(n, 0);
    Match cur = find(in, n, 0);
    insert(in, n, 0);
    while (p < n && !unpackable) {
      Match last = cur;
      long lastPos = p;
      ++p;
      cur = Match{};
      if (p < n) {
        cur = find(in, n, p);
        insert(in, n, p);
      }
      limit = ReadSoFar(n, p);
      // Lazy matching: the match at lastPos is used only if it reaches THRESHOLD and the match one
      // byte later is not longer; otherwise lastPos goes out as a literal and the later match is
      // weighed on the next pass.
      if (cur.len > last.len || last.len < THRESHOLD) {
        output(in[lastPos], 0);
      } else {
        // Distances are stored minus one, so a repeat of the previous byte has distance 0; the
        // positions the match covers still enter the hash chains before the scan jumps past them.
        output(static_cast<unsigned>(last.len + 256 - THRESHOLD), static_cast<unsigned>(lastPos - last.src - 1));
        for (long q = p + 1; q < lastPos + last.len; ++q) insert(in, n, q);
        p = lastPos + last.len;
        cur = Match{};
        if (p < n) {
          cur = find(in, n, p);
          insert(in, n, p);
        }
      }
    }
    // The final block and the 7 zero bits that flush the last partial byte must fit within n
    // bytes.
    limit = n;
    if (!unpackable) {
      sendBlock();
      putbits(7, 0);
    }
    if (unpackable) return 3;
    *outLength = written;
    return 0;
  }
};

struct VXCompression::Decoder {
  const unsigned char* src = nullptr;
  long srcLen = 0, srcPos = 0;
  uint64_t acc = 0;
  int accBits = 0;
  unsigned blockRemaining = 0;
  uint8_t cLen[NC] = {}, ptLen[NPT] = {};
  uint16_t cTable[4096] = {}, ptTable[256] = {};
  uint16_t left[kTreeSize] = {}, right[kTreeSize] = {};

  // Keeps at least 57 bits in the accumulator, aligned to its top; bytes past the end read as
  // zero, so a truncated stream decodes as zeros until a check fails.
  void refill() {
    while (accBits <= 56) {
      uint64_t b = srcPos < srcLen ? src[srcPos++] : 0;  // past the end: zero bytes
      acc |= b << (56 - accBits);
      accBits += 8;
    }
  }
  unsigned peek16() const { return static_cast<unsigned>(acc >> 48); }
  void consume(int n) {
    acc <<= n;
    accBits -= n;
    refill();
  }
  unsigned getbits(int n) {
    if (n == 0) return 0;
    unsigned x = static_cast<unsigned>(acc >> (64 - n));
    consume(n);
    return x;
  }

  // Builds the lookup table and tree; false unless the lengths fill the code space exactly.
  bool makeTable(int nchar, const uint8_t* bitlen, int tablebits, uint16_t* table) {
    uint32_t count[17] = {}, weight[17] = {}, start[18] = {};
    for (int i = 0; i < nchar; ++i) {
      if (bitlen[i] > 16) return false;
      ++count[bitlen[i]];
    }
    for (int i = 1; i <= 16; ++i) start[i + 1] = start[i] + (count[i] << (16 - i));
    if (start[17] != (1u << 16)) return false;
    int jutbits = 16 - tablebits;
    int i;
    for (i = 1; i <= tablebits; ++i) {
      start[i] >>= jutbits;
      weight[i] = 1u << (tablebits - i);
    }
    while (i <= 16) {
      weight[i] = 1u << (16 - i);
      ++i;
    }
    uint32_t k0 = start[tablebits + 1] >> jutbits;
    for (uint32_t j = k0; j < (1u << tablebits); ++j) table[j] = 0;
    int avail = nchar;
    uint32_t mask = 1u << (15 - tablebits);
    for (int ch = 0; ch < nchar; ++ch) {
      int len = bitlen[ch];
      if (len == 0) continue;
      uint32_t nextcode = start[len] + weight[len];
      if (len <= tablebits) {
        for (uint32_t j = start[len]; j < nextcode; ++j) table[j] = static_cast<uint16_t>(ch);
      } else {
        uint32_t k = start[len];
        uint16_t* p = &table[k >> jutbits];
        for (int n = len - tablebits; n != 0; --n) {
          if (*p == 0) {
            if (avail >= kTreeSize) return false;
            right[avail] = left[avail] = 0;
            *p = static_cast<uint16_t>(avail++);
          }
          if (*p >= kTreeSize) return false;
          p = (k & mask) ? &right[*p] : &left[*p];
          k <<= 1;
        }
        *p = static_cast<uint16_t>(ch);
      }
      start[len] = nextcode;
    }
    return true;
  }

  // Mirrors writePtLen: a count of 0 is followed by the only symbol, which fills the whole table;
  // otherwise come 3-bit lengths, 7 extended by one for each following one bit up to 16, and the
  // zero run after index special.
  bool readPtLen(int nn, int nbit, int special) {
    int n = static_cast<int>(getbits(nbit));
    if (n == 0) {
      unsigned c = getbits(nbit);
      if (c >= static_cast<unsigned>(nn)) return false;
      std::fill(ptLen, ptLen + nn, 0);
      std::fill(std::begin(ptTable), std::end(ptTable), static_cast<uint16_t>(c));
      return true;
    }
    if (n > nn) return false;
    int i = 0;
    while (i < n) {
      int c = static_cast<int>(peek16() >> 13);
      if (c == 7) {
        unsigned mask = 1u << 12;
        while (mask & peek16()) {
          mask >>= 1;
          if (++c > 16) return false;
        }
      }
      consume(c < 7 ? 3 : c - 3);
      ptLen[i++] = static_cast<uint8_t>(c);
      if (i == special) {
        int z = static_cast<int>(getbits(2));
        if (i + z > nn) return false;
        while (--z >= 0) ptLen[i++] = 0;
      }
    }
    while (i < nn) ptLen[i++] = 0;
    return makeTable(nn, ptLen, 8, ptTable);
  }

  // Walks the tree below a table entry; false for a node outside the tree.
  bool walk(unsigned* j, int limit, unsigned mask) {
    // Values below limit are symbols; larger ones are nodes, followed using the peeked bit that
    // mask selects, one bit further each level.
    while (*j >= static_cast<unsigned>(limit)) {
      if (mask == 0 || *j >= static_cast<unsigned>(kTreeSize)) return false;
      *j = (peek16() & mask) ? right[*j] : left[*j];
      mask >>= 1;
    }
    return true;
  }

  bool readCLen() {
    int n = static_cast<int>(getbits(CBIT));
    if (n == 0) {
      unsigned c = getbits(CBIT);
      if (c >= static_cast<unsigned>(NC)) return false;
      std::fill(std::begin(cLen), std::end(cLen), 0);
      std::fill(std::begin(cTable), std::end(cTable), static_cast<uint16_t>(c));
      return true;
    }
    if (n > NC) return false;
    int i = 0;
    while (i < n) {
      unsigned c = ptTable[peek16() >> 8];
      if (!walk(&c, NT, 1u << 7)) return false;
      consume(ptLen[c]);
      if (c <= 2) {
        // Code 0 is one zero, code 1 adds 3 to a 4-bit field (15 gives 18 zeros), and code 2 adds
        // 20 to a CBIT field.
        int run = c == 0 ? 1 : c == 1 ? static_cast<int>(getbits(4)) + 3 : static_cast<int>(getbits(CBIT)) + 20;
        if (i + run > n) return false;
        while (--run >= 0) cLen[i++] = 0;
      } else {
        cLen[i++] = static_cast<uint8_t>(c - 2);
      }
    }
    while (i < NC) cLen[i++] = 0;
    return makeTable(NC, cLen, 12, cTable);
  }

  bool decodeC(unsigned* out) {
    // A new block begins once the previous one is used up: its 16-bit item count, where zero is
    // refused, and its three tables are read before its first code.
    if (blockRemaining == 0) {
      blockRemaining = getbits(16);
      if (blockRemaining == 0) return false;
      if (!readPtLen(NT, TBIT, 3) || !readCLen() || !readPtLen(NP, PBIT, -1)) return false;
    }
    --blockRemaining;
    // The top 12 bits select the table entry, and the walk continues from the 13th bit.
    unsigned j = cTable[peek16() >> 4];
    if (!walk(&j, NC, 1u << 3)) return false;
    consume(cLen[j]);
    *out = j;
    return true;
  }

  bool decodeP(unsigned* out) {
    unsigned j = ptTable[peek16() >> 8];
    if (!walk(&j, NP, 1u << 7)) return false;
    consume(ptLen[j]);
    // Symbol j above 0 gives a distance with an implied top bit: j = 3 with extra bits 01 gives 5.
    if (j != 0) j = (1u << (j - 1)) + getbits(static_cast<int>(j - 1));
    *out = j;
    return true;
  }

  int run(const unsigned char* in, long inLength, unsigned char* out, long total) {
    src = in;
    srcLen = inLength;
    srcPos = 0;
    acc = 0;
    accBits = 0;
    blockRemaining = 0;
    refill();
    long r = 0;
    while (r < total) {
      unsigned c;
      if (!decodeC(&c)) return 4;
      if (c < 256) {
        out[r++] = static_cast<unsigned char>(c);
        continue;
      }
      long length = static_cast<long>(c) - (256 - THRESHOLD);
      unsigned d;
      if (!decodeP(&d)) return 4;
      long from = r - static_cast<long>(d) - 1;
      if (from < 0 || r + length > total) return 4;  // before the start, or past the end
      // Copying byte by byte lets a match overlap its own output: distance 0 with length 5 repeats
      // the previous byte five times.
      for (long k = 0; k < length; ++k) out[r++] = out[from + k];
    }
    return 0;
  }
};

VXCompression::VXCompression() {}

// Frees the coders, which exist only if they were used.
VXCompression::~VXCompression() {
  delete m_encoder;
  delete m_decoder;
}

// Returns 0 with nothing written for empty or null input, 1 when the coder cannot be allocated,
// and 3 when the output would not stay within the input's size, after copying the input unchanged
// into destination; destination must hold length bytes in every case.
int VXCompression::cxBuf2BufCompress(const unsigned char* source, unsigned char* destination, long length,
                                     long* written) {
  RAS1_ENTRY("VXCompression::cxBuf2BufCompress");
  if (written) *written = 0;
  if (length <= 0 || !source || !destination) return 0;
  if (!m_encoder) m_encoder = new (std::nothrow) Encoder;
  if (!m_encoder) return 1;
  long out = 0;
  int rc = m_encoder->run(source, destination, length, &out);
  if (rc == 3) {
    memcpy(destination, source, length);
    return 3;
  }
  if (written) *written = out;
  return 0;
}

int VXCompression::cxBuf2BufExpand(const unsigned char* source, unsigned char* destination, long uncompressedLength,
                                   long compressedLength) {
  RAS1_ENTRY("VXCompression::cxBuf2BufExpand");
  if (uncompressedLength < 0 || compressedLength < 0) return 4;
  // An empty output is valid only from an empty stream.
  if (uncompressedLength == 0) return compressedLength == 0 ? 0 : 4;
  if (!m_decoder) m_decoder = new (std::nothrow) Decoder;
  if (!m_decoder) return 1;
  int rc = m_decoder->run(source, compressedLength, destination, uncompressedLength);
  if (rc) RAS1_LINE(RAS1_ERROR, "Compressed stream of %ld bytes refused: malformed", compressedLength);
  return rc;
}

// Compresses in place through a temporary copy, zeroing the bytes after the compressed ones on
// success; on 3 the buffer keeps its original bytes and compressedLength is left as it was.
int VXCompression::compressBuffer(unsigned char* buffer, long length, long* compressedLength) {
  if (length <= 0) {
    if (compressedLength) *compressedLength = 0;
    return 0;
  }
  unsigned char* temp = new (std::nothrow) unsigned char[length];
  if (!temp) return 1;
  long written = 0;
  int rc = cxBuf2BufCompress(buffer, temp, length, &written);
  if (rc == 0) {
    memcpy(buffer, temp, written);
    memset(buffer + written, 0, length - written);
    if (compressedLength) *compressedLength = written;
  }
  delete[] temp;
  return rc;
}

int VXCompression::decompressBuffer(unsigned char* buffer, long uncompressedLength, long compressedLength) {
  // The compressed bytes lie inside the buffer, so they cannot be longer than it.
  if (compressedLength < 0 || uncompressedLength < 0 || compressedLength > uncompressedLength) return 4;
  if (uncompressedLength == 0) return 0;
  unsigned char* temp = new (std::nothrow) unsigned char[uncompressedLength];
  if (!temp) return 1;
  int rc = cxBuf2BufExpand(buffer, temp, uncompressedLength, compressedLength);
  if (rc == 0) memcpy(buffer, temp, uncompressedLength);  // a refused stream leaves the buffer as it was
  delete[] temp;
  return rc;
}
