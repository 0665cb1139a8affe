/*
 * Checks ColumnSchema end to end: each described property gets its SQL type, C type and display
 * length, input and output buffers bind once, and transferData turns one row into output bytes
 * without writing past getRowLength. Format 1 renders text and format 2 copies the input bytes.
 * Further tests cover converted numeric and NUL-terminated output, columns that are excluded or
 * mapped to catalogue properties, and a ColumnEditList read from a file that keeps or drops
 * columns per object.
 */
#include "warehouse/foundation/ywpxcol.h"

#include <gtest/gtest.h>
#include <stdio.h>
#include <stdlib.h>

#include <fstream>
#include <string>

#include "warehouse/foundation/ywpxcole.h"
#include "tests/support/files.h"

namespace {

// One table row: the property to describe, its input bytes and output format, and the bytes and
// type values the schema must produce for it.
struct ColumnCase {
  const char* name;
  int16_t dsType;
  int length;
  std::string input;       // bytes at the column's offset
  int format;
  std::string expected;    // the column's output bytes
  int16_t sqlType, cType, dispLen;
};

// Both copy the value's bytes as they lie in memory, giving the raw integer that the input row
// carries.
std::string Le32(int32_t v) { return std::string(reinterpret_cast<const char*>(&v), 4); }
std::string Le16(uint16_t v) { return std::string(reinterpret_cast<const char*>(&v), 2); }

// One column of each type behind a WRITETIME column, through binding and transfer.
TEST(ColumnSchema, TransferOfEveryType) {
  // In format 1 a character column is its bytes followed by one blank ("ab  " becomes "ab   "). A
  // number is one blank, then the value right-justified to dispLen: 42 with dispLen 12 gives a
  // blank, ten spaces and "42", 13 bytes in all.
  const ColumnCase cases[] = {
      {"NAME", 452, 8, std::string("cpu0\0\0\0\0", 8), 1, std::string("cpu0\0\0\0\0", 8) + " ", 1, 1, 8},
      {"SHORTNAME", 452, 4, "ab  ", 1, "ab   ", 1, 1, 4},
      {"VALUE", 496, 4, Le32(42), 1, " " + std::string(10, ' ') + "42", 4, -16, 12},
      {"VALUE", 496, 4, Le32(-7), 1, " " + std::string(10, ' ') + "-7", 4, -16, 12},
      {"COUNT", 500, 2, Le16(65535), 1, "   65535", 5, -15, 7},
      {"FLAG", 1008, 1, "\x05", 1, "     ", -6, -28, 4},      // not rendered as text: blank
      {"LOAD", 480, 4, Le32(0), 1, std::string(18, ' '), 6, 7, 17},
      {"RATIO", 1000, 8, std::string(8, '\0'), 1, std::string(18, ' '), 8, 8, 17},
      {"NAME", 452, 8, "cpu0abcd", 2, "cpu0abcd", 1, 1, 8},
      {"VALUE", 496, 4, Le32(12345), 2, Le32(12345), 4, -16, 12},
      {"FLAG", 1008, 1, "\x05", 2, "\x05", -6, -28, 4},
  };
  for (const auto& c : cases) {
    ColumnSchema schema(c.format);
    VXExporterColumn* time = nullptr;
    VXExporterColumn* col = nullptr;
    schema.describeColumn(0, 452, nullptr, 0, "CPUTAB", 6, "WRITETIME", 9, 16, 0, &time);
    schema.describeProperty(0, c.dsType, 0, "CPU_Usage", 9, c.name, static_cast<int>(strlen(c.name)), c.length, 0, 0,
                            16, &col);
    ASSERT_NE(col, nullptr);
    EXPECT_EQ(col->sqlDType, c.sqlType) << c.name;
    EXPECT_EQ(col->cDataType, c.cType) << c.name;
    EXPECT_EQ(col->dispLen, c.dispLen) << c.name;
    // The 16 leading characters fill the WRITETIME column, which is described with length 16 at
    // offset 0, so the case's bytes start at offset 16.
    std::string row = "1231114221320000" + c.input;
    ASSERT_EQ(schema.bindInputColumns(reinterpret_cast<unsigned char*>(row.data())), 0);
    // Filled with 0x7f so that any write past getRowLength shows up as a changed sentinel byte.
    std::string out(256, '\x7f');
    ASSERT_EQ(schema.bindOutputColumns(reinterpret_cast<unsigned char*>(out.data())), 0);
    ASSERT_EQ(schema.transferData(nullptr), 0);
    EXPECT_EQ(out.substr(col->outRowOffset, c.expected.size()), c.expected) << c.name << " format " << c.format;
    EXPECT_EQ(out[schema.getRowLength()], '\x7f') << c.name << ": nothing written past the row";
    // Binding is one-shot: a second bind of either side is refused with VXX_ColumnsAlreadyBound.
    EXPECT_EQ(schema.bindOutputColumns(reinterpret_cast<unsigned char*>(out.data())), VXX_ColumnsAlreadyBound);
    EXPECT_EQ(schema.bindInputColumns(reinterpret_cast<unsigned char*>(row.data())), VXX_ColumnsAlreadyBound);
  }
}

TEST(ColumnSchema, ConvertedNativeValueAndNulTerminatedColumns) {
  ColumnSchema schema(2);
  schema.setNulTerminated();
  VXExporterColumn* amount = nullptr;
  VXExporterColumn* name = nullptr;
  schema.describeProperty(0, 496, 0, "Disk", 4, "Amount", 6, 4, 2, 10, 0, &amount);
  schema.describeProperty(0, 452, 0, "Disk", 4, "Name", 4, 4, 0, 0, 4, &name);
  // Amount is converted even though format 2 otherwise copies native bytes: the stored 12345 comes
  // out as the NUL-terminated text "123.45".
  schema.setConvertNumeric(amount);
  std::string row = Le32(12345) + "disk";
  schema.bindInputColumns(reinterpret_cast<unsigned char*>(row.data()));
  std::string out(64, '\x7f');
  schema.bindOutputColumns(reinterpret_cast<unsigned char*>(out.data()));
  // Each of the two columns is followed by a NUL in the output, hence the + 1 after 15 and after
  // 4.
  EXPECT_EQ(schema.getRowLength(), 15 + 1 + 4 + 1);
  schema.transferData(nullptr);
  EXPECT_STREQ(out.c_str() + amount->outRowOffset, "123.45") << amount->outRowOffset << " " << std::hex << amount->flags;
  EXPECT_EQ(out.substr(name->outRowOffset, 5), std::string("disk\0", 5));
}

TEST(ColumnSchema, ColumnsWithoutPropertiesAndSpecialColumns) {
  ColumnSchema schema(1);
  VXExporterColumn* c[4] = {};
  // ZATTRIB and UNKNOWN come out excluded, UNKNOWN for having no catalogue property; WRITETIME
  // keeps its own name, and VALUE maps to the property Value.
  schema.describeColumn(0, 452, nullptr, 0, "CPUTAB", 6, "ZATTRIB", 7, 4, 0, &c[0]);
  schema.describeColumn(0, 452, nullptr, 0, "CPUTAB", 6, "WRITETIME", 9, 16, 4, &c[1]);
  schema.describeColumn(0, 496, nullptr, 0, "CPUTAB", 6, "UNKNOWN", 7, 4, 20, &c[2]);
  schema.describeColumn(0, 496, nullptr, 0, "CPUTAB", 6, "VALUE", 5, 4, 24, &c[3]);
  EXPECT_TRUE(c[0]->flags & VXCOL_EXCLUDED);
  EXPECT_FALSE(c[1]->flags & VXCOL_EXCLUDED);
  EXPECT_STREQ(c[1]->property, "WRITETIME");
  EXPECT_EQ(schema.getWriteTime(), c[1]);
  EXPECT_TRUE(c[2]->flags & VXCOL_EXCLUDED) << "no catalogue property";
  EXPECT_STREQ(c[3]->property, "Value");
  // Only the two kept columns count as properties, but the input row still spans the excluded
  // columns: 24 + 4 = 28 bytes.
  EXPECT_EQ(schema.getPropertyCount(), 2);
  EXPECT_EQ(schema.getInputRowLength(), 28);
  EXPECT_STREQ(schema.getObjectName(), "CPU_Usage");
  // Excluded columns are not found by name, and the iterator below skips them.
  EXPECT_EQ(schema.findColumn("ZATTRIB"), nullptr);
  EXPECT_EQ(schema.findProperty("CPU_Usage", "Value"), c[3]);
  EXPECT_EQ(schema.findProperty("Other", "Value"), nullptr);
  schema.resetIterator();
  EXPECT_EQ(schema.nextColumn(), c[1]);
  EXPECT_EQ(schema.nextColumn(), c[3]);
  EXPECT_EQ(schema.nextColumn(), nullptr);
}

TEST(ColumnEditList, SelectsColumnsPerObject) {
  std::string path = testing::TempDir() + "/edit.col";
  // The comment line is skipped. "not a valid line" is cut at its first blank to "not", which has
  // no dot and is rejected. The text after ';' is dropped, which leaves two entries.
  vxtest::WriteFile(path, "* comment line\nCPU_Usage.Value ; keep the value\nnot a valid line\nDisk.*\n");
  ColumnEditList list;
  ASSERT_EQ(list.buildList(path.c_str()), 0);
  EXPECT_EQ(list.entryCount(), 2u);
  auto make = [](const char* object) {
    auto* s = new ColumnSchema(1);
    s->describeProperty(0, 452, 0, object, static_cast<int>(strlen(object)), "Name", 4, 8, 0, 0, 0, nullptr);
    s->describeProperty(0, 496, 0, object, static_cast<int>(strlen(object)), "Value", 5, 4, 0, 0, 8, nullptr);
    return s;
  };
  for (const char* object : {"CPU_Usage", "Disk", "Memory"}) {
    ColumnSchema* s = make(object);
    list.editColumnList(s);
    s->resetIterator();
    std::string kept;
    while (VXExporterColumn* c = s->nextExportedColumn()) kept += std::string(c->property) + ";";
    // CPU_Usage keeps only Value, Disk keeps both through "*", and Memory, which is not listed, is
    // left untouched.
    EXPECT_EQ(kept, strcmp(object, "CPU_Usage") ? "Name;Value;" : "Value;") << object;
    delete s;
  }
  ColumnEditList missing;
  // A missing file is not an error: the list simply ends up empty.
  EXPECT_EQ(missing.buildList("/nonexistent/list.col"), 0);
  EXPECT_EQ(missing.entryCount(), 0u);
}

}  // namespace
