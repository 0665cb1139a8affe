// A column edit list: per object, the columns to export (object.column, object.* for all).
#pragma once

#include <string>
#include <vector>

#include "runtime/ywh/ywh.h"
#include "warehouse/foundation/ywpxbase.h"

class ColumnSchema;

class ColumnEditList : public virtual VXExporterBase {
 public:
  ColumnEditList();
  ~ColumnEditList() override;
  int buildList(const char* path);
  bool findColumn(const char* object, const char* column) const;
  bool findTable(const char* object) const;
  int editColumnList(ColumnSchema* schema);
  size_t entryCount() const { return m_entries.size(); }

 private:
  struct ColumnListElement {
    std::string object, column;
  };
  int m_lines = 0;
  std::vector<ColumnListElement> m_entries;
  ywh_mutex_t m_mutex;
};
