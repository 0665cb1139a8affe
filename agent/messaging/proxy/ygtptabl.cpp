/*
 * Implements the columns of a data-source table and one node's arrived rows. A DSTable owns its
 * columns through a list whose deleter frees them, and each added column pushes the table's end
 * out to its farthest byte. ArrivedData owns one malloc buffer of equal-length rows. Reading past
 * its end counts an end read and lets the DataPolicy decide whether to discard the rows. The base
 * policy replaces stored rows, while AppendingDataPolicy concatenates new rows when their length
 * matches.
 */
#include "agent/messaging/proxy/ygtptabl.h"

#include <stdlib.h>
#include <string.h>

#include "agent/messaging/proxy/internal/ygtptrc.h"

RAS1_UNIT("ygtptabl");

using namespace agtproxy::internal;

namespace {
// Given to the column list so columns are deleted with their table.
void DeleteColumn(void* c) { delete static_cast<DSColumn*>(c); }
}  // namespace

DSColumn::DSColumn(const char* name, int32_t type, uint32_t length, uint32_t offset)
    : _type(type), _length(length), _offset(offset) {
  RAS1_ENTRY("DSColumn::DSColumn");
  // Zeroing first keeps the name terminated: strncpy copies at most 11 characters into the 12-byte
  // buffer.
  memset(_name, 0, sizeof _name);
  if (name) strncpy(_name, name, kColumnNameMax);
  RAS1_LINE(kColumns, "Added column %s, type = %d, len = %d, offset = %d", _name, type, length, offset);
}

DSTable::DSTable() : _columns(DeleteColumn), _end(0), _rowLength(0) { memset(_name, 0, sizeof _name); }

DSTable::DSTable(const char* name) : DSTable() { SetName(name); }

// Each column is copied, so each table deletes only its own columns.
DSTable::DSTable(const DSTable& other) : DSTable() {
  LinkedListIter it(const_cast<LinkedList*>(&other._columns));
  while (void* v = it.Next()) {
    auto* c = static_cast<DSColumn*>(v);
    _columns.AppendEntry(new DSColumn(*c));
  }
  _end = other._end;
  _rowLength = other._rowLength;
  memcpy(_name, other._name, sizeof _name);
}

void DSTable::SetName(const char* name) {
  memset(_name, 0, sizeof _name);
  if (name) strncpy(_name, name, kTableNameMax);
}

void DSTable::AddColumn(DSColumn* column) {
  if (!column) return;
  // For example, a column at offset 12 with length 8 moves the end to 20 if it was smaller.
  uint32_t end = column->Offset() + column->Length();
  if (end > _end) _end = end;
  _columns.AppendEntry(column);
}

// This is a linear search. A null or unknown name gives 0, the same as a column at offset 0 with
// base 0.
uint32_t DSTable::ColumnOffset(const char* name, uint32_t base) {
  LinkedListIter it(&_columns);
  while (void* v = it.Next()) {
    auto* c = static_cast<DSColumn*>(v);
    if (name && strcmp(c->Name(), name) == 0) return c->Offset() + base;
  }
  return 0;
}

ArrivedData::~ArrivedData() { Discard(); }

void ArrivedData::Store(uint8_t* rows, uint32_t rowLength, uint32_t rowCount) {
  // Storing the same buffer again does not free it.
  if (_rows != rows) free(_rows);
  _rows = rows;
  _rowLength = rowLength;
  // Null rows always mean a count of 0.
  _rowCount = rows ? rowCount : 0;
  _endReads = 0;
}

void ArrivedData::Discard() {
  free(_rows);
  _rows = nullptr;
  _rowCount = 0;
  _endReads = 0;
}

const uint8_t* ArrivedData::Row(DataPolicy* policy, uint32_t index) {
  // The size_t product keeps index times length from overflowing 32 bits.
  if (_rows && index < _rowCount) return _rows + size_t(index) * _rowLength;
  // Every read past the end counts, even with no policy to act on it.
  ++_endReads;
  if (policy) policy->EndOfData(this);
  return nullptr;
}

void DataPolicy::Store(ArrivedData* data, uint8_t* rows, uint32_t rowLength, uint32_t rowCount) {
  data->Store(rows, rowLength, rowCount);
}

void DataPolicy::EndOfData(ArrivedData* data) {
  // With limit 3 the rows survive two reads past the end and go on the third.
  if (data->EndReads() >= _limit) data->Discard();
}

DataPolicy* DataPolicy::Replacing() {
  // One shared instance for all callers, made on first use.
  static DataPolicy policy(3);
  return &policy;
}

void AppendingDataPolicy::DataArrived(ArrivedData* data, uint8_t* rows, uint32_t rowLength, uint32_t rowCount) {
  RAS1_ENTRY("DataArrived");
  // Rows of another length cannot share one buffer: the new ones replace the old.
  if (!data->Rows() || data->RowCount() == 0 || data->RowLength() != rowLength) {
    data->Store(rows, rowLength, rowCount);
    return;
  }
  size_t oldBytes = size_t(data->RowLength()) * data->RowCount();
  size_t newBytes = size_t(rowLength) * rowCount;
  // At least one byte is requested, so a zero total still gets a buffer.
  auto* all = static_cast<uint8_t*>(malloc(oldBytes + newBytes ? oldBytes + newBytes : 1));
  if (!all) {
    // On failure the old rows are lost and only the new ones are kept.
    RAS1_LINE(kError, "Out of memory, can't save old events, overwriting with new events!");
    data->Store(rows, rowLength, rowCount);
    return;
  }
  RAS1_LINE(kFlow, "Appending new data to previous %d rows.", static_cast<int>(data->RowCount()));
  memcpy(all, data->Rows(), oldBytes);
  if (newBytes) memcpy(all + oldBytes, rows, newBytes);
  // The incoming buffer is freed because its bytes were copied; Store then frees the old buffer,
  // which is a different pointer.
  free(rows);
  data->Store(all, rowLength, data->RowCount() + rowCount);
}
