// Value names are limited as on Windows: 16,383 characters, a longer name is refused with
// ERROR_INVALID_PARAMETER and nothing is stored.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/errors.h"
#include "platform/registry.h"
#include "tests/support/test_root.h"

namespace {

TEST(RegistryValueNames, LongestNameIsStoredLongerOnesAreRefused) {
  vxtest::TestRoot root;
  platform::RegKey key;
  ASSERT_EQ(key.Create(HKEY_LOCAL_MACHINE, "SOFTWARE\\Names"), ERROR_SUCCESS);
  const BYTE data[] = "v";
  struct Case {
    const char* name;
    size_t length;
    LONG result;
  } cases[] = {{"AtTheLimit", 16383, ERROR_SUCCESS}, {"OneOver", 16384, ERROR_INVALID_PARAMETER},
               {"Million", 1000000, ERROR_INVALID_PARAMETER}};
  for (const Case& c : cases) {
    std::string name(c.length, 'n');
    EXPECT_EQ(RegSetValueEx(key.get(), name.c_str(), 0, REG_SZ, data, sizeof data), c.result) << c.name;
  }
  DWORD values = 0, longest = 0;
  ASSERT_EQ(RegQueryInfoKey(key.get(), nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &values, &longest, nullptr,
                            nullptr, nullptr),
            ERROR_SUCCESS);
  EXPECT_EQ(values, 1u);
  EXPECT_EQ(longest, 16383u);
  std::vector<char> name(16384);
  DWORD length = DWORD(name.size());
  ASSERT_EQ(RegEnumValue(key.get(), 0, name.data(), &length, nullptr, nullptr, nullptr, nullptr), ERROR_SUCCESS);
  EXPECT_EQ(length, 16383u);
}

}  // namespace
