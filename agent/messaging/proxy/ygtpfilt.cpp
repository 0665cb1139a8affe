/*
 * Builds threshold filters in their transmit form. The array filter keeps a packed header and room
 * for ten triplets inside the object, and AddThreshold fills that block in place. The predicate
 * filter allocates its header and data on the heap. AGF_NCS_Thresholds_to_xmit_rep asks either
 * kind for its form through Xmit and traces the header.
 */
#include "agent/messaging/proxy/ygtpfilt.h"

#include <stdlib.h>
#include <string.h>

#include "agent/messaging/proxy/internal/ygtptrc.h"

RAS1_UNIT("ygtpfilt");

using namespace agtproxy::internal;

Proxy_ArrayFilter::Proxy_ArrayFilter() {
  // Zeroing leaves unused triplets and the empty filter's single data byte at zero; lastByte 0
  // still sends that one byte.
  memset(&_block, 0, sizeof _block);
  _block.header.type = kFilterArray;
  _block.header.litLen = kTripletSize;
}

// The packed header has FilterForm's four 16-bit words, so the triplets start exactly where
// FilterForm's bytes do.
const FilterForm* Proxy_ArrayFilter::Xmit() { return reinterpret_cast<const FilterForm*>(&_block); }

unsigned Proxy_ArrayFilter::AddThreshold(const char* column, uint16_t oper, const char* value) {
  RAS1_ENTRY("AGF_NCS_ArrayFilter::AddThreshold");
  // Both limits are checked before anything is written, so a refused triplet leaves the filter as
  // it was.
  if (_block.header.planLen >= kMaxThresholds) {
    RAS1_LINE(kDetail, "Unable to add new triplet, exceeded max thresholds(%d)", kMaxThresholds);
    return AGF_TOO_MANY_THRESHOLDS;
  }
  size_t len = value ? strlen(value) : 0;
  if (len > static_cast<size_t>(kThresholdValueMax)) {
    RAS1_LINE(kDetail, "Threshold value too long, can't add to array filter.");
    RAS1_LINE(kDetail, "Threshold: %s oper %d, len %d, %s", column ? column : "", oper, static_cast<int>(len), value);
    return AGF_THRESHOLD_TOO_LONG;
  }
  RAS1_LINE(kFlow, "Adding Threshold: %s %d %s", column ? column : "", oper, value ? value : "");
  ThresholdTriplet& t = _block.triplets[_block.header.planLen];
  memset(&t, 0, sizeof t);
  t.oper = oper;
  // At most 11 characters are copied, so the zeroed twelfth byte ends the column:
  // "A_VERY_LONG_COLUMN" becomes "A_VERY_LONG". A value of at most 63 likewise leaves value[63]
  // zero.
  if (column) strncpy(t.column, column, kThresholdColumnMax);
  if (value) memcpy(t.value, value, len);
  ++_block.header.planLen;
  // E.g. two triplets give 2 * 78 - 1 = 155.
  _block.header.lastByte = static_cast<uint16_t>(_block.header.planLen * kTripletSize - 1);
  return 0;
}

Proxy_PredicateFilter::Proxy_PredicateFilter(const void* plan, uint16_t planLen, const void* literals,
                                             uint16_t litLen) {
  RAS1_ENTRY("Proxy_PredicateFilter::Proxy_PredicateFilter");
  // E.g. a 3-byte plan and 2 literals give total 5, room 5 and lastByte 4.
  uint32_t total = uint32_t(planLen) + litLen;
  // An empty plan still carries one data byte, as an empty array filter does.
  uint32_t room = total ? total : 1;
  if (total > 0xFFFFu) {
    // The last byte index is a 16-bit word: what does not fit is not sent.
    total = 0xFFFFu;
    room = total;
  }
  _block = static_cast<FilterForm*>(calloc(1, kFilterHeaderSize + room));
  // If calloc fails, _block is null, so Xmit returns null and the header is never written.
  if (!_block) return;
  _block->type = kFilterPredicate;
  _block->planLen = planLen;
  _block->litLen = litLen;
  _block->lastByte = static_cast<uint16_t>(total ? total - 1 : 0);
  uint32_t planBytes = planLen < room ? planLen : room;
  if (plan && planBytes) memcpy(_block->bytes, plan, planBytes);
  // Literals follow the plan and are clamped to the room left. When the total was cut to 0xFFFF, a
  // plan of that size leaves no room for them.
  if (literals && room > planBytes) memcpy(_block->bytes + planBytes, literals, room - planBytes < litLen ? room - planBytes : litLen);
  RAS1_LINE(kFlow, "type<%d>, planLen<%d>, litlen<%d>, last<%d>", _block->type, planLen, litLen, _block->lastByte);
}

Proxy_PredicateFilter::~Proxy_PredicateFilter() { free(_block); }

const FilterForm* AGF_NCS_Thresholds_to_xmit_rep(AGF_NCS_Thresholds* thresholds) {
  RAS1_ENTRY("AGF_NCS_Thresholds_to_xmit_rep");
  if (!thresholds) return nullptr;
  const FilterForm* x = thresholds->Xmit();
  if (x)
    RAS1_LINE(kTransport, "Thresholds: type <%d>, planLen <%d>, litLen <%d>, lastByte <%d>\n", x->type, x->planLen,
              x->litLen, x->lastByte);
  return x;
}
