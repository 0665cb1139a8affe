/*
 * Builds column descriptions from either a table/column or an object/property definition, maps
 * each data type to a SQL type, a C type and a display width, and gathers the columns into a
 * schema. The schema keeps its columns in an owned, singly linked list in description order and
 * tallies the input, output and display row lengths as columns are added. Callers describe every
 * column, optionally mark columns as converted, not exported or NUL-terminated, bind the input and
 * output buffers once, and then call transferData for each row. Lookups and the three iterators
 * walk the same list, and each filters it differently.
 */
#include "warehouse/foundation/ywpxcol.h"

#include <stdio.h>
#include <string.h>
#include <strings.h>

#include "runtime/yrs/ras1.h"

RAS1_UNIT("ywpxcol");

namespace {

// Copies at most srcLen characters (or up to the NUL when srcLen is 0 or less), capped at 64, and
// always terminates, so dst needs 65 bytes; a null src gives an empty name with length 0.
void CopyName(char* dst, int16_t* len, const char* src, int srcLen) {
  if (!src) {
    dst[0] = '\0';
    *len = 0;
    return;
  }
  size_t n = srcLen > 0 ? strnlen(src, static_cast<size_t>(srcLen)) : strlen(src);
  if (n > 64) n = 64;
  memcpy(dst, src, n);
  dst[n] = '\0';
  *len = static_cast<int16_t>(n);
}

// Both name checks ignore case, so "writetime" is kept just as "WRITETIME" is.
bool IsAlwaysKept(const char* name) { return !strcasecmp(name, "TMZDIFF") || !strcasecmp(name, "WRITETIME"); }
bool IsAlwaysExcluded(const char* name) { return !strcasecmp(name, "ZATTRIB") || !strcasecmp(name, "ZVALUE"); }

}  // namespace

// Table/column form: sqlType, scale and precision start at 0, so the type comes from dsType or is
// left for convertColumnToProperty to refine.
VXExporterColumn::VXExporterColumn(uint32_t flags_, int16_t dsType, const char*, int, const char* table, int tableLen,
                                   const char* column_, int columnLen_, int dataLength, int rowOffset_) {
  initInstance(flags_, dsType, 0, table, tableLen, column_, columnLen_, nullptr, 0, dataLength, 0, 0, rowOffset_);
}

VXExporterColumn::VXExporterColumn(uint32_t flags_, int16_t dsType, int16_t sqlType, const char*, int,
                                   const char* property_, int propertyLen_, int dataLength, int16_t scale_,
                                   int16_t prec_, int rowOffset_) {
  initInstance(flags_, dsType, sqlType, nullptr, 0, nullptr, 0, property_, propertyLen_, dataLength, scale_, prec_,
               rowOffset_);
}

// Fills every field from one argument set; only one of column_ and property_ is given by the two
// constructors.
void VXExporterColumn::initInstance(uint32_t flags_, int16_t dsType, int16_t sqlType, const char* table,
                                    int tableLen, const char* column_, int columnLen_, const char* property_,
                                    int propertyLen_, int dataLength, int16_t scale_, int16_t prec_,
                                    int rowOffset_) {
  RAS1_ENTRY("VXExporterColumn::initInstance");
  flags = flags_;
  dsDataType = dsType;
  sqlDType = sqlType;
  colLen = static_cast<int16_t>(dataLength);
  dataLen = outLen = dataLength;
  scale = scale_;
  prec = prec_;
  rowOffset = static_cast<uint16_t>(rowOffset_);
  outRowOffset = rowOffset_;
  if (column_) {
    CopyName(column, &columnLen, column_, columnLen_);
    if (!property_) {
      bool kept = IsAlwaysKept(column);
      bool excluded = false;
      // rc starts as not-found, so always-kept columns, which skip conversion, still reach the
      // fallback below and take their column name as property.
      int rc = VXX_PropertyNotFound;
      if (!kept) {
        if (IsAlwaysExcluded(column)) {
          excluded = true;
          RAS1_LINE(RAS1_DETAIL, "Column %s excluded from export", column);
        } else {
          char prop[65];
          int16_t plen = 0;
          // Also receives scale and precision through pointers, which is how the table/column form
          // gets a nonzero scale.
          rc = convertColumnToProperty(table, tableLen, column, columnLen, prop, &plen, &scale, &prec);
          if (rc == VXX_Success) {
            if (plen > 64) plen = 64;
            memcpy(property, prop, plen);
            property[plen] = '\0';
            propertyLen = plen;
          }
        }
      }
      // Fallback: the property becomes the column name; always-kept columns stay exported, while
      // an excluded column or one whose conversion failed is flagged excluded.
      if (excluded || rc != VXX_Success) {
        memcpy(property, column, columnLen + 1);
        propertyLen = columnLen;
        if (kept)
          RAS1_LINE(RAS1_DETAIL, "Column %s included in export", column);
        else
          flags |= VXCOL_EXCLUDED;
      }
    }
  }
  if (property_) CopyName(property, &propertyLen, property_, propertyLen_);
  // A DS type takes priority; the SQL mapping runs only when no DS type was given.
  if (dsDataType != 0)
    convertDSDatatype();
  else if (sqlDType != 0)
    convertSQLDatatype();
}

