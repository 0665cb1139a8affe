/*
 * Drives VXSQL through Fixture, which builds a ColumnSchema of property columns with a small
 * dialect: CHAR, INTEGER, SMALLINT and DOUBLE named, and a character limit of 254. Each test runs
 * the translate steps and then a builder, comparing the statement text, the output names or the
 * status. Case tables cover the statements, name cleaning and clash numbering, names that clean to
 * nothing, type choice, and a statement too long for its buffer.
 */
#include "warehouse/server/ywpxsql.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "runtime/yrs/ras1.h"
#include "warehouse/foundation/ywpxcol.h"

namespace {

// code is the data type code given to describeProperty, and length is the data length.
struct Col {
  const char* property;
  int16_t code;
  int length;
  int16_t scale = 0;
};

// A schema of property columns for table `table`, with the builder's dialect.
struct Fixture {
  // A blank quote means unquoted names. Offsets accumulate, so each property follows the previous
  // one's length.
  Fixture(const std::vector<Col>& cols, char quote, const char* table = "T") : schema(VX_FORMAT_NATIVE) {
    sql.identifierQuote[0] = quote;
    sql.setTypeName(VXSQL_CHAR, "CHAR");
    sql.setTypeName(VXSQL_INTEGER, "INTEGER");
    sql.setTypeName(VXSQL_SMALLINT, "SMALLINT");
    sql.setTypeName(VXSQL_DOUBLE, "DOUBLE");
    sql.maxCharPrecision = 254;
    int offset = 0;
    for (const Col& c : cols) {
      schema.describeProperty(0, c.code, 0, "Obj", 3, c.property, static_cast<int>(strlen(c.property)), c.length,
                              c.scale, 0, offset, nullptr);
      offset += c.length;
    }
    // The table name is set directly; only tests that call translateTables clean it.
    snprintf(schema.outTbl, sizeof schema.outTbl, "%s", table);
    schema.outTblLen = static_cast<int16_t>(strlen(table));
  }
  std::vector<std::string> OutputNames() {
    std::vector<std::string> names;
    schema.resetIterator();
    while (VXExporterColumn* c = schema.nextColumn()) names.push_back(c->outColName);
    return names;
  }
  // Stores the builder's status and returns an empty string when it is nonzero.
  std::string Build(int (VXSQL::*builder)(ColumnSchema*, char*)) {
    char buffer[VXSQL_STATEMENT_SIZE];
    status = (sql.*builder)(&schema, buffer);
    return status ? std::string() : std::string(buffer);
  }
  VXSQL sql;
  ColumnSchema schema;
  int status = 0;
};

TEST(SqlBuilder, Statements) {
  struct Case {
    const char* name;
    char quote;
    int (VXSQL::*builder)(ColumnSchema*, char*);
    const char* expected;
  } cases[] = {
      {"CreateUnquoted", ' ', &VXSQL::buildCreateTable, "CREATE TABLE T(A CHAR (16), B INTEGER)"},
      {"CreateQuoted", '"', &VXSQL::buildCreateTable, "CREATE TABLE \"T\"(\"A\" CHAR (16), \"B\" INTEGER)"},
      {"InsertUnquoted", ' ', &VXSQL::buildInsertAll, "INSERT INTO T(A , B ) VALUES ( ?,?) "},
      {"InsertQuoted", '"', &VXSQL::buildInsertAll, "INSERT INTO \"T\"(\"A\" , \"B\" ) VALUES ( ?,?) "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Column A is character code 452 with length 16, and B is code 496, giving "CHAR (16)" and
    // "INTEGER". The insert text shows the blank insertColumn leaves after each name.
    Fixture f({{"A", 452, 16}, {"B", 496, 4}}, c.quote);
    f.sql.translateColumns(&f.schema);
    EXPECT_EQ(f.Build(c.builder), c.expected);
  }
  Fixture f({{"A", 452, 16}, {"WRITETIME", 452, 16}}, ' ');
  f.sql.translateColumns(&f.schema);
  char buffer[VXSQL_STATEMENT_SIZE];
  ASSERT_EQ(f.sql.buildGrantTable(&f.schema, buffer), 0);
  EXPECT_STREQ(buffer, "GRANT SELECT ON T TO PUBLIC");
  // Blanks the buffer, as the 4096-byte builders do for themselves.
  memset(buffer, ' ', VXSQL_INDEX_STATEMENT_SIZE);
  const char* index[] = {"WRITETIME"};
  ASSERT_EQ(f.sql.buildCreateIndex(&f.schema, index, 1, buffer), 0);
  // The blank after WRITETIME is the one insertColumn adds.
  EXPECT_STREQ(buffer, "CREATE INDEX T_IDX ON T(WRITETIME )");
  // Captures trace output so the RAS1_ALWAYS line below can be checked.
  yrs::TraceCapture trace;
  const char* missing[] = {"Nothing"};
  // No listed property exists, so the statement is built with no columns and then refused.
  EXPECT_EQ(f.sql.buildCreateIndex(&f.schema, missing, 1, buffer), VXX_InvalidParameter);
  EXPECT_TRUE(trace.Contains("No valid column name(s) specified for index on table <T>."));
}

TEST(SqlBuilder, Names) {
  struct Case {
    const char* name;
    char quote;
    int16_t maxColumn;
    std::vector<const char*> properties;
    std::vector<std::string> expected;
  } cases[] = {
      {"UnquotedUpperCased", ' ', 0, {"avg_Busy%"}, {"AVG_BUSY"}},
      {"QuotedKeepsCase", '"', 0, {"avg_Busy%"}, {"avg_Busy"}},
      {"LeadingNonLetters", '"', 0, {"%_Disk Time"}, {"DiskTime"}},
      {"CutBeforeCleaning", '"', 10, {"Percent_Disk_Read_Time"}, {"Percent_Di"}},
      {"NoLimit", '"', 0, {"Percent_Disk_Read_Time"}, {"Percent_Disk_Read_Time"}},
      {"NoClash", '"', 0, {"Disk%Read", "Disk_Read"}, {"DiskRead", "Disk_Read"}},
      {"ClashNumbered", '"', 0, {"Read%Bytes", "Read#Bytes", "ReadBytes_2"}, {"ReadBytes", "ReadBytes_3", "ReadBytes_2"}},
      {"ClashIgnoresCase", '"', 0, {"Rate", "rate"}, {"Rate", "rate_2"}},
      {"ClashWithinLimit", '"', 8, {"ReadBytesA", "ReadBytesB"}, {"ReadByte", "ReadBy_2"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<Col> cols;
    // Every property becomes an INTEGER column, so only its name varies. In ClashNumbered,
    // "Read%Bytes" and "Read#Bytes" both clean to "ReadBytes", "_2" is taken by the third column,
    // and the second gets "ReadBytes_3". In ClashWithinLimit, both names are cut to "ReadByte",
    // and the suffix leaves room for six characters: "ReadBy_2".
    for (const char* p : c.properties) cols.push_back({p, 496, 4});
    Fixture f(cols, c.quote);
    f.sql.maxColumnNameLen = c.maxColumn;
    f.sql.translateColumns(&f.schema);
    EXPECT_EQ(f.OutputNames(), c.expected);
  }
  // Unquoted, "%my table" loses "%" and the blank and is upper-cased to "MYTABLE".
  Fixture f({{"A", 496, 4}}, ' ', "%my table");
  f.sql.translateTables(&f.schema);
  EXPECT_STREQ(f.schema.outTbl, "MYTABLE");
}

TEST(SqlBuilder, NameThatCleansToNothingIsRefused) {
  // Every character of "123" is a leading non-letter, so the column name cleans to nothing.
  // Likewise "%%%" leaves the table name empty.
  Fixture f({{"123", 496, 4}}, '"');
  f.sql.translateColumns(&f.schema);
  EXPECT_EQ(f.sql.checkNames(&f.schema), VXX_UnsupportedDatatype);
  Fixture g({{"A", 496, 4}}, '"', "%%%");
  g.sql.translateTables(&g.schema);
  EXPECT_EQ(g.sql.checkNames(&g.schema), VXX_UnsupportedDatatype);
}

TEST(SqlBuilder, Types) {
  struct Case {
    const char* name;
    Col col;
    bool longType;
    const char* numeric;
    const char* expected;  // null: 86
  } cases[] = {
      {"LongCharType", {"A", 452, 300}, true, nullptr, "CREATE TABLE T(A text)"},
      {"CharCutWithoutLongType", {"A", 452, 300}, false, nullptr, "CREATE TABLE T(A CHAR (254))"},
      {"IntegerScaled", {"A", 496, 4, 2}, false, "NUMERIC", "CREATE TABLE T(A NUMERIC (38,2))"},
      {"ShortScaled", {"A", 500, 2, 1}, false, "NUMERIC", "CREATE TABLE T(A NUMERIC (10,1))"},
      {"ShortPlain", {"A", 500, 2}, false, nullptr, "CREATE TABLE T(A SMALLINT)"},
      {"Double", {"A", 1000, 8}, false, nullptr, "CREATE TABLE T(A DOUBLE)"},
      {"IntegerScaledNoNumeric", {"A", 496, 4, 2}, false, nullptr, nullptr},
      {"Bitstring2", {"A", 1008, 2}, false, nullptr, nullptr},
      {"FloatNotNamed", {"A", 480, 4}, false, nullptr, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // LongCharType: 300 exceeds 254, so the named "text" type is used and sqlDType becomes -1.
    // CharCutWithoutLongType: validateColumns caps outLen at 254. The refused cases have no
    // NUMERIC or DECIMAL name, a bitstring of length 2, or an unnamed FLOAT.
    Fixture f({c.col}, ' ');
    if (c.longType) {
      f.sql.setTypeName(VXSQL_LONGVARCHAR, "text");
      f.sql.longCharSqlType = -1;
    }
    if (c.numeric) {
      f.sql.setTypeName(VXSQL_NUMERIC, c.numeric);
      f.sql.maxNumericPrecision = 38;
    }
    f.sql.translateColumns(&f.schema);
    f.sql.validateColumns(&f.schema);
    std::string text = f.Build(&VXSQL::buildCreateTable);
    if (c.expected) {
      EXPECT_EQ(text, c.expected);
    } else {
      EXPECT_EQ(f.status, VXX_UnsupportedDatatype);
      // A refusal also leaves a message behind.
      EXPECT_NE(f.sql.lastMessage(), nullptr);
    }
    if (c.longType) {
      f.schema.resetIterator();
      EXPECT_EQ(f.schema.nextColumn()->sqlDType, -1);
    }
  }
}

TEST(SqlBuilder, TooLongStatementIsAStatus) {
  std::vector<Col> cols;
  std::vector<std::string> names;
  // 120 quoted names of about 26 characters, each with ", " and " CHAR (16)", take about 40 bytes
  // apiece, roughly 4800 in all, past the 4096-byte buffer.
  for (int i = 0; i < 120; ++i) names.push_back("Column_with_a_long_name_" + std::to_string(i));
  for (const std::string& n : names) cols.push_back({n.c_str(), 452, 16});
  Fixture f(cols, '"');
  f.sql.translateColumns(&f.schema);
  EXPECT_EQ(f.Build(&VXSQL::buildCreateTable), "");
  EXPECT_EQ(f.status, VXX_ParmDataLengthError);
}

}  // namespace
