// Threshold filters a request carries to an agent, and their transmit form.
//
// The array filter holds up to ten column/operator/value triplets; the predicate filter a
// compiled plan and its literals. Both travel as a FilterForm: four 16-bit header words and
// last-byte-index + 1 data bytes.
//
//   Proxy_ArrayFilter f;
//   f.AddThreshold("CLCMD", 1, "trace:a b ");      // 0
//   const FilterForm* x = f.Xmit();                  // type 1, 1 triplet, 78, last byte 77
//   uint32_t n = FilterFormSize(x);                  // 8 + 78
#pragma once

#include <stdint.h>

// The transmit form: the header words, then lastByte + 1 bytes.
struct FilterForm {
  uint16_t type;       // kFilterArray or kFilterPredicate
  uint16_t planLen;    // triplets of an array filter
  uint16_t litLen;     // 78 for an array filter
  uint16_t lastByte;   // total data bytes - 1
  uint8_t bytes[1];
};
constexpr uint16_t kFilterArray = 1;
constexpr uint16_t kFilterPredicate = 2;
constexpr uint32_t kFilterHeaderSize = 8;

// Header and data bytes of a transmit form.
inline uint32_t FilterFormSize(const FilterForm* f) { return kFilterHeaderSize + f->lastByte + 1u; }

constexpr int kMaxThresholds = 10;
constexpr int kTripletSize = 78;
constexpr int kThresholdColumnMax = 11;
constexpr int kThresholdValueMax = 63;

constexpr unsigned AGF_TOO_MANY_THRESHOLDS = 0x210102C0;
constexpr unsigned AGF_THRESHOLD_TOO_LONG = 0x21020009;

class AGF_NCS_Thresholds {
 public:
  virtual ~AGF_NCS_Thresholds() = default;
  // The filter's own transmit form; it stays the filter's.
  virtual const FilterForm* Xmit() = 0;
};

#pragma pack(push, 1)
struct ThresholdTriplet {
  uint16_t oper;
  char column[12];
  char value[64];
};
#pragma pack(pop)
static_assert(sizeof(ThresholdTriplet) == kTripletSize);

class Proxy_ArrayFilter : public AGF_NCS_Thresholds {
 public:
  Proxy_ArrayFilter();
  const FilterForm* Xmit() override;

  // 0, AGF_TOO_MANY_THRESHOLDS or AGF_THRESHOLD_TOO_LONG (the filter unchanged).
  unsigned AddThreshold(const char* column, uint16_t oper, const char* value);
  int Count() const { return _block.header.planLen; }
  const ThresholdTriplet& Triplet(int i) const { return _block.triplets[i]; }

 private:
#pragma pack(push, 1)
  struct Header {
    uint16_t type, planLen, litLen, lastByte;
  };
  struct Block {
    Header header;
    ThresholdTriplet triplets[kMaxThresholds];
  };
#pragma pack(pop)
  Block _block;
};

class Proxy_PredicateFilter : public AGF_NCS_Thresholds {
 public:
  Proxy_PredicateFilter(const void* plan, uint16_t planLen, const void* literals, uint16_t litLen);
  ~Proxy_PredicateFilter() override;
  Proxy_PredicateFilter(const Proxy_PredicateFilter&) = delete;
  Proxy_PredicateFilter& operator=(const Proxy_PredicateFilter&) = delete;
  const FilterForm* Xmit() override { return _block; }

 private:
  FilterForm* _block;
};

// The transmit form of a filter, traced for the transport; null for no filter.
const FilterForm* AGF_NCS_Thresholds_to_xmit_rep(AGF_NCS_Thresholds* thresholds);