void VXExporterColumn::convertDSDatatype() {
  RAS1_ENTRY("VXExporterColumn::convertDSDatatype");
  // Clears the low bit, so 453 maps as 452 and 497 as 496.
  int code = dsDataType & ~1;
  switch (code) {
    case 0:
      break;
    case 2:
    case 500:
      // A scale below 1 means a plain small integer; with a scale the value is shown as a decimal,
      // 15 wide for code 2 and 10 wide for code 500.
      if (scale < 1) {
        sqlDType = 5;
        cDataType = -15;
        dispLen = 7;
      } else {
        sqlDType = 2;
        cDataType = 2;
        dispLen = code == 2 ? 15 : 10;
      }
      break;
    case 392:
    case 448:
    case 452:
    case 460:
    case 1002:
      sqlDType = 1;
      cDataType = 1;
      dispLen = static_cast<int16_t>(dataLen);
      break;
    case 480:
      sqlDType = 6;
      cDataType = 7;
      dispLen = 17;
      break;
    case 496:
      if (scale < 1) {
        sqlDType = 4;
        cDataType = -16;
        dispLen = 12;
      } else {
        sqlDType = 2;
        cDataType = 2;
        dispLen = 15;
      }
      break;
    case 1000:
      sqlDType = 8;
      cDataType = 8;
      dispLen = 17;
      break;
    case 1008:
      // Only a 1-byte bitstring is mapped; any other length leaves sqlDType as it was.
      if (dataLen == 1) {
        sqlDType = -6;
        cDataType = -28;
        dispLen = 4;
      } else {
        RAS1_ALWAYS("Unsupported sql_bitstring dtype - %d, len=%d, column \"%s %s\"", dsDataType, dataLen, column,
                    property);
      }
      break;
    default:
      RAS1_ALWAYS("Unknown DS Datatype - %d, column \"%s %s\"", dsDataType, column, property);
      break;
  }
  // Catches every path above that set no mapped SQL type (code 0, an unsupported bitstring, an
  // unknown DS type) unless the caller's sqlDType was already one of these, and falls back to the
  // raw data length and C type 99.
  switch (sqlDType) {
    case 1: case 2: case 4: case 5: case 6: case 8: case -6:
      break;
    default:
      dispLen = static_cast<int16_t>(dataLen);
      cDataType = 99;
      RAS1_ALWAYS("Unknown SQL Datatype - %d, column \"%s %s\"", sqlDType, column, property);
  }
  RAS1_LINE(RAS1_DETAIL, "Using sqltype:%d, ctype:%d, display len:%d for column \"%s %s\"", sqlDType, cDataType,
            dispLen, column, property);
}

