/*
 * Checks VXExporterAttribute's conversions between tables, objects and columns against the
 * attribute catalogue, and checks that YWP_EXPORT_HIDDEN decides whether hidden entries are
 * loaded.
 */
#include "warehouse/foundation/ywpattr.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <string>

#include "warehouse/foundation/ywpxattr.h"

namespace {

// Uses the returned length, since the object text is not taken to be terminated.
std::string TableToObject(const char* table) {
  char object[65];
  int16_t len = 0;
  VXExporterAttribute::convertTableToObject(table, static_cast<int>(strlen(table)), object, &len);
  return std::string(object, len);
}

TEST(AttributeCatalogue, NameConversionBothWays) {
  struct Case {
    const char* table;
    const char* object;
  } tables[] = {{"CPUTAB", "CPU_Usage"}, {"cputab", "CPU_Usage"}, {"LDISK", "Logical_Disk"},
                {"UNKNOWN   ", "UNKNOWN"}, {"NOGRP", "NOGRP"}};
  // Covers a lower-case table, trailing spaces, and a table whose entry has no group, which comes
  // back as the table name itself.
  for (const auto& c : tables) EXPECT_EQ(TableToObject(c.table), c.object) << c.table;

  char appl[11], table[65];
  int16_t al, tl;
  VXExporterAttribute::convertObjectToTable("Logical_Disk", 12, appl, &al, table, &tl);
  EXPECT_STREQ(appl, "KNT");
  EXPECT_STREQ(table, "LDISK");
  // An unknown object yields an empty application of length 0, and the object itself, with
  // trailing spaces removed, as the table.
  VXExporterAttribute::convertObjectToTable("Nothing  ", 9, appl, &al, table, &tl);
  EXPECT_STREQ(appl, "");
  EXPECT_EQ(al, 0);
  EXPECT_STREQ(table, "Nothing");

  char property[65];
  int16_t pl, scale = -1, prec = -1;
  ASSERT_EQ(VXExporterAttribute::convertColumnToProperty("LDISK", 5, "freemb", 6, property, &pl, &scale, &prec), 0);
  EXPECT_EQ(std::string(property, pl), "Free_Megabytes");
  EXPECT_EQ(scale, 2);
  EXPECT_EQ(prec, 10);
  EXPECT_EQ(VXExporterAttribute::convertColumnToProperty("LDISK", 5, "NOPE", 4, property, &pl, &scale, &prec),
            VXX_PropertyNotFound);
  // A name without a dot has no group: its table gives no object.
  char group[65];
  EXPECT_EQ(ATTR1_GetAttributeTableName("NOGRP", group, nullptr), 0);
  char attribute[65];
  EXPECT_EQ(ATTR1_GetAttributeName("NOGRP.NG", attribute, nullptr, nullptr), 1);
  EXPECT_STREQ(attribute, "NoGroupAttribute");
}

TEST(AttributeCatalogue, HiddenEntriesFollowTheSetting) {
  char attribute[65];
  // The catalogue is cached per process, so it is reset before each change of setting for the next
  // look-up to read the files again.
  ATTR1_ResetForTest();
  setenv("YWP_EXPORT_HIDDEN", "N", 1);
  EXPECT_EQ(ATTR1_GetAttributeName("CPUTAB.SECRET", attribute, nullptr, nullptr), 0);
  ATTR1_ResetForTest();
  setenv("YWP_EXPORT_HIDDEN", "Y", 1);
  EXPECT_EQ(ATTR1_GetAttributeName("CPUTAB.SECRET", attribute, nullptr, nullptr), 1);
  EXPECT_STREQ(attribute, "Secret");
  unsetenv("YWP_EXPORT_HIDDEN");
  // Resets once more so later tests load the catalogue under the default setting.
  ATTR1_ResetForTest();
}

}  // namespace
