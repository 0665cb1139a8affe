// A request's data-source table and the rows that arrive for it from one node.
//
// DSTable lists the columns (DSColumn) of the rows; its row length is the larger of the
// declared length and the end of the last column. ArrivedData keeps one node's rows; a
// DataPolicy decides whether new rows replace or extend them and when rows read to their end
// are let go.
//
//   DSTable t("NTPROCSR");
//   t.AddColumn(new DSColumn("PCTBUSY", 496, 4, 0));
//   ArrivedData d;
//   DataPolicy::Replacing()->Store(&d, rows, 4, 10);     // d takes the rows over
//   const uint8_t* r = d.Row(DataPolicy::Replacing(), 0);
#pragma once

#include <stdint.h>

#include "agent/messaging/ygtbulst.h"

constexpr int kColumnNameMax = 11;
constexpr int kTableNameMax = 11;

class DSColumn {
 public:
  DSColumn(const char* name, int32_t type, uint32_t length, uint32_t offset);
  const char* Name() const { return _name; }
  int32_t Type() const { return _type; }
  uint32_t Length() const { return _length; }
  uint32_t Offset() const { return _offset; }

 private:
  char _name[12];
  int32_t _type;
  uint32_t _length;
  uint32_t _offset;
};

class DSTable {
 public:
  DSTable();
  explicit DSTable(const char* name);
  // A deep copy: columns of its own, both lengths and the name.
  DSTable(const DSTable& other);
  DSTable& operator=(const DSTable&) = delete;

  void AddColumn(DSColumn* column);
  // The named column's offset plus base; 0 for an unknown name.
  uint32_t ColumnOffset(const char* name, uint32_t base);
  uint32_t RowLength() const { return _rowLength > _end ? _rowLength : _end; }
  void SetRowLength(uint32_t length) { _rowLength = length; }
  const char* Name() const { return _name; }
  void SetName(const char* name);
  LinkedList* Columns() { return &_columns; }

 private:
  LinkedList _columns;
  uint32_t _end;
  uint32_t _rowLength;
  char _name[12];
};

class DataPolicy;

// One node's rows. Not locked: its per-node request guards it.
class ArrivedData {
 public:
  ArrivedData() = default;
  ~ArrivedData();
  ArrivedData(const ArrivedData&) = delete;
  ArrivedData& operator=(const ArrivedData&) = delete;

  // Takes rows (from malloc) over and frees the previous ones; the end-read count restarts.
  void Store(uint8_t* rows, uint32_t rowLength, uint32_t rowCount);
  void Discard();
  // The row at index, or null past the end (then the policy's end of data runs).
  const uint8_t* Row(DataPolicy* policy, uint32_t index);
  uint32_t RowCount() const { return _rowCount; }
  uint32_t RowLength() const { return _rowLength; }
  const uint8_t* Rows() const { return _rows; }
  uint16_t EndReads() const { return _endReads; }
  void CountEndRead() { ++_endReads; }

 private:
  uint8_t* _rows = nullptr;
  uint32_t _rowLength = 0;
  uint32_t _rowCount = 0;
  uint16_t _endReads = 0;
};

class DataPolicy {
 public:
  explicit DataPolicy(uint32_t limit) : _limit(limit) {}
  virtual ~DataPolicy() = default;
  // Stores new rows (taking them over); the replacing store keeps only these.
  virtual void Store(ArrivedData* data, uint8_t* rows, uint32_t rowLength, uint32_t rowCount);
  // After a reading past the end: the rows go once the end-read count reaches the limit.
  virtual void EndOfData(ArrivedData* data);
  void Discard(ArrivedData* data) { data->Discard(); }
  uint32_t Limit() const { return _limit; }

  // The class-wide replacing policy (limit 3).
  static DataPolicy* Replacing();

 private:
  uint32_t _limit;
};

// Keeps the rows that were there and appends the new ones.
class AppendingDataPolicy : public DataPolicy {
 public:
  explicit AppendingDataPolicy(uint32_t limit) : DataPolicy(limit) {}
  void Store(ArrivedData* data, uint8_t* rows, uint32_t rowLength, uint32_t rowCount) override {
    DataArrived(data, rows, rowLength, rowCount);
  }
  void DataArrived(ArrivedData* data, uint8_t* rows, uint32_t rowLength, uint32_t rowCount);
};