// Reverse mapping for the property form; a type-2 column picks DS 500 with width 10 only when its
// data is 2 bytes, and DS 496 with width 15 otherwise.
void VXExporterColumn::convertSQLDatatype() {
  RAS1_ENTRY("VXExporterColumn::convertSQLDatatype");
  switch (sqlDType) {
    case 1: dsDataType = 452; cDataType = 1; dispLen = static_cast<int16_t>(dataLen); break;
    case 2:
      dsDataType = dataLen == 2 ? 500 : 496;
      cDataType = 2;
      dispLen = dataLen == 2 ? 10 : 15;
      break;
    case 4: dsDataType = 496; cDataType = -16; dispLen = 12; break;
    case 5: dsDataType = 500; cDataType = -15; dispLen = 7; break;
    case 6: dsDataType = 480; cDataType = 7; dispLen = 17; break;
    case 8: dsDataType = 1000; cDataType = 8; dispLen = 17; break;
    case -6: dsDataType = 1008; cDataType = -28; dispLen = 4; break;
    default:
      cDataType = 99;
      dispLen = static_cast<int16_t>(dataLen);
      RAS1_ALWAYS("Unknown SQL Datatype - %d, column \"%s %s\"", sqlDType, column, property);
  }
}

void VXExporterColumn::PrintSelf() {
  RAS1_ENTRY("VXExporterColumn::PrintSelf");
  RAS1_ALWAYS("\n    VXExporterColumn (object %p, flags=0x%X\n\tproperty:\"%s\" nmlen:%d, \tcolumn:\"%s\" nmlen:%d"
              "\toutColName:\"%s\" nmlen:%d\n\tseq:%d, dsDataType:%d, cDataType:%d, sqlDType:%d\n\tcolLen:%d, "
              "rowOffset:%u, outRowOffset:%u, inData:0x%p, outData:0x%p, dataLen:%u\n\toutLen:%u, dispLen:%d, "
              "scale:%d, prec:%d)",
              static_cast<void*>(this), flags, property, propertyLen, column, columnLen, outColName, outColNameLen,
              seq, dsDataType, cDataType, sqlDType, colLen, rowOffset, static_cast<unsigned>(outRowOffset),
              static_cast<void*>(inData), static_cast<void*>(outData), static_cast<unsigned>(dataLen),
              static_cast<unsigned>(outLen), dispLen, scale, prec);
}

ColumnSchema::ColumnSchema(int format_) : format(format_) {}

// The schema owns every appended column and deletes the whole chain here.
ColumnSchema::~ColumnSchema() {
  for (VXExporterColumn* c = m_head; c;) {
    VXExporterColumn* next = c->next;
    delete c;
    c = next;
  }
}

// Appends at the tail, so list order is description order and seq numbers rise along it.
void ColumnSchema::append(VXExporterColumn* column) {
  if (m_tail)
    m_tail->next = column;
  else
    m_head = column;
  m_tail = column;
}

// Exact, case-sensitive match; if two columns share one of these property names, the later one
// wins.
void ColumnSchema::matchSpecial(VXExporterColumn* c) {
  if (!strcmp(c->property, "WRITETIME")) m_writeTime = c;
  else if (!strcmp(c->property, "TMZDIFF")) m_tmzDiff = c;
  else if (!strcmp(c->property, "Global_Timestamp")) m_globalTimestamp = c;
  else if (!strcmp(c->property, "SAMPLES")) m_samples = c;
}

// Returns 0 in every case; on allocation failure *out receives null, so callers must check *out
// instead.
int ColumnSchema::describeColumn(uint32_t flags_, int16_t dsDataType, const char* appl_, int applLen_,
                                 const char* table_, int tableLen_, const char* column, int columnLen,
                                 int dataLength, int rowOffset, VXExporterColumn** out) {
  RAS1_ENTRY("ColumnSchema::describeColumn");
  RAS1_LINE(RAS1_DETAIL, "Describing -> Appl name: \"%s\", Table name: \"%s\", Column name: \"%s\"",
            appl_ ? appl_ : "", table_ ? table_ : "", column ? column : "");
  RAS1_LINE(RAS1_DETAIL, "Datatype: %d, Datalength: %d, Rowoffset: %d ", dsDataType, dataLength, rowOffset);
  auto* c = new (std::nothrow) VXExporterColumn(flags_, dsDataType, appl_, applLen_, table_, tableLen_, column,
                                                columnLen, dataLength, rowOffset);
  if (out) *out = c;
  if (!c) return 0;
  // seq is 0-based and counts every column, excluded ones too.
  c->seq = colCnt++;
  ++expColCnt;
  // inRowLen is the furthest end of any column: a column at offset 20 with length 8 raises it to
  // at least 28.
  if (rowOffset + dataLength > inRowLen) inRowLen = rowOffset + dataLength;
  // Excluded columns take no output space; converted ones take their display width, and the rest
  // take their data length plus one byte when NUL-terminated.
  if (!(c->flags & VXCOL_EXCLUDED)) {
    if (!(c->flags & VXCOL_CONVERTED)) {
      outRowLen += dataLength + ((flags & VXSCH_NUL_TERMINATED) ? 1 : 0);
      dispRowLen += c->dispLen;
      ++propCnt;
    } else {
      outRowLen += c->dispLen;
    }
  }
  // Only the first column sets the schema's application, table and object names; later columns'
  // names are ignored here.
  bool first = m_head == nullptr;
  append(c);
  if (first) {
    if (appl_) CopyName(appl, &applLen, appl_, applLen_);
    if (table_) {
      CopyName(table, &tableLen, table_, tableLen_);
      convertTableToObject(table, tableLen, object, &objectLen);
      object[objectLen] = '\0';
      // Records that the derived object name is not the table name itself.
      if (objectLen != tableLen || memcmp(object, table, tableLen) != 0) flags |= VXSCH_OBJECT_DIFFERS;
    }
  }
  matchSpecial(c);
  return 0;
}

