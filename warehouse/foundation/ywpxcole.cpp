/*
 * Reads a list of object.column lines and uses it to mark, for each listed object, every schema
 * column that no entry names as not exported. Objects absent from the list keep all their columns.
 * buildList replaces the entries while holding the mutex. editColumnList walks the schema's shared
 * iterator, so it resets it first.
 */
#include "warehouse/foundation/ywpxcole.h"

#include <stdio.h>
#include <string.h>

#include "platform/path.h"
#include "runtime/yrs/ras1.h"
#include "warehouse/foundation/ywpxcol.h"

RAS1_UNIT("ywpxcole");

ColumnEditList::ColumnEditList() { ywh_mutex_init(&m_mutex, nullptr); }
ColumnEditList::~ColumnEditList() { ywh_mutex_destroy(&m_mutex); }

int ColumnEditList::buildList(const char* path) {
  RAS1_ENTRY("ColumnEditList::buildList");
  ywh_mutex_lock(&m_mutex);
  m_entries.clear();
  // A null path, or one that cannot be opened, leaves the list cleared and still returns 0.
  FILE* fp = path ? fopen(platform::ResolvePath(path).c_str(), "r") : nullptr;
  if (!fp) {
    RAS1_ALWAYS("Unable to open search list file \"%s\"", path ? path : "");
    ywh_mutex_unlock(&m_mutex);
    return 0;
  }
  char line[512];
  m_lines = 0;
  while (fgets(line, sizeof line, fp)) {
    ++m_lines;
    // Lines starting with a blank or '*', and empty lines, are skipped. The rest is cut at the
    // first ';', blank or line end, so "CPU_Usage.Value ; note" becomes "CPU_Usage.Value".
    if (line[0] == ' ' || line[0] == '*' || line[0] == '\n' || line[0] == '\r') continue;
    line[strcspn(line, "; \r\n")] = '\0';
    char object[512], column[512];
    if (sscanf(line, "%511[^. ] . %511s", object, column) == 2)
      m_entries.push_back({object, column});
    else
      RAS1_ALWAYS("Invalid Column Edit Item - \"%s\"", line);
  }
  fclose(fp);
  if (m_entries.empty()) RAS1_ALWAYS("Search list file \"%s\" contains zero valid entries", path);
  ywh_mutex_unlock(&m_mutex);
  return 0;
}

bool ColumnEditList::findColumn(const char* object, const char* column) const {
  for (const auto& e : m_entries)
    if (e.object == object && (e.column == "*" || e.column == column)) return true;
  return false;
}

bool ColumnEditList::findTable(const char* object) const {
  for (const auto& e : m_entries)
    if (e.object == object) return true;
  return false;
}

int ColumnEditList::editColumnList(ColumnSchema* schema) {
  const char* object = schema->getObjectName();
  if (!findTable(object)) return 0;
  schema->resetIterator();
  while (VXExporterColumn* c = schema->nextColumn())
    if (!(c->flags & VXCOL_NOT_EXPORTED) && !findColumn(object, c->property)) schema->setNotExported(c);
  return 0;
}
