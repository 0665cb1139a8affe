// The send buffer on the server: its rows taken from the wire and converted column by
// column when the sender's data representation differs from ours.
#include <stdlib.h>
#include <string.h>

#include "runtime/ynw/ndr.h"
#include "runtime/yrs/ras1.h"
#include "warehouse/foundation/ywpstat.h"
#include "warehouse/server/ywpxrpci.h"

RAS1_UNIT("ywpxrpci");

namespace {

YWP_RequestResolver g_resolver{};

// Element class and size of a data-source type code; class 0 copies the bytes.
struct Element {
  int kind;
  int size;  // 0: the whole column is one element
};

Element ElementOf(int16_t type) {
  switch (type) {
    case 0: case 3: case 1008:
      return {ynw_conv_byte, 1};
    case 448: case 449: case 452: case 453:
      return {ynw_conv_char, 1};
    case 2: case 500: case 501:
      return {ynw_conv_int16, 2};
    case 4: case 456: case 457: case 496: case 497:
      return {ynw_conv_int32, 4};
    case 480: case 481:
      return {ynw_conv_float32, 4};
    case 460: case 461:
      return {ynw_conv_cstring, 0};
    default:
      return {0, 0};
  }
}

}  // namespace

void YWP_SetRequestResolver(const YWP_RequestResolver& resolver) { g_resolver = resolver; }

int translate_input_output(uint32_t senderDrep, int16_t dsDataType, const unsigned char* src, int len,
                           unsigned char** dst) {
  unsigned char* start = *dst;
  if (len <= 0) return 0;
  Element e = ElementOf(dsDataType);
  unsigned char* end = start;
  if (e.kind == ynw_conv_cstring) {
    end = YNWR1_ConvertArray(senderDrep, e.kind, 1, static_cast<uint32_t>(len), src, start);
  } else if (e.kind) {
    uint32_t count = static_cast<uint32_t>(len / e.size);
    end = YNWR1_ConvertArray(senderDrep, e.kind, count, 1, src, start);
  }
  // Whatever the class left (a column that is no whole number of elements, or no class at
  // all) goes over unchanged, so the next column keeps its offset.
  size_t done = static_cast<size_t>(end - start);
  if (done < static_cast<size_t>(len)) memcpy(start + done, src + done, static_cast<size_t>(len) - done);
  *dst = start + len;
  return 0;
}

int YWP_SendBuff_from_xmit_rep(const unsigned char* bytes, uint32_t senderDrep, YWP_SendBuff* b) {
  RAS1_ENTRY("YWP_SendBuff_from_xmit_rep");
  uint32_t n = b->lastByteIndex + 1;
  b->data = static_cast<unsigned char*>(calloc(1, b->sizeIndex + 1u ? b->sizeIndex + 1u : 1u));
  if (!b->data) return VXX_NoMemory;
  int rowLength = 0, count = 0;
  const YWP_ColumnLayout* columns = nullptr;
  void* ref = nullptr;
  if (!g_resolver.resolve || !g_resolver.resolve(b->requestHandle, &rowLength, &columns, &count, &ref)) {
    RAS1_LINE(RAS1_DETAIL, "Unable to Resolve Request Handle (%u)\n", b->requestHandle);
    memcpy(b->data, bytes, n);
    return 0;
  }
  int status = 0;
  if (rowLength <= 0 || static_cast<uint64_t>(b->rowCount) * static_cast<uint64_t>(rowLength) != n) {
    RAS1_LINE(RAS1_ERROR, "Buffer of request (%u) refused: %d rows of %d bytes in %u bytes", b->requestHandle,
              b->rowCount, rowLength, n);
    status = VXX_ParmDataLengthError;
  } else if ((senderDrep & 0xFFFF) == (YNWR1_NativeDrep() & 0xFFFF)) {
    memcpy(b->data, bytes, n);
  } else {
    // Every row is copied whole first, so excluded columns and gaps arrive as they were.
    memcpy(b->data, bytes, n);
    for (int32_t row = 0; row < b->rowCount; ++row) {
      size_t base = static_cast<size_t>(row) * static_cast<size_t>(rowLength);
      for (int i = 0; i < count; ++i) {
        const YWP_ColumnLayout& c = columns[i];
        if (c.excluded) continue;
        unsigned char* dst = b->data + base + c.rowOffset;
        translate_input_output(senderDrep, c.dsDataType, bytes + base + c.rowOffset, c.length, &dst);
      }
    }
  }
  g_resolver.release(ref);
  if (status) YWP_SendBuff_free(b);
  return status;
}

void YWP_SendBuff_free(YWP_SendBuff* b) {
  free(b->data);
  b->data = nullptr;
}