// Unlike describeColumn, this counts every column as a property and adds its display width,
// including excluded columns, and adds no NUL byte to outRowLen.
int ColumnSchema::describeProperty(uint32_t flags_, int16_t dsDataType, int16_t sqlDType, const char* object_,
                                   int objectLen_, const char* property, int propertyLen, int dataLength,
                                   int16_t scale, int16_t prec, int rowOffset, VXExporterColumn** out) {
  RAS1_ENTRY("ColumnSchema::describeProperty");
  auto* c = new (std::nothrow) VXExporterColumn(flags_, dsDataType, sqlDType, object_, objectLen_, property,
                                                propertyLen, dataLength, scale, prec, rowOffset);
  if (out) *out = c;
  if (!c) return 0;
  c->seq = colCnt++;
  ++expColCnt;
  if (rowOffset + dataLength > inRowLen) inRowLen = rowOffset + dataLength;
  if (!(c->flags & VXCOL_EXCLUDED))
    outRowLen += (c->flags & VXCOL_CONVERTED) ? c->dispLen : dataLength;
  dispRowLen += c->dispLen;
  ++propCnt;
  bool first = m_head == nullptr;
  append(c);
  // The first column's object name is split back into an application name, copied through an
  // 11-byte buffer, and a table name.
  if (first && object_) {
    CopyName(object, &objectLen, object_, objectLen_);
    char a[11], t[65];
    int16_t al = 0, tl = 0;
    convertObjectToTable(object, objectLen, a, &al, t, &tl);
    CopyName(appl, &applLen, a, al);
    CopyName(table, &tableLen, t, tl);
  }
  matchSpecial(c);
  return 0;
}

// Swaps the column's share of outRowLen from outLen to its display width: outLen 4 and dispLen 15
// grow the row by 11. A second call changes nothing, because outLen already equals dispLen.
void ColumnSchema::setConvertNumeric(VXExporterColumn* c) {
  c->flags |= VXCOL_CONVERTED;
  outRowLen -= c->outLen;
  c->outLen = c->dispLen;
  outRowLen += c->outLen;
}

void ColumnSchema::setNotExported(VXExporterColumn* c) {
  c->flags |= VXCOL_NOT_EXPORTED;
  --expColCnt;
}

// Binds once; a second call returns VXX_ColumnsAlreadyBound. Skipped columns are bound too, so
// their input pointers stay valid.
int ColumnSchema::bindInputColumns(unsigned char* buffer) {
  if (flags & VXSCH_INPUT_BOUND) return VXX_ColumnsAlreadyBound;
  for (VXExporterColumn* c = m_head; c; c = c->next) c->inData = buffer + c->rowOffset;
  flags |= VXSCH_INPUT_BOUND;
  return 0;
}

// Packs exported columns back to back from the buffer start and replaces the outRowLen tally with
// the real layout. In character format, two columns of width 7 and 12 with NUL termination take
// 8+1+13+1 = 23 bytes.
int ColumnSchema::bindOutputColumns(unsigned char* buffer) {
  if (flags & VXSCH_OUTPUT_BOUND) return VXX_ColumnsAlreadyBound;
  outBuffer = buffer;
  unsigned char* cursor = buffer;
  for (VXExporterColumn* c = m_head; c; c = c->next) {
    if (c->skipped()) continue;
    c->outData = cursor;
    c->outRowOffset = static_cast<int32_t>(cursor - buffer);
    if (format == VX_FORMAT_CHARACTER)
      cursor += c->dispLen + 1;
    else
      cursor += (c->flags & VXCOL_CONVERTED) ? c->dispLen : c->colLen;
    if (flags & VXSCH_NUL_TERMINATED) ++cursor;
  }
  outRowLen = static_cast<int32_t>(cursor - buffer);
  flags |= VXSCH_OUTPUT_BOUND;
  return 0;
}

// Little-endian unsigned read of up to 4 bytes: bytes 0x39 0x30 give 12345.
static uint32_t ReadUnsigned(const unsigned char* p, int length) {
  uint32_t v = 0;
  for (int i = 0; i < length && i < 4; ++i) v |= static_cast<uint32_t>(p[i]) << (8 * i);
  return v;
}

int ColumnSchema::transferData(unsigned char** cursor) {
  RAS1_ENTRY("ColumnSchema::transferData");
  bool bound = flags & VXSCH_OUTPUT_BOUND;
  // With no bound output and no cursor there is nowhere to write, so nothing happens.
  if (!bound && !cursor) return 0;
  unsigned char* pos = cursor ? *cursor : nullptr;
  char text[64];
  for (VXExporterColumn* c = m_head; c; c = c->next) {
    if (c->skipped()) continue;
    // When output is bound, each column goes to its bound slot, and *cursor only receives the end
    // of the last slot written.
    if (bound) pos = c->outData;
    const unsigned char* in = c->inData;
    // An indirect column's input slot holds a pointer to the value, not the value itself.
    if (c->flags & VXCOL_INDIRECT) memcpy(&in, c->inData, sizeof in);
    if (format == VX_FORMAT_CHARACTER) {
      // Each column owns dispLen + 1 bytes: the leading blank and the value.
      size_t slot = static_cast<size_t>(c->dispLen) + 1;
      int n = -1;
      switch (c->dsDataType & ~1) {
        case 392: case 448: case 452: case 460: case 1002: {
          // Character data is copied up to the slot size and blank-padded; since dispLen equals
          // dataLen for these types, the slot's extra byte becomes a trailing blank.
          size_t len = static_cast<size_t>(c->dataLen) < slot ? static_cast<size_t>(c->dataLen) : slot;
          memcpy(pos, in, len);
          if (len < slot) memset(pos + len, ' ', slot - len);
          break;
        }
        case 2: case 500: {
          uint16_t v;
          memcpy(&v, in, 2);
          // The 2-byte value is read unsigned and printed after one blank, right-aligned in
          // dispLen: 42 with width 7 gives " " plus "     42", exactly the 8-byte slot.
          n = snprintf(text, sizeof text, " %*d", c->dispLen, static_cast<int>(v));
          break;
        }
        case 496: {
          int32_t v;
          memcpy(&v, in, 4);
          n = snprintf(text, sizeof text, " %*d", c->dispLen, v);
          break;
        }
        case 480:
          RAS1_ALWAYS("Unhandled datatype sql_float - %d", c->dsDataType);
          memset(pos, ' ', slot);
          break;
        case 1000:
          RAS1_ALWAYS("Unhandled datatype sql_double - %d", c->dsDataType);
          memset(pos, ' ', slot);
          break;
        default:
          RAS1_ALWAYS("Unknown datatype - %d", c->dsDataType);
          memset(pos, ' ', slot);
          break;
      }
      if (n >= 0) {
        // Text wider than the slot is cut to its leading bytes; shorter text is blank-padded.
        size_t len = static_cast<size_t>(n) < slot ? static_cast<size_t>(n) : slot;
        memcpy(pos, text, len);
        if (len < slot) memset(pos + len, ' ', slot - len);
      }
      pos += slot;
      if (flags & VXSCH_NUL_TERMINATED) *pos++ = '\0';
    } else {
      if (c->flags & VXCOL_CONVERTED) {
        // Native converted output: the raw unsigned value is divided by 10 once per scale digit,
        // so 12345 with scale 2 prints as "123.45", and '#' keeps the decimal point even at scale
        // 0. The slot is filled with NUL bytes, not blanks.
        double v = ReadUnsigned(in, c->dataLen);
        for (int i = 0; i < c->scale; ++i) v /= 10;
        int n = snprintf(text, sizeof text, "%#.*f", c->scale, v);
        size_t slot = static_cast<size_t>(c->dispLen);
        size_t len = static_cast<size_t>(n) < slot ? static_cast<size_t>(n) : slot;
        memcpy(pos, text, len);
        if (len < slot) memset(pos + len, 0, slot - len);
        pos += slot;
      } else {
        memcpy(pos, in, c->outLen);
        pos += c->outLen;
      }
      if (flags & VXSCH_NUL_TERMINATED) *pos++ = '\0';
    }
  }
  if (cursor) *cursor = pos;
  return 0;
}

// which selects the name: 0 for column, 1 for property, 2 for output name. Excluded columns are
// never found, but not-exported ones are. The match is exact and case-sensitive, and the first
// match wins.
static VXExporterColumn* FindBy(VXExporterColumn* head, const char* name, int which) {
  if (!name) return nullptr;
  for (VXExporterColumn* c = head; c; c = c->next) {
    if (c->flags & VXCOL_EXCLUDED) continue;
    const char* n = which == 0 ? c->column : which == 1 ? c->property : c->outColName;
    if (!strcmp(n, name)) return c;
  }
  return nullptr;
}

VXExporterColumn* ColumnSchema::findColumn(const char* name) { return FindBy(m_head, name, 0); }
VXExporterColumn* ColumnSchema::findProperty(const char* name) { return FindBy(m_head, name, 1); }
VXExporterColumn* ColumnSchema::findProperty(const char* obj, const char* property) {
  // The object must match the schema's object name exactly before the property is searched.
  if (!obj || strcmp(obj, object) != 0) return nullptr;
  return FindBy(m_head, property, 1);
}
VXExporterColumn* ColumnSchema::findOutputColumnName(const char* name) { return FindBy(m_head, name, 2); }

// The three next* methods share the single cursor set by resetIterator, so mixing them advances
// the same position; each returns null at the end and keeps returning null.
VXExporterColumn* ColumnSchema::nextColumn() {
  while (m_current && (m_current->flags & VXCOL_EXCLUDED)) m_current = m_current->next;
  VXExporterColumn* c = m_current;
  if (m_current) m_current = m_current->next;
  return c;
}

// Skips excluded and not-exported columns alike, which are the same columns that binding and
// transfer skip.
VXExporterColumn* ColumnSchema::nextExportedColumn() {
  while (m_current && m_current->skipped()) m_current = m_current->next;
  VXExporterColumn* c = m_current;
  if (m_current) m_current = m_current->next;
  return c;
}

VXExporterColumn* ColumnSchema::nextAnyColumn() {
  VXExporterColumn* c = m_current;
  if (m_current) m_current = m_current->next;
  return c;
}

void ColumnSchema::PrintSelf(int withColumns) {
  RAS1_ENTRY("ColumnSchema::PrintSelf");
  RAS1_ALWAYS("\n    ColumnSchema (object:%p, format:%d, flags:0x%X\n\tappl:\"%s\" len:%d, object:\"%s\" len:%d, "
              "table:\"%s\" len:%d\n\toutTbl:\"%s\" len:%d\n\tcolCnt:%d, expColCnt:%d, propCnt:%d\n\tinRowLen:%d, "
              "outRowLen:%d, dispRowLen:%d)",
              static_cast<void*>(this), format, flags, appl, applLen, object, objectLen, table, tableLen, outTbl,
              outTblLen, colCnt, expColCnt, propCnt, inRowLen, outRowLen, dispRowLen);
  // Only the value 1 adds the per-column dump.
  if (withColumns == 1) {
    RAS1_ALWAYS("\n    VXExporterColumn Linked List elements: \n\t{");
    for (VXExporterColumn* c = m_head; c; c = c->next) c->PrintSelf();
    RAS1_ALWAYS("\n\t} End of VXExporterColumn List\n\n");
  }
}
